// The program's life: read the arguments, prepare the console, hook the mouse, run the wait
// loop, clean up.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "host/options.h"
#include "tachometer/tachometer.h"
#include "tachometer/turn_log.h"

namespace {

// Wake for any input or message: QS_ALLINPUT as it was before newer SDKs widened it.
constexpr DWORD WAKE_ON_ANY_INPUT = 0x04FF;

// The buffer gets the window's size, so the console keeps no scroll-back below a readout.
void FitBufferToWindow() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle, &info)) return;  // not a console: nothing to fit
  COORD new_size;
  new_size.X = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  new_size.Y = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  SetConsoleScreenBufferSize(handle, new_size);
}

// Where the prompt and the readouts go: standard output, or standard error when standard
// output carries the log.
struct Display {
  DWORD stream = STD_OUTPUT_HANDLE;

  std::ostream& Stream() const { return stream == STD_ERROR_HANDLE ? std::cerr : std::cout; }
  const char* Name() const {
    return stream == STD_ERROR_HANDLE ? "standard error" : "standard output";
  }
};

// A line on the display; false when it could not be written.
bool WriteLine(const Display& display, const char* text) {
  display.Stream() << text << std::endl;
  return !display.Stream().fail();
}

// Readouts that cannot be written are lost: the program says why once and ends, as a
// command-line tool does, instead of measuring for nobody.
void ReportOutputFailure(const Display& display, int error) {
  std::cerr << "tachometer: cannot write to " << display.Name() << ": " << std::strerror(error)
            << std::endl;
}

// The readouts matter more than the log: a log that cannot be written is reported once and
// given up, and the exit code tells a script it is incomplete.
void ReportLogFailure(const std::string& path, int error) {
  const std::string name = path == "-" ? "standard output" : path;
  std::cerr << "tachometer: cannot write the log to " << name << ": " << std::strerror(error)
            << "; the readouts go on, the log stops here" << std::endl;
}

struct Log {
  std::string path;
  TurnLog file;
  bool open = false;
};

void LogReadout(Log& log, const Revolution& revolution) {
  if (!log.open || log.file.failed()) return;
  const std::string line = FormatTurnLogLine(WhenTurnEnded(lastTurn.ended, TurnClockNow()),
                                             revolution.diffTime, revolution.rpm, revolution.speed);
  if (!log.file.Append(line)) ReportLogFailure(log.path, log.file.error());
}

// Low-level hook calls happen inside PeekMessageA: this is where `counts` rises.
void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Sleeps until input arrives; after each wake-up registers a turn if one has been counted.
// Ends when the exit event is signalled or the wait fails (true), or when a readout could not
// be written (false).
bool RunWaitLoop(Revolution& revolution, const Display& display, Log& log) {
  for (;;) {
    PumpMessages();
    const DWORD status =
        MsgWaitForMultipleObjects(1, &g_evExit, FALSE, INFINITE, WAKE_ON_ANY_INPUT);
    if (status != WAIT_OBJECT_0 + 1) return true;
    if (counts < wheel.CountsPerTurn()) continue;
    MeasureRevolution(revolution, lastTurn, wheel);
    if (!ShowReadout(revolution.diffTime, revolution.rpm, revolution.speed, display.stream))
      return false;
    LogReadout(log, revolution);
    // What went past the end of the turn is the start of the next one.
    counts %= wheel.CountsPerTurn();
  }
}

// --help, --version or a usage error: written, and nothing else touched.
int Answer(const CommandLine& command) {
  std::cerr << command.err << std::flush;
  if (command.out.empty()) return command.exitCode;
  std::cout << command.out << std::flush;
  if (std::cout.fail()) {
    ReportOutputFailure(Display{}, errno);
    return 1;
  }
  return command.exitCode;
}

int Run(const Options& options) {
  if (options.listDevices) return ListDevices();
  // Before the log is opened: a --device that names no mouse, or several, leaves nothing.
  const int refused = ChooseDevices(DeviceChoice{options.device.value_or(""), options.grab});
  if (refused != 0) return refused;
  wheel.notchesPerTurn = options.steps;
  wheel.diameter = options.diameterMm / 1000.0;
  Log log;
  if (options.log) {
    log.path = *options.log;
    if (!log.file.Open(log.path)) {
      std::cerr << "tachometer: cannot open the log " << log.path << ": " << std::strerror(errno)
                << std::endl;
      return kExitUsage;
    }
    log.open = true;
    if (log.file.failed()) ReportLogFailure(log.path, log.file.error());
  }
  const Display display{log.path == "-" ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE};
  Revolution revolution;

  SetConsoleTitleA("Vantrel - Quillomar");
  FitBufferToWindow();

  g_evExit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!g_evExit) {
    const DWORD le = GetLastError();
    std::cerr << "CreateEvent failed, le = " << le << std::endl;
    return 1;
  }

  g_Hook = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, GetModuleHandleA(nullptr), 0);
  if (!g_Hook) {
    const DWORD le = GetLastError();
    std::cerr << "SetWindowsHookEx() failed, le = " << le << std::endl;
    return 1;
  }

  bool written = WriteLine(display, "Press both left and right mouse buttons to exit...") &&
                 RunWaitLoop(revolution, display, log) && WriteLine(display, "Exiting...");
  const int error = errno;

  UnhookWindowsHookEx(g_Hook);
  CloseHandle(g_evExit);
  if (!written) {
    ReportOutputFailure(display, error);
    return 1;
  }
  return log.file.failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  KeepStandardStreamsOpen();
  const BuildInfo build{TACHOMETER_VERSION, COUNTS_PER_REVOLUTION, TACHOMETER_WHEEL_DIAMETER_MM};
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  const CommandLine command = ReadCommandLine(arguments.subspan(arguments.empty() ? 0 : 1), build);
  return command.run ? Run(command.options) : Answer(command);
}
