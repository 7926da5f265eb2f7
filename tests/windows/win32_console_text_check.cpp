// What the real console shows and keeps: the readout's frame as box characters, and the
// trend's bars below it, whatever the console's output code page, and the console's input mode
// while tachometer.exe runs in it and after it ends. Run on a Windows desktop, and under Wine with
// a display.
//
// Usage: win32_console_text_check <path to tachometer.exe> [--no-chord]
//
// The check starts itself again in a console of its own (win32_own_console.h). There it draws
// a readout with its trend, then one without, with the console's output code page set to 437,
// 65001 and 932 and reads the cells back; then it runs tachometer.exe in that console twice, with
// QuickEdit on: QuickEdit must be off while it runs and the mode as it was after the left+right
// chord, and after Ctrl-C. Where a new console has no screen buffer, or keeps no QuickEdit bit, the
// parts that need one are skipped (exit code 77 when nothing could be checked).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tachometer/reading.h"
#include "tachometer/tachometer.h"
#include "tachometer/trend.h"
#include "win32_own_console.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSkipped = 77;
constexpr DWORD kChildTimeoutMs = 240000;
constexpr auto kProgramTimeout = 30s;
constexpr const char* kProgramVariable = "TACHOMETER_CHECK_PROGRAM";
constexpr const char* kNoChordVariable = "TACHOMETER_CHECK_NO_CHORD";

struct Report {
  FILE* file;
  bool failed = false;
  int checked = 0;

  void Fail(const std::string& what) {
    std::fprintf(file, "FAILED: %s\n", what.c_str());
    failed = true;
  }
  void Note(const std::string& what) { std::fprintf(file, "%s\n", what.c_str()); }
};

std::string Utf8(const std::wstring& text) {
  std::string bytes(text.size() * 3 + 1, '\0');
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          static_cast<int>(bytes.size()), nullptr, nullptr);
  bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return bytes;
}

// The console's line `row` as characters, without the blanks that pad it.
std::wstring ConsoleLine(HANDLE console, SHORT row, SHORT width) {
  std::wstring line(static_cast<std::size_t>(width), L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(console, line.data(), static_cast<DWORD>(width), COORD{0, row},
                              &read);
  line.resize(read);
  return line.substr(0, line.find_last_not_of(L' ') + 1);
}

void ExpectLine(Report& report, HANDLE console, SHORT width, UINT codePage, SHORT row,
                const std::wstring& expected) {
  const std::wstring shown = ConsoleLine(console, row, width);
  if (shown != expected)
    report.Fail("code page " + std::to_string(codePage) + ", line " + std::to_string(row + 1) +
                ": \"" + Utf8(shown) + "\", expected \"" + Utf8(expected) + "\"");
}

// A readout with its trend (--trend): the eight bars below the frame, of which code page 437
// has two; then a readout without one, which clears the trend with the frame.
void CheckTrend(Report& report, HANDLE console, SHORT width, UINT codePage) {
  Trend trend;
  for (int rpm = 0; rpm < 700; rpm += 100) trend.Add(std::to_string(rpm));
  ShowReading({600, 700, 0.07, std::nullopt}, kMetresPerSecond, STD_OUTPUT_HANDLE, &trend);
  ++report.checked;
  ExpectLine(report, console, width, codePage, 1,
             L"\x2551 DIFF:600ms --> 700 rpm --> 0.07 m/s \x2551");
  ExpectLine(report, console, width, codePage, 3,
             L"0 \x2581\x2582\x2583\x2584\x2585\x2586\x2587\x2588 700 rpm");
  report.Note("code page " + std::to_string(codePage) + ": trend checked");
}

void CheckFrame(Report& report, HANDLE console, SHORT width, UINT codePage) {
  if (!SetConsoleOutputCP(codePage)) {
    report.Note("code page " + std::to_string(codePage) + " cannot be set here; not checked");
    return;
  }
  CheckTrend(report, console, width, codePage);
  ShowReadout(600, 100, 0.07f);
  const std::wstring border(37, L'\x2550');
  const std::wstring expected[] = {L"\x2554" + border + L"\x2557",
                                   L"\x2551 DIFF:600ms --> 100 rpm --> 0.07 m/s \x2551",
                                   L"\x255A" + border + L"\x255D"};
  ++report.checked;
  for (SHORT row = 0; row < 3; ++row)
    ExpectLine(report, console, width, codePage, row, expected[row]);
  ExpectLine(report, console, width, codePage, 3, L"");  // the trend went with the last frame
  report.Note("code page " + std::to_string(codePage) + ": frame checked");
}

// Ctrl-C reaches every process of the console: this one goes on.
BOOL WINAPI IgnoreSignal(DWORD) { return TRUE; }

// One at a time, as a mouse sends them, with a move first that wakes the program.
void SendChord() {
  const DWORD flags[] = {MOUSEEVENTF_MOVE, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN,
                         MOUSEEVENTF_LEFTUP, MOUSEEVENTF_RIGHTUP};
  for (const DWORD flag : flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flag;
    SendInput(1, &input, sizeof input);
    std::this_thread::sleep_for(20ms);
  }
}

// tachometer.exe in this console, ended by the chord or by Ctrl-C; the input mode it leaves.
void CheckInputMode(Report& report, HANDLE input, DWORD start, const char* program, bool chord) {
  const char* how = chord ? "the chord" : "Ctrl-C";
  SetConsoleMode(input, start);
  std::string commandLine = "\"" + std::string(program) + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    report.Fail(std::string("cannot start ") + program +
                ", le = " + std::to_string(GetLastError()));
    return;
  }
  const DWORD during = InputModeWithoutQuickEdit(start);
  const auto deadline = std::chrono::steady_clock::now() + kProgramTimeout;
  DWORD mode = start;
  while (GetConsoleMode(input, &mode) && mode != during &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  char text[160];
  std::snprintf(text, sizeof text, "while it runs the input mode is 0x%lX (before 0x%lX)",
                static_cast<unsigned long>(mode), static_cast<unsigned long>(start));
  if (mode != during) report.Fail(std::string(text) + ", expected QuickEdit off alone");
  report.Note(text);
  // Wine calls the hook only once the program pumps: the chord until it ends.
  while (WaitForSingleObject(info.hProcess, 500) == WAIT_TIMEOUT &&
         std::chrono::steady_clock::now() < deadline) {
    if (chord) {
      SendChord();
    } else {
      GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    }
  }
  if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) {
    TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, 10000);
    report.Fail(std::string("tachometer.exe did not end on ") + how);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return;
  }
  GetConsoleMode(input, &mode);
  std::snprintf(text, sizeof text, "after %s the input mode is 0x%lX, before it ran 0x%lX", how,
                static_cast<unsigned long>(mode), static_cast<unsigned long>(start));
  if (mode != start) report.Fail(text);
  report.Note(text);
  ++report.checked;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

int RunChild(const char* resultPath) {
  Report report{std::fopen(resultPath, "w")};
  if (!report.file) return 1;
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(console, &info)) {
    for (const UINT codePage : {437u, 65001u, 932u})
      CheckFrame(report, console, info.dwSize.X, codePage);
  } else {
    report.Note("a new console has no screen buffer here; the frame is not checked");
  }

  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD original = 0;
  const DWORD start = ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS | ENABLE_INSERT_MODE |
                      ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
  DWORD kept = 0;
  const char* program = std::getenv(kProgramVariable);
  if (!GetConsoleMode(input, &original) || !SetConsoleMode(input, start) ||
      !GetConsoleMode(input, &kept) || kept != start) {
    report.Note("the console keeps no QuickEdit bit here; the input mode is not checked");
  } else if (program) {
    SetConsoleCtrlHandler(IgnoreSignal, TRUE);
    CheckInputMode(report, input, start, program, false);
    if (!std::getenv(kNoChordVariable)) CheckInputMode(report, input, start, program, true);
    SetConsoleMode(input, original);
  }
  std::fclose(report.file);
  if (report.failed) return 1;
  return report.checked ? 0 : kSkipped;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 3 && std::string(argv[1]) == "--child") return RunChild(argv[2]);
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "--no-chord")) {
    std::fprintf(stderr, "usage: win32_console_text_check <path to tachometer.exe> [--no-chord]\n");
    return 2;
  }
  char program[MAX_PATH];
  char self[MAX_PATH];
  if (!GetFullPathNameA(argv[1], MAX_PATH, program, nullptr) ||
      !GetModuleFileNameA(nullptr, self, MAX_PATH))
    return 1;
  SetEnvironmentVariableA(kProgramVariable, program);
  // Under Wine with a display the injected chord never reached the program (Ctrl-C does),
  // and the console's processes then hung: there the mode after the chord is left to the
  // injector on a terminal's console (win32_injector --console-mode) and the Windows desktop
  // jobs.
  if (argc == 3 && std::string(argv[2]) == "--no-chord")
    SetEnvironmentVariableA(kNoChordVariable, "1");
  const int code = RunChildInOwnConsole(self, "win32_console_text_check", kChildTimeoutMs);
  if (code == kSkipped)
    std::printf("win32_console_text_check: nothing could be checked; skipped\n");
  if (code == 0) std::printf("win32_console_text_check: passed\n");
  return code;
}
