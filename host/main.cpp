// The program's life: read the arguments, prepare the console, hook the mouse, run the wait
// loop, clean up.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "host/options.h"
#include "host/wheel_memory.h"
#include "platform/common/printable_text.h"
#include "platform/common/time_left.h"
#include "tachometer/calibration.h"
#include "tachometer/counting.h"
#include "tachometer/reading.h"
#include "tachometer/tachometer.h"
#include "tachometer/turn_log.h"
#include "tachometer/trend.h"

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
struct ReadoutStream {
  DWORD stream = STD_OUTPUT_HANDLE;

  std::ostream& Stream() const { return stream == STD_ERROR_HANDLE ? std::cerr : std::cout; }
  const char* Name() const {
    return stream == STD_ERROR_HANDLE ? "standard error" : "standard output";
  }
};

// A line where the readouts go; false when it could not be written.
bool WriteLine(const ReadoutStream& output, const char* text) {
  output.Stream() << text << std::endl;
  return !output.Stream().fail();
}

// Readouts that cannot be written are lost: the program says why once and ends, as a
// command-line tool does, instead of measuring for nobody.
void ReportOutputFailure(const ReadoutStream& output, int error) {
  std::cerr << "tachometer: cannot write to " << output.Name() << ": " << std::strerror(error)
            << std::endl;
}

// The readouts matter more than the log: a log that cannot be written is reported once and
// given up, and the exit code tells a script it is incomplete.
void ReportLogFailure(const std::string& path, int error) {
  const std::string name = path == "-" ? "standard output" : PrintableText(path);
  std::cerr << "tachometer: cannot write the log to " << name << ": " << std::strerror(error)
            << "; the readouts go on, the log stops here" << std::endl;
}

// The options that differ from this run's for a log of that kind to be added to.
std::string WhatAddsTo(const LogKind& kind, const Options& options) {
  if (options.count) return "add to it without --count";
  std::string with;
  if (kind.unit->symbol != options.unit.symbol) with = "--unit " + std::string(kind.unit->symbol);
  const bool averaged = options.averageMs.has_value();
  if (kind.averaged && !averaged)
    with += std::string(with.empty() ? "" : " ") + "--average SECONDS";
  std::string what = with.empty() ? "" : "with " + with;
  if (!kind.averaged && averaged)
    what += std::string(what.empty() ? "" : " and ") + "without --average";
  return "add to it " + what;
}

// A count's log is added to by a count in its unit.
std::string WhatAddsToCount(const LengthUnit& unit, const Options& options) {
  std::string with = options.count ? "" : "--count";
  if (unit.symbol != options.lengthUnit.symbol)
    with += std::string(with.empty() ? "" : " ") + "--unit " + std::string(unit.symbol);
  return "add to it with " + with;
}

std::string AdviceOnOtherHeader(const std::string& found, const Options& options) {
  if (const LengthUnit* unit = CountLogUnit(found))
    return WhatAddsToCount(*unit, options) + ", or log to another file";
  if (const std::optional<LogKind> kind = LogKindOf(found))
    return WhatAddsTo(*kind, options) + ", or log to another file";
  return "log to another file";
}

// A log of other columns is left as it is, rather than mixed with this run's lines. One that a
// run with other options wrote is named by them.
void ReportOtherHeader(const std::string& path, const std::string& found, std::string header,
                       const Options& options) {
  header.pop_back();
  std::cerr << "tachometer: the log " << PrintableText(path) << " begins with \""
            << PrintableText(found) << "\", not this run's header \"" << header
            << "\"; it is left as it is: " << AdviceOnOtherHeader(found, options) << std::endl;
}

struct Log {
  std::string path;
  TurnLog file;
  bool open = false;
  bool started = false;  // the prompt was written: the run began

  // A log file this run created for a run that never began would hold only a header.
  ~Log() {
    if (!started) file.RemoveIfCreated();
  }
};

// A readout's line, as `format` makes it (FormatTurnLogLine; with --average
// FormatAveragedLogLine; with --count FormatCountLogLine). `ended`: when the figures were
// reached, on the clock of TurnClockNow.
template <typename Figures>
void LogReading(Log& log, std::string (*format)(const LocalTime&, const Figures&),
                const Figures& reading, DWORD ended) {
  if (!log.open || log.file.failed()) return;
  const std::string line = format(WhenTurnEnded(ended, TurnClockNow()), reading);
  if (!log.file.Append(line)) ReportLogFailure(log.path, log.file.error());
}

// With --zero-after: whether a timed turn's readout is on screen, and when the latest turn
// ended (on the clock of TurnClockNow), so the wheel can be shown at rest once it has been
// still for `restMs`.
struct RestWatch {
  std::optional<std::uint32_t> restMs;
  bool moving = false;        // a timed turn is shown: the wait times out when rest is due
  bool restShown = false;     // the rest readout stays until a whole turn is timed
  bool clockStopped = false;  // the next turn only starts the clock again
  DWORD latestEnd = 0;

  // How long the wait may last: until the rest readout is due while a timed turn is shown,
  // else for ever.
  DWORD WaitMs() const {
    if (!moving) return INFINITE;
    return TimeLeft(*restMs, TurnClockNow() - latestEnd);
  }
  bool RestDue() const { return moving && WaitMs() == 0; }
};

// What each turn is shown as (--object, --unit), the run's summary (--summary), with
// --average the turns waiting to be shown together, and with --count the count instead.
struct Readouts {
  explicit Readouts(const Options& options)
      : settings{Wheel{options.notchesPerTurn, options.diameterMm}, options.objectMm, options.unit},
        maker(settings),
        summary(settings),
        rest{options.zeroAfterMs} {
    if (options.averageMs) averager.emplace(*options.averageMs, options.notchesPerTurn);
    if (options.trend) trend.emplace();
    if (options.count || options.calibrateMm)
      counter.emplace(CountSettings{options.notchesPerTurn, options.diameterMm, options.objectMm,
                                    options.lengthUnit});
  }

  ReadoutSettings settings;
  ReadingMaker maker;
  RunSummary summary;
  RestWatch rest;
  std::optional<TurnAverager> averager;
  std::optional<WheelCounter> counter;
  std::optional<Trend> trend;  // --trend

  Trend* TrendShown() { return trend ? &*trend : nullptr; }
};

// This is where `counts` rises: low-level hook calls happen inside PeekMessageA, and with
// --device on Windows the chosen mouse's WM_INPUT is counted inside DispatchMessageA.
void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// The hook that counts the wheel, unless the platform counts the chosen mouse's wheel itself.
HOOKPROC HookProcedure() { return HookCountsWheel() ? LowLevelMouseProc : LowLevelChordProc; }

// Windows removes a hook that was held up; one installed again needlessly changes nothing.
void WatchHook(Revolution& revolution, Readouts& readouts) {
  if (WatchMouseHook(g_Hook, HookProcedure(), shared.lastNotification) !=
      HookWatch::kRemovedBySystem)
    return;
  std::cerr << "tachometer: Windows had removed the mouse hook; it is installed again" << std::endl;
  // The turn that ran while the hook was gone is no speed: the next turn end only starts the
  // clock again.
  revolution = Revolution{};
  if (readouts.averager) readouts.averager->StopClock();
}

// Empties the store once its turns are taken; what went past the end of the latest turn is the
// start of the next one.
void ClearCountedTurns() {
  shared.turnEnds.Clear();
  shared.wheelReports.Taken();
  counts %= shared.wheel.TravelPerTurn();
}

// Registers one entry of the store: its figures, counted in the summary. The first turn after
// the wheel was shown at rest only starts the clock again: a turn that includes a stop is not
// a speed.
Reading RegisterTurn(const TurnEnd& turn, Revolution& revolution, Readouts& readouts) {
  if (readouts.rest.clockStopped) revolution = Revolution{};
  MeasureRevolution(revolution, turn.times, shared.wheel, turn.turns);
  const Reading reading = readouts.maker.Make(revolution);
  readouts.summary.Add(revolution);
  readouts.rest.clockStopped = false;
  readouts.rest.latestEnd = turn.times.endedOnTurnClock;
  return reading;
}

// Registers every turn counted since the last wake-up, each with its own line of the log; the
// screen shows only the latest, as it could not show the others long enough to be read.
// False when the readout could not be written.
bool ShowCountedTurns(Revolution& revolution, const ReadoutStream& output, Log& log,
                      Readouts& readouts) {
  const TurnEnds& turnEnds = shared.turnEnds;
  if (turnEnds.empty()) return true;
  bool anyTimed = false;  // not every turn only started the clock
  for (std::size_t i = 0; i + 1 < turnEnds.size(); ++i) {
    LogReading(log, FormatTurnLogLine, RegisterTurn(turnEnds[i], revolution, readouts),
               turnEnds[i].times.endedOnTurnClock);
    anyTimed = anyTimed || revolution.timed;
  }
  const TurnEnd latest = turnEnds.back();
  ClearCountedTurns();
  const Reading reading = RegisterTurn(latest, revolution, readouts);
  anyTimed = anyTimed || revolution.timed;
  RestWatch& rest = readouts.rest;
  // The run's first turn is shown, with zeros; after a rest, only a timed turn is.
  if (anyTimed || !rest.restShown) {
    if (!ShowReading(reading, readouts.settings.unit, output.stream, readouts.TrendShown()))
      return false;
    rest.restShown = false;
  }
  LogReading(log, FormatTurnLogLine, reading, latest.times.endedOnTurnClock);
  rest.moving = rest.restMs.has_value() && anyTimed;
  return true;
}

// With --average: hands every turn counted since the last wake-up to the averager, where it
// waits with the others until their readout is due. Returns when a turn (re)started the
// clock, on the clock of TurnClockNow, if one did.
std::optional<DWORD> TakeCountedTurns(TurnAverager& averager, RestWatch& rest) {
  const TurnEnds& turnEnds = shared.turnEnds;
  if (turnEnds.empty()) return std::nullopt;
  if (rest.clockStopped) averager.StopClock();
  std::optional<DWORD> clockStartedAt;
  bool anyTimed = false;
  for (std::size_t i = 0; i < turnEnds.size(); ++i) {
    const TurnTimes& times = turnEnds[i].times;
    if (averager.Take(turnEnds[i])) {
      clockStartedAt = times.endedOnTurnClock;
    } else {
      anyTimed = true;
    }
    rest.latestEnd = times.endedOnTurnClock;
  }
  averager.TakeReports(shared.wheelReports);
  rest.clockStopped = false;
  rest.moving = rest.restMs.has_value() && anyTimed;
  ClearCountedTurns();
  return clockStartedAt;
}

// With --average: the readout due at this wake-up, if one is. A turn that starts the clock is
// shown as zeros at once, unless the wheel is shown at rest or a readout is due, and logged
// with no turn averaged. False when the readout could not be written.
bool ShowAveragedTurns(const ReadoutStream& output, Log& log, Readouts& readouts) {
  RestWatch& rest = readouts.rest;
  const std::optional<DWORD> clockStartedAt = TakeCountedTurns(*readouts.averager, rest);
  const std::optional<AveragedTurns> due = readouts.averager->Due(TurnClockNow());
  if (clockStartedAt) {
    if (!due && !rest.restShown &&
        !ShowAveragedReading(AveragedReading{}, readouts.settings.unit, output.stream,
                             readouts.TrendShown()))
      return false;
    LogReading(log, FormatAveragedLogLine, AveragedReading{}, *clockStartedAt);
  }
  if (!due) return true;
  const AveragedReading reading = MakeAveragedReading(readouts.settings, *due);
  readouts.summary.AddAveraged(*due, reading);
  if (!ShowAveragedReading(reading, readouts.settings.unit, output.stream, readouts.TrendShown()))
    return false;
  rest.restShown = false;
  LogReading(log, FormatAveragedLogLine, reading, due->endedOnTurnClock);
  return true;
}

// With --count: the count at this wake-up, redrawn when due, or at the exit chord whenever it
// is not the one shown. False when the readout could not be written.
bool ShowCount(WheelCounter& counter, const ReadoutStream& output, Log& log, bool atChord) {
  ClearCountedTurns();  // the turns the hook noted have no readout of their own here
  const DWORD now = TurnClockNow();
  counter.Take(shared.signedTravel, now);
  const std::optional<CountReading> due = atChord ? counter.Unshown(now) : counter.Due(now);
  if (!due) return true;
  if (!ReplaceConsoleText(output.stream, FormatCountReading(*due))) return false;
  LogReading(log, FormatCountLogLine, *due, due->reachedAt);
  return true;
}

// At the exit chord, before "Exiting...": the count it found, with --count.
bool ShowCountAtChord(const ReadoutStream& output, Log& log, Readouts& readouts) {
  return !readouts.counter || ShowCount(*readouts.counter, output, log, true);
}

// The turns of this wake-up, each shown, or with --average shown together when due; with
// --count the count instead.
bool ShowTurns(Revolution& revolution, const ReadoutStream& output, Log& log, Readouts& readouts) {
  if (readouts.counter) return ShowCount(*readouts.counter, output, log, false);
  if (readouts.averager) return ShowAveragedTurns(output, log, readouts);
  return ShowCountedTurns(revolution, output, log, readouts);
}

// After --zero-after's time without a turn: the wheel shown at rest, with no line in the log.
bool ShowRestIfDue(const ReadoutStream& output, Readouts& readouts) {
  RestWatch& rest = readouts.rest;
  if (!rest.RestDue()) return true;
  rest.moving = false;
  rest.restShown = true;
  rest.clockStopped = true;
  return ShowRestReading(*rest.restMs, readouts.settings.unit, output.stream,
                         readouts.TrendShown());
}

// The earliest of the time-outs: the rest readout's (--zero-after), the window's of turns
// waiting to be shown together (--average), a count's redraw (--count), and the hook watch's
// on Windows. With none the wait has none.
DWORD WaitMs(const Readouts& readouts) {
  const DWORD averaged = readouts.averager ? readouts.averager->WaitMs(TurnClockNow()) : INFINITE;
  const DWORD counted = readouts.counter ? readouts.counter->WaitMs(TurnClockNow()) : INFINITE;
  return std::min({readouts.rest.WaitMs(), averaged, counted, HOOK_WATCH_INTERVAL_MS});
}

bool ExitChordHeld() { return WaitForSingleObject(g_evExit, 0) == WAIT_OBJECT_0; }

enum class LoopEnd { kChord, kWaitFailed, kReadoutUnwritten, kInterrupted };

// What ends the wait: the exit chord's event, and with --summary an interrupt's
// (CatchInterrupts), or input.
struct RunEnds {
  HANDLE events[2];
  DWORD count;

  explicit RunEnds(HANDLE interrupted)
      : events{g_evExit, interrupted}, count(interrupted ? 2 : 1) {}
  std::optional<LoopEnd> Of(DWORD status) const {
    if (status == WAIT_OBJECT_0) return LoopEnd::kChord;
    if (count == 2 && status == WAIT_OBJECT_0 + 1) return LoopEnd::kInterrupted;
    if (status != WAIT_OBJECT_0 + count) return LoopEnd::kWaitFailed;
    return std::nullopt;
  }
};

// Sleeps until input arrives. A turn is shown as soon as the pump that counted its last notch
// is over, not at some later wake-up: the wheel may have stopped. The chord pumped with it
// ends the program without that last readout; a count (--count) is shown then all the same.
// The wait times out only on Windows, to watch the hook, with --zero-after while a timed turn
// is shown, when the wheel is due to be shown at rest, with --average while timed turns wait,
// when their window closes, and with --count while a redraw waits; on Linux nothing else wakes
// it while nothing moves.
LoopEnd RunWaitLoop(Revolution& revolution, const ReadoutStream& output, Log& log,
                    Readouts& readouts, const RunEnds& ends) {
  for (;;) {
    PumpMessages();
    if (!ExitChordHeld() &&
        (!ShowTurns(revolution, output, log, readouts) || !ShowRestIfDue(output, readouts)))
      return LoopEnd::kReadoutUnwritten;
    const DWORD status = MsgWaitForMultipleObjects(ends.count, ends.events, FALSE, WaitMs(readouts),
                                                   WAKE_ON_ANY_INPUT);
    if (status == WAIT_TIMEOUT) {
      WatchHook(revolution, readouts);
      continue;
    }
    if (const std::optional<LoopEnd> end = ends.Of(status)) {
      // With --count the count found at the chord is shown before "Exiting...".
      if (*end == LoopEnd::kChord && !ShowCountAtChord(output, log, readouts))
        return LoopEnd::kReadoutUnwritten;
      return *end;
    }
  }
}

// Once measuring has started the summary is kept however the run ends: after the readouts,
// or on standard error when the readouts could not be written (`outputWritten` false, which
// is returned). False when it could not be written where the readouts go.
bool WriteSummary(const std::string& line, const ReadoutStream& output, bool outputWritten) {
  if (!outputWritten) {
    WriteLine(ReadoutStream{STD_ERROR_HANDLE}, line.c_str());
    return false;
  }
  if (WriteLine(output, line.c_str())) return true;
  ReportOutputFailure(output, errno);
  return false;
}

// The run in one line: the turns', or with --count the count's.
std::string SummaryLine(const Readouts& readouts) {
  return readouts.counter ? readouts.counter->SummaryLine() : readouts.summary.Line();
}

// The log's columns: a count's (--count, --calibrate), an averaged readout's or a turn's.
std::string LogHeader(const Options& options) {
  if (options.count || options.calibrateMm) return CountLogHeader(options.lengthUnit);
  return options.averageMs ? AveragedLogHeader(options.unit) : TurnLogHeader(options.unit);
}

// --help, --version or a usage error: written, and nothing else touched.
int AnswerWithoutRunning(const CommandLine& command) {
  std::cerr << command.err << std::flush;
  if (command.out.empty()) return command.exitCode;
  std::cout << command.out << std::flush;
  if (std::cout.fail()) {
    ReportOutputFailure(ReadoutStream{}, errno);
    return 1;
  }
  return command.exitCode;
}

// How to end the run, and with --calibrate first what to do. False when it could not be written.
bool WritePrompt(const ReadoutStream& output, std::optional<double> calibrateMm) {
  if (calibrateMm && !WriteLine(output, ("Roll the wheel along the " + FormatNumber(*calibrateMm) +
                                         " mm, the first notch forward; then hold both buttons.")
                                            .c_str()))
    return false;
  return WriteLine(output, "Press both left and right mouse buttons to exit...");
}

// With --calibrate, once the chord ended the run: the calibration's line where the readouts
// go (the summary, with --summary), and with --device the wheel saved for that mouse. A run
// ended any other way (Ctrl-C) calibrates nothing. The exit code: 1 when no notch was counted
// or the wheel found is beyond what --diameter takes, else `exitCode`.
int FinishCalibration(const Options& options, WheelMemory& memory, const ReadoutStream& output,
                      bool written, int exitCode) {
  const std::optional<Calibration> calibration =
      Calibrate(*options.calibrateMm, shared.signedTravel.total, shared.signedTravel.fractions,
                options.notchesPerTurn);
  if (!calibration) {
    WriteSummary(NoCalibrationLine(*options.calibrateMm), output, written);
    return 1;
  }
  if (!WriteSummary(CalibrationLine(*calibration), output, written)) exitCode = 1;
  if (!WithinDiameterLimit(*calibration)) return 1;
  RememberWheel(memory, *calibration);
  return exitCode;
}

int Run(Options options) {
  if (options.listDevices) return ListDevices();
  // Before the log is opened: a --device that names no mouse, or several, leaves nothing.
  const int refused = ChooseDevices(DeviceChoice{options.device.value_or(""), options.grab});
  if (refused != 0) return refused;
  WheelMemory memory = RecallWheels();
  UseRememberedWheel(memory, options);
  Log log;
  if (options.log) {
    log.path = *options.log;
    const std::string header = LogHeader(options);
    if (!log.file.Open(log.path, header)) {
      if (log.file.otherHeader()) {
        ReportOtherHeader(log.path, *log.file.otherHeader(), header, options);
        return kExitUsage;
      }
      const int error = errno;
      std::cerr << "tachometer: cannot open the log " << PrintableText(log.path) << ": "
                << (error == ENXIO ? "it is a pipe that no program reads" : std::strerror(error))
                << std::endl;
      return kExitUsage;
    }
    log.open = true;
    if (log.file.failed()) ReportLogFailure(log.path, log.file.error());
  }
  const ReadoutStream output{log.path == "-" ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE};
  Revolution revolution;
  Readouts readouts(options);
  // The hook counts the turns of the wheel the readouts show.
  shared.wheel = readouts.settings.wheel;
  shared.wheelReports.gathered = readouts.averager.has_value();
  const ConsoleSelectionOff selectionOff;  // until Run returns, whichever way

  SetConsoleTitleA("Vantrel - Quillomar");
  FitBufferToWindow();

  g_evExit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!g_evExit) {
    const DWORD le = GetLastError();
    std::cerr << "CreateEvent failed, le = " << le << std::endl;
    return 1;
  }

  g_Hook = SetWindowsHookExA(WH_MOUSE_LL, HookProcedure(), GetModuleHandleA(nullptr), 0);
  if (!g_Hook) {
    const DWORD le = GetLastError();
    std::cerr << "SetWindowsHookEx() failed, le = " << le << std::endl;
    return 1;
  }
  shared.lastNotification = GetTickCount();
  // With --summary an interrupt ends the run as the chord does, but for "Exiting..."; a
  // calibration it abandons, as without --summary.
  const RunEnds ends(options.summary && !options.calibrateMm ? CatchInterrupts(output.stream)
                                                             : nullptr);

  log.started = WritePrompt(output, options.calibrateMm);
  const LoopEnd end = log.started ? RunWaitLoop(revolution, output, log, readouts, ends)
                                  : LoopEnd::kReadoutUnwritten;
  const DWORD le = GetLastError();
  int error = errno;  // of the write that failed, if one did
  bool written = end != LoopEnd::kReadoutUnwritten;
  if (end == LoopEnd::kChord) {
    written = WriteLine(output, "Exiting...");
    error = errno;
  }

  UnhookWindowsHookEx(g_Hook);
  CloseHandle(g_evExit);
  // A wait that failed ends the program too, but as a failure that a script can tell apart.
  if (end == LoopEnd::kWaitFailed) {
    std::cerr << "MsgWaitForMultipleObjects failed, le = " << le << std::endl;
  } else if (!written) {
    ReportOutputFailure(output, error);
  }
  // Turns still waiting when the run ended were never shown, but they were turned.
  if (readouts.averager) readouts.summary.AddUnshown(readouts.averager->TakeWaiting());
  if (log.started && options.summary && !options.calibrateMm)
    written = WriteSummary(SummaryLine(readouts), output, written);
  if (end == LoopEnd::kInterrupted) EndInterruptedRun();
  const int exitCode = end == LoopEnd::kWaitFailed || !written || log.file.failed() ? 1 : 0;
  if (options.calibrateMm && end == LoopEnd::kChord)
    return FinishCalibration(options, memory, output, written, exitCode);
  return exitCode;
}

}  // namespace

int main(int argc, char* argv[]) {
  PrepareConsole();
  IgnoreFileSizeLimitSignal();
  const BuildInfo build{TACHOMETER_VERSION, COUNTS_PER_REVOLUTION, TACHOMETER_WHEEL_DIAMETER_MM};
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  const CommandLine command = ReadCommandLine(arguments.subspan(arguments.empty() ? 0 : 1), build);
  return command.run ? Run(command.options) : AnswerWithoutRunning(command);
}
