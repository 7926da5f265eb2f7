// Checks that the real tachometer.exe, started in a console of its own, fits that console's
// screen buffer to its window, so no scroll-back stays below a readout.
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

#include "platform/platform.h"  // the Windows API, which only the platform folder includes

namespace {

using namespace std::chrono_literals;

constexpr int kSkipped = 77;
constexpr auto kStartTimeout = 90s;
constexpr SHORT kAskedWidth = 80;
constexpr SHORT kAskedHeight = 3000;
constexpr const char* kIdleArgument = "--idle";

const std::string kPrompt = "Press both left and right mouse buttons to exit...";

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
class ConsoleProgram {
 public:
  ~ConsoleProgram() {
    if (!info_.hProcess) return;
    TerminateProcess(info_.hProcess, 0);
    WaitForSingleObject(info_.hProcess, 10000);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }

  bool Start(const std::string& path, const std::string& arguments) {
    char fullPath[MAX_PATH];
    if (!GetFullPathNameA(path.c_str(), MAX_PATH, fullPath, nullptr))
      return Fail("cannot resolve " + path);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USECOUNTCHARS;
    startup.dwXCountChars = kAskedWidth;
    startup.dwYCountChars = kAskedHeight;
    std::string commandLine = "\"" + std::string(fullPath) + "\" " + arguments;
    if (!CreateProcessA(fullPath, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &startup, &info_))
      return Fail("cannot start " + std::string(fullPath) +
                  " in a new console, le = " + std::to_string(GetLastError()));
    return true;
  }

  DWORD Id() const { return info_.dwProcessId; }
  bool Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

 private:
  PROCESS_INFORMATION info_{};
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
  return 0;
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
  const int result = Run(self, argv[1]);
  if (result == 0) std::printf("win32_console_check: tachometer.exe passed\n");
  return result;
}
