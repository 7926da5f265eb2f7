// Checks that the real tachometer.exe, started in a console of its own, fits that console's
// screen buffer to its window, so no scroll-back stays below a readout; and that a readout
// clears every row of that buffer, the last one included. With the log on standard output
// and standard output in a file (`tachometer --log - > file`), the readouts go to standard
// error, the console, and must clear it just the same.
//
// Usage: win32_console_check <path to tachometer.exe>
//
// The console is asked for a buffer far taller than any window. A first console, holding
// only an idle copy of this checker, shows whether this machine's consoles keep that buffer
// behind a smaller window; where they don't (Wine without a display has no console window),
// there is nothing to fit and the check is skipped with exit code 77.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"  // the Windows API, which only the platform folder includes

namespace {

using namespace std::chrono_literals;

constexpr int kSkipped = 77;
constexpr auto kStartTimeout = 90s;
constexpr SHORT kAskedWidth = 80;
constexpr SHORT kAskedHeight = 3000;
constexpr const char* kIdleArgument = "--idle";

const std::string kPrompt = "Press both left and right mouse buttons to exit...";
// Written over every cell of the buffer before the first readout, which must clear it all.
const std::string kFiller = "left-over ";

bool Fail(const std::string& message) {
  std::fprintf(stderr, "win32_console_check: FAILED: %s\n", message.c_str());
  return false;
}

struct Size {
  SHORT width;
  SHORT height;
};

std::string Describe(Size size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height);
}

// A program started in a new console of its own, with the buffer size we ask for.
// A program started with `arguments`, or by the command processor with a redirection after
// it when `redirection` is not empty; in a job, so that the program goes with it.
class ConsoleProgram {
 public:
  ~ConsoleProgram() {
    if (job_) {
      TerminateJobObject(job_, 0);
      CloseHandle(job_);
    }
    if (!info_.hProcess) return;
    TerminateProcess(info_.hProcess, 0);
    WaitForSingleObject(info_.hProcess, 10000);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }

  bool Start(const std::string& path, const std::string& arguments,
             const std::string& redirection = "") {
    char fullPath[MAX_PATH];
    if (!GetFullPathNameA(path.c_str(), MAX_PATH, fullPath, nullptr))
      return Fail("cannot resolve " + path);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USECOUNTCHARS;
    startup.dwXCountChars = kAskedWidth;
    startup.dwYCountChars = kAskedHeight;
    std::string commandLine = "\"" + std::string(fullPath) + "\" " + arguments;
    // cmd /c takes off the first and the last quote of what follows it.
    if (!redirection.empty()) commandLine = "cmd.exe /c \"" + commandLine + redirection + "\"";
    job_ = CreateJobObjectA(nullptr, nullptr);
    if (!CreateProcessA(redirection.empty() ? fullPath : nullptr, commandLine.data(), nullptr,
                        nullptr, FALSE, CREATE_NEW_CONSOLE | CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &info_))
      return Fail("cannot start " + commandLine +
                  " in a new console, le = " + std::to_string(GetLastError()));
    if (job_) AssignProcessToJobObject(job_, info_.hProcess);
    ResumeThread(info_.hThread);
    return true;
  }

  DWORD Id() const { return info_.dwProcessId; }
  bool Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

 private:
  PROCESS_INFORMATION info_{};
  HANDLE job_ = nullptr;
};

// This process, attached to another process's console for as long as it lives. Ours is
// given up for good: CTest reads our output through pipes, which stay valid.
class AttachedConsole {
 public:
  // Waits until the program has its console, which it only gets once it runs.
  bool Attach(const ConsoleProgram& program) {
    FreeConsole();
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!AttachConsole(program.Id())) {
      if (!program.Running()) return Fail("the program ended before its console could be read");
      if (std::chrono::steady_clock::now() > deadline)
        return Fail("cannot attach to the program's console, le = " +
                    std::to_string(GetLastError()));
      std::this_thread::sleep_for(50ms);
    }
    output_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (output_ == INVALID_HANDLE_VALUE)
      return Fail("cannot open the console's screen buffer, le = " +
                  std::to_string(GetLastError()));
    return true;
  }

  ~AttachedConsole() {
    if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
    FreeConsole();
  }

  bool Read(CONSOLE_SCREEN_BUFFER_INFO& info, std::string& whyNot) const {
    if (GetConsoleScreenBufferInfo(output_, &info)) return true;
    whyNot = "cannot read the screen buffer's size, le = " + std::to_string(GetLastError());
    return false;
  }

  // Every cell of the buffer gets the filler.
  void Fill() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return;
    const std::size_t cells = static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y;
    std::string text;
    while (text.size() < cells) text += kFiller;
    DWORD written = 0;
    WriteConsoleOutputCharacterA(output_, text.data(), static_cast<DWORD>(cells), COORD{0, 0},
                                 &written);
  }

  // The rows of the whole buffer, each as wide as the buffer.
  std::vector<std::string> Rows() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return {};
    std::vector<std::string> rows;
    for (SHORT row = 0; row < info.dwSize.Y; ++row) {
      std::string line(static_cast<std::size_t>(info.dwSize.X), ' ');
      DWORD read = 0;
      ReadConsoleOutputCharacterA(output_, line.data(), static_cast<DWORD>(line.size()),
                                  COORD{0, row}, &read);
      line.resize(read);
      rows.push_back(line);
    }
    return rows;
  }

  // The characters from the top of the buffer down to the cursor's line.
  std::string Text() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return {};
    std::string text(static_cast<std::size_t>(info.dwSize.X) * (info.dwCursorPosition.Y + 1), ' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterA(output_, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0},
                                &read);
    text.resize(read);
    return text;
  }

 private:
  HANDLE output_ = INVALID_HANDLE_VALUE;
};

Size BufferSize(const CONSOLE_SCREEN_BUFFER_INFO& info) { return {info.dwSize.X, info.dwSize.Y}; }

Size WindowSize(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  return {static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
          static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

// What a new console looks like before anyone fits it: the idle copy of this checker's.
// Nothing but a console without a screen buffer to measure (headless Wine's) makes it empty.
bool ReadUnfittedConsole(const std::string& self, std::optional<CONSOLE_SCREEN_BUFFER_INFO>& info,
                         std::string& whyNot) {
  ConsoleProgram idle;
  AttachedConsole console;
  if (!idle.Start(self, kIdleArgument) || !console.Attach(idle)) return false;
  CONSOLE_SCREEN_BUFFER_INFO read{};
  if (console.Read(read, whyNot)) info = read;
  return true;
}

// Returns once the prompt is on the screen: the buffer is fitted before it is written.
bool WaitForPrompt(const ConsoleProgram& program, const AttachedConsole& console) {
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (console.Text().find(kPrompt) == std::string::npos) {
    if (!program.Running()) return Fail("the program ended without its prompt");
    if (std::chrono::steady_clock::now() > deadline)
      return Fail("no prompt in the console; it shows: \"" + console.Text() + "\"");
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Wheel notches, one at a time, until a readout is on the screen. Wine calls the program's
// hook only once it pumps, so the first notches may reach nobody: more go until one shows.
bool TurnUntilAReadout(const ConsoleProgram& program, const AttachedConsole& console) {
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (console.Text().find("DIFF:") == std::string::npos) {
    if (!program.Running()) return Fail("the program ended without a readout");
    if (std::chrono::steady_clock::now() > deadline)
      return Fail("no readout in the console after " +
                  std::to_string(std::chrono::seconds(kStartTimeout).count()) + " s of notches");
    INPUT notch{};
    notch.type = INPUT_MOUSE;
    notch.mi.dwFlags = MOUSEEVENTF_WHEEL;
    notch.mi.mouseData = WHEEL_DELTA;
    SendInput(1, &notch, sizeof notch);
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The first row of the buffer that still holds what was there before the readout.
bool EveryRowCleared(const AttachedConsole& console) {
  const std::vector<std::string> rows = console.Rows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].find(kFiller) == std::string::npos) continue;
    return Fail("after a readout, row " + std::to_string(row + 1) + " of " +
                std::to_string(rows.size()) + " still shows \"" + rows[row] + "\"");
  }
  return true;
}

// Fills the buffer, turns the wheel and checks that the readout cleared every row.
bool ReadoutClearsTheBuffer(const ConsoleProgram& program, const AttachedConsole& console) {
  console.Fill();
  return TurnUntilAReadout(program, console) && EveryRowCleared(console);
}

// `tachometer --log - > file`: the log in the file, the prompt and the readouts on standard
// error, the console.
int CheckReadoutsOnStandardError(const std::string& programPath) {
  char folder[MAX_PATH];
  char logPath[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "log", 0, logPath)) {
    Fail("cannot make a file for the log");
    return 1;
  }
  ConsoleProgram program;
  AttachedConsole console;
  const bool passed = program.Start(programPath, "--log -", " >\"" + std::string(logPath) + "\"") &&
                      console.Attach(program) && WaitForPrompt(program, console) &&
                      ReadoutClearsTheBuffer(program, console);
  DeleteFileA(logPath);
  return passed ? 0 : 1;
}

int Run(const std::string& self, const std::string& programPath) {
  std::optional<CONSOLE_SCREEN_BUFFER_INFO> before;
  std::string whyNot;
  if (!ReadUnfittedConsole(self, before, whyNot)) return 1;
  if (!before) {
    std::printf("win32_console_check: skipped: a new console here cannot be measured (%s)\n",
                whyNot.c_str());
    return kSkipped;
  }
  if (BufferSize(*before).height <= WindowSize(*before).height) {
    std::printf(
        "win32_console_check: skipped: a new console here shows its whole buffer "
        "(buffer %s, window %s), so there is nothing to fit\n",
        Describe(BufferSize(*before)).c_str(), Describe(WindowSize(*before)).c_str());
    return kSkipped;
  }

  ConsoleProgram program;
  AttachedConsole console;
  CONSOLE_SCREEN_BUFFER_INFO after{};
  if (!program.Start(programPath, "") || !console.Attach(program) ||
      !WaitForPrompt(program, console))
    return 1;
  if (!console.Read(after, whyNot)) {
    Fail(whyNot);
    return 1;
  }
  const Size buffer = BufferSize(after);
  const Size window = WindowSize(after);
  std::printf("win32_console_check: new console: buffer %s, window %s; after start: buffer %s\n",
              Describe(BufferSize(*before)).c_str(), Describe(WindowSize(*before)).c_str(),
              Describe(buffer).c_str());
  if (buffer.width != window.width || buffer.height != window.height) {
    Fail("the screen buffer is " + Describe(buffer) + ", the window " + Describe(window));
    return 1;
  }
  return ReadoutClearsTheBuffer(program, console) ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 2 && std::string(argv[1]) == kIdleArgument) {
    Sleep(static_cast<DWORD>(std::chrono::milliseconds(kStartTimeout).count()));
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: win32_console_check <path to tachometer.exe>\n");
    return 2;
  }
  char self[MAX_PATH];
  if (!GetModuleFileNameA(nullptr, self, MAX_PATH)) {
    Fail("cannot find this program's own file");
    return 1;
  }
  int result = Run(self, argv[1]);
  if (result == 0) result = CheckReadoutsOnStandardError(argv[1]);
  if (result == 0) std::printf("win32_console_check: tachometer.exe passed\n");
  return result;
}
