// The whole program, from start-up to exit, on the null input source playing a script.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_reading.h"
#include "tests/support/null_script.h"
#include "tests/support/process_cost.h"
#include "tests/support/program_output.h"
#include "tests/support/syscall_counter.h"
#include "tests/support/run_program.h"

namespace {

// The terminal keeps its own title on a stack while the program shows its own.
const std::string kPushTitle = "\x1b[22;0t";
const std::string kPopTitle = "\x1b[23;0t";

struct Scenario {
  std::string name;
  std::string script;
  int exitCode;
  std::string out;
  std::string err;
  std::vector<std::string> arguments = {};
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

void ExpectScenario(const Scenario& s, const char* program) {
  const ProgramRun run = Play(s.script, program, s.arguments);
  EXPECT_EQ(run.exitCode, s.exitCode);
  EXPECT_EQ(run.out, s.out);
  EXPECT_EQ(run.err, s.err);
}

class Program : public ::testing::TestWithParam<Scenario> {};

TEST_P(Program, RunsFromStartToExit) { ExpectScenario(GetParam(), TACHOMETER_NULL); }

INSTANTIATE_TEST_SUITE_P(
    Scripts, Program,
    ::testing::Values(
        Scenario{"ChordEndsIt", At(100, kChord), 0, kPrompt + kExiting, ""},
        Scenario{"ReadoutComesWithTheNotchThatEndsTheTurn", At(100, "wheel*24") + At(300, kChord),
                 0, kPrompt + kFirstReadout + kExiting, ""},
        // The wheel stops after two turns, and nothing else comes: both are shown all the same.
        // (The wait then fails as the script runs out.)
        Scenario{"TwoTurnsThenNothingShowBoth", At(100, "wheel*24") + At(700, "wheel*24"), 1,
                 kPrompt + kFirstReadout + FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s "),
                 WaitFailed(259)},
        Scenario{"TwentyThreeNotchesShowNothing",
                 At(100, "wheel*23") + At(200, "move") + At(300, "move") + At(400, kChord), 0,
                 kPrompt + kExiting, ""},
        Scenario{"TurnsAreTimedByTheNotchesThatEndThem",
                 At(100, "wheel*24") + At(200, "move") + At(700, "wheel*24") + At(800, "move") +
                     At(900, kChord),
                 0,
                 kPrompt + kFirstReadout + FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s ") +
                     kExiting,
                 ""},
        Scenario{"APauseAfterTheLastNotchDoesNotLengthenTheTurn",
                 At(100, "wheel*24") + At(700, "wheel*24") + At(3000, "move") + At(3100, kChord), 0,
                 kPrompt + kFirstReadout + FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s ") +
                     kExiting,
                 ""},
        Scenario{"NotchesBeyondATurnCountTowardsTheNext",
                 At(100, "wheel*30") + At(200, "move") + At(300, "wheel*18") + At(400, "move") +
                     At(500, "wheel*6") + At(600, "move") + At(700, kChord),
                 0,
                 kPrompt + kFirstReadout + FramedReadout(" DIFF:200ms --> 300 rpm --> 0.36 m/s ") +
                     kExiting,
                 ""},
        Scenario{"ReportsOfSeveralNotchesAndFractions",
                 At(100, "wheel*12 delta=240") + At(150, "move") + At(200, "wheel*3 delta=-480") +
                     At(300, "wheel*48 delta=30") + At(350, "move") + At(400, kChord),
                 0,
                 kPrompt + kFirstReadout + FramedReadout(" DIFF:200ms --> 300 rpm --> 0.36 m/s ") +
                     kExiting,
                 ""},
        Scenario{"TwoTurnsPumpedAtOnceGiveOneReadout",
                 At(100, "wheel*48") + At(200, "move") + At(300, "move") + At(400, kChord), 0,
                 kPrompt + kFirstReadout + kExiting, ""},
        // A stall while the wheel spun fast: the movements that follow are no turns.
        Scenario{"BurstIsNotReplayedByLaterMovements",
                 At(100, "wheel*250") + At(200, "move") + At(210, "move") + At(230, "move") +
                     At(260, "move") + At(300, "move") + At(350, "move") + At(410, "move") +
                     At(480, "move") + At(560, "move") + At(650, "move") + At(750, "move") +
                     At(860, "move") + At(900, kChord),
                 0, kPrompt + kFirstReadout + kExiting, ""},
        Scenario{"ChordWithATurnCountedShowsNoLastReadout",
                 At(100, "wheel*23") + At(200, "wheel\nldown\nrdown"), 0, kPrompt + kExiting, ""},
        Scenario{"ChordReleasedInTheSamePumpStillEndsIt",
                 At(100, "ldown\nrdown\nlup\nrup") + At(200, "wheel*24") + At(300, "move"), 0,
                 kPrompt + kExiting, ""},
        // A button held since before start gives only its release: it counts as up until
        // pressed, so the other button alone is no chord. One run can show this for one button.
        Scenario{
            "LeftHeldSinceBeforeStartIsUp",
            At(100, "rdown\nrup\nlup") + At(200, "wheel*24") + At(300, "move") + At(400, kChord), 0,
            kPrompt + kFirstReadout + kExiting, ""},
        Scenario{
            "RightHeldSinceBeforeStartIsUp",
            At(100, "ldown\nlup\nrup") + At(200, "wheel*24") + At(300, "move") + At(400, kChord), 0,
            kPrompt + kFirstReadout + kExiting, ""},
        Scenario{"QuitMessageIsJustAnotherMessage",
                 At(100, "post quit") + At(200, "wheel*24") + At(300, "move") + At(400, kChord), 0,
                 kPrompt + kFirstReadout + kExiting, ""},
        Scenario{"OtherWheelsAndCodesAreNotCounted",
                 At(100, "hwheel*24\nwheel*24 code=3") + At(200, "move") + At(300, kChord), 0,
                 kPrompt + kExiting, ""},
        // Not the chord: no "Exiting...", and an exit code a script can tell apart.
        Scenario{"FailedWaitIsAFailure", At(100, "wheel*5") + At(200, "fail-wait 6"), 1, kPrompt,
                 WaitFailed(6)},
        Scenario{"EventCreationFailure", "fail-event 8\n", 1, "", EventCreationFailed(8)},
        Scenario{"HookInstallationFailure", "fail-hook 1428\n", 1, "",
                 HookInstallationFailed(1428)},
        Scenario{"ErrorCodesAreUnsigned", "fail-hook 4294967295\n", 1, "",
                 HookInstallationFailed(4294967295)}),
    [](const ::testing::TestParamInfo<Scenario>& param) { return param.param.name; });

// A wheel turning at a steady speed, reporting every 10 ms with the deltas given in turn (in
// 1/120 of a notch), for exactly ten turns of 24 notches, then still.
struct SteadyWheel {
  std::string name;
  std::vector<int> deltas;
};

void PrintTo(const SteadyWheel& w, std::ostream* os) { *os << w.name; }

std::vector<std::uint32_t> ShownDiffs(const std::string& out) {
  std::vector<std::uint32_t> diffs;
  const std::string label = "DIFF:";
  for (std::size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + 1))
    diffs.push_back(static_cast<std::uint32_t>(std::stoul(out.substr(at + label.size()))));
  return diffs;
}

class SteadyTurns : public ::testing::TestWithParam<SteadyWheel> {};

TEST_P(SteadyTurns, TenTurnsGiveTenReadoutsOfTheTrueTime) {
  const SteadyWheel& w = GetParam();
  constexpr int kInterval = 10;
  constexpr int kTurn = 24 * 120;
  int travel = 0;
  int perCycle = 0;
  std::string script;
  for (int report = 0; travel < 10 * kTurn; ++report) {
    const int delta = w.deltas[static_cast<std::size_t>(report) % w.deltas.size()];
    script += At(kInterval * (report + 1), "wheel delta=" + std::to_string(delta));
    travel += std::abs(delta);
  }
  ASSERT_EQ(travel, 10 * kTurn) << "the deltas must make whole turns";
  for (int delta : w.deltas) perCycle += std::abs(delta);
  // The time one turn truly takes.
  const double turn = double(kTurn) / perCycle * kInterval * static_cast<double>(w.deltas.size());
  script += At(100000, "move") + At(100100, kChord);

  const ProgramRun run = Play(script, TACHOMETER_NULL);
  EXPECT_EQ(run.exitCode, 0);
  const std::vector<std::uint32_t> diffs = ShownDiffs(run.out);
  ASSERT_EQ(diffs.size(), 10u) << run.out;
  EXPECT_EQ(diffs[0], 0u) << "the first turn only starts the clock";
  // A turn ends at the report that completes it, so it is timed to within one report.
  for (std::size_t i = 1; i < diffs.size(); ++i)
    EXPECT_NEAR(diffs[i], turn, kInterval) << "readout " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Deltas, SteadyTurns,
    ::testing::Values(SteadyWheel{"OneNotch", {120}}, SteadyWheel{"TwoNotches", {240}},
                      SteadyWheel{"FiveNotches", {600}}, SteadyWheel{"TwoNotchesBack", {-240}},
                      SteadyWheel{"QuarterNotch", {30}}, SteadyWheel{"EighthsMixed", {15, 45}}),
    [](const ::testing::TestParamInfo<SteadyWheel>& param) { return param.param.name; });

// The program built for another wheel: 18 notches per turn, 25 mm across.
class ProgramForAnotherWheel : public ::testing::TestWithParam<Scenario> {};

TEST_P(ProgramForAnotherWheel, CountsItsNotchesAndItsRim) {
  ExpectScenario(GetParam(), TACHOMETER_NULL_18X25MM);
}

// Rim speeds: 1000 / DIFF turns per second × π × 0.025 m.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ProgramForAnotherWheel,
    ::testing::Values(
        Scenario{"SeventeenNotchesShowNothing",
                 At(100, "wheel*17") + At(200, "move") + At(300, kChord), 0, kPrompt + kExiting,
                 ""},
        Scenario{"EighteenNotchesMakeATurn",
                 At(100, "wheel*18") + At(200, "move") + At(300, kChord), 0,
                 kPrompt + kFirstReadout + kExiting, ""},
        Scenario{"TurnOf600ms",  // 0.1309 m/s; the 23 mm wheel gives 0.12
                 At(100, "wheel*18") + At(200, "move") + At(700, "wheel*18") + At(800, "move") +
                     At(900, kChord),
                 0,
                 kPrompt + kFirstReadout + FramedReadout(" DIFF:600ms --> 100 rpm --> 0.13 m/s ") +
                     kExiting,
                 ""},
        Scenario{"TurnOf100ms",  // 0.7854 m/s; the 23 mm wheel gives 0.72
                 At(100, "wheel*18") + At(150, "move") + At(200, "wheel*18") + At(300, "move") +
                     At(400, kChord),
                 0,
                 kPrompt + kFirstReadout + FramedReadout(" DIFF:100ms --> 600 rpm --> 0.79 m/s ") +
                     kExiting,
                 ""}),
    [](const ::testing::TestParamInfo<Scenario>& param) { return param.param.name; });

// Without a script the null source has nothing to give: the program waits for good, asleep.
TEST(ProgramWithoutAScript, SleepsAfterItsPrompt) {
  ::Program program(TACHOMETER_NULL, {.environment = {"TACHOMETER_SCRIPT"}});
  ASSERT_TRUE(program.WaitForOut(kPrompt, kProgramLimit)) << program.err();
  for (int tries = 0; CostSoFar(program.pid()).state != 'S' && tries < 100; ++tries)
    std::this_thread::sleep_for(milliseconds(10));
  const Cost before = CostSoFar(program.pid());
  std::this_thread::sleep_for(milliseconds(1000));
  const Cost after = CostSoFar(program.pid());
  EXPECT_EQ(after.state, 'S') << "the program is not asleep in its wait, or has ended";
  EXPECT_EQ(after.cpuTicks, before.cpuTicks);
  EXPECT_EQ(after.switches, before.switches);
  EXPECT_FALSE(program.WaitForOut(kExiting, milliseconds(100)));
  EXPECT_EQ(program.out(), kPrompt);
  EXPECT_EQ(program.err(), "");
}

// The program started by a shell `command`, in which "$0" is the program: so that the shell
// arranges its standard streams and limits.
ProgramRun PlayInShell(const std::string& script, const std::string& command) {
  TempFile file(script);
  return RunProgram("/bin/sh", {.arguments = {"-c", command, TACHOMETER_NULL},
                                .environment = {"TACHOMETER_SCRIPT=" + file.path()}});
}

std::string ThreeReadouts() {
  return At(100, "wheel*24") + At(200, "move") + At(700, "wheel*24") + At(800, "move") +
         At(1300, "wheel*24") + At(1400, "move") + At(1500, kChord);
}

// Readouts that cannot be written are lost, so the program says why, once, and ends.
TEST(ProgramOutput, ANoSpaceLeftForThePromptEndsItAtOnce) {
  const ProgramRun run = PlayInShell(ThreeReadouts(), "exec \"$0\" >/dev/full");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tachometer: cannot write to standard output: No space left on device\n");
}

TEST(ProgramOutput, AReadoutThatCannotBeWrittenEndsIt) {
  // A file may grow to one block of 512 bytes: the prompt and two readouts fit, the third
  // does not. The signal that would end the program at once is ignored, as it is by shells
  // that run a pipeline's writer into a full disk.
  TempFile output("");
  const ProgramRun run =
      PlayInShell(ThreeReadouts(), "trap '' XFSZ; ulimit -f 1; exec \"$0\" >" + output.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tachometer: cannot write to standard output: File too large\n");
}

// A reader of the readouts that has gone ends the program as it ends any filter, by SIGPIPE,
// which the shell reports as 141 (the log's reader going is a failed write instead). The
// reader is gone before the prompt is written. Bash, for PIPESTATUS.
TEST(ProgramOutput, AReaderThatHasGoneEndsItAsItEndsAnyFilter) {
  TempFile script(ThreeReadouts());
  const ProgramRun run = RunProgram(
      "/bin/bash", {.arguments = {"-c", "{ sleep 0.5; exec \"$0\"; } | true; exit ${PIPESTATUS[0]}",
                                  TACHOMETER_NULL},
                    .environment = {"TACHOMETER_SCRIPT=" + script.path()}});
  EXPECT_EQ(run.exitCode, 128 + SIGPIPE);
  EXPECT_EQ(run.err, "");
}

// Started with standard output closed, the program still has somewhere to write: nothing it
// opens later takes the place of standard output.
TEST(ProgramOutput, ClosedStandardStreamsGetTheNullDevice) {
  const ProgramRun run = PlayInShell(ThreeReadouts(), "exec \"$0\" >&- 2>&-");
  EXPECT_EQ(run.exitCode, 0);
}

// The system call a program is asleep in, by its number; -1 when it is not asleep in one.
long AsleepIn(pid_t pid) {
  if (CostSoFar(pid).state != 'S') return -1;
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return call >> number ? number : -1;
}

bool Ended(pid_t pid) { return CostSoFar(pid).state == 'Z'; }

bool AsleepInAWriteOrEnded(pid_t pid) { return Ended(pid) || AsleepIn(pid) == SYS_write; }

// A pipe handed over non-blocking and full when the program starts: every write waits for the
// reader, as on any other pipe, and nothing is lost.
// The pipe is read only once the program has met it full: asleep in a write, or ended.
TEST(ProgramOutput, ANonBlockingPipeThatIsFullIsWaitedFor) {
  if (!std::ifstream("/proc/self/syscall")) GTEST_SKIP() << "/proc/PID/syscall cannot be read";
  TempFile script(ThreeReadouts());
  ::Program program(TACHOMETER_NULL, {.environment = {"TACHOMETER_SCRIPT=" + script.path()},
                                      .fullOutputPipe = true,
                                      .nonBlockingOutput = true});
  const auto deadline = std::chrono::steady_clock::now() + kProgramLimit;
  while (!AsleepInAWriteOrEnded(program.pid())) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
        << "the program neither wrote to the full pipe nor ended";
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(program.WaitForExit(kProgramLimit), 0);
  EXPECT_EQ(program.err(), "");
  EXPECT_EQ(ShownReadouts(program.out()).size(), 3u) << program.out();
  EXPECT_TRUE(program.out().starts_with(kPrompt + kFirstReadout)) << program.out();
  EXPECT_TRUE(program.out().ends_with(kExiting)) << program.out();
}

// The terminal's own title is pushed under ours and popped at exit; each readout replaces
// the frame before it, three rows up, and nothing above it is cleared.
TEST(ProgramOnATerminal, TitlesTheTerminalAndReplacesEachFrameInPlace) {
  TempFile script(At(100, "wheel*24") + At(200, "move") + At(700, "wheel*24") + At(800, "move") +
                  At(900, kChord));
  const ProgramRun run = RunProgram(
      TACHOMETER_NULL, {.environment = {"TACHOMETER_SCRIPT=" + script.path()}, .onTerminal = true});
  EXPECT_EQ(run.exitCode, 0);
  // A terminal turns each line end into a carriage return and a line feed.
  std::string first = kFirstReadout;
  std::string second = FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s ");
  for (std::string* readout : {&first, &second})
    for (std::size_t at = 0; (at = readout->find('\n', at)) != std::string::npos; at += 2)
      readout->replace(at, 1, "\r\n");
  EXPECT_EQ(run.out, kPushTitle + "\x1b]0;Vantrel - Quillomar\x07" +
                         std::string("Press both left and right mouse buttons to exit...\r\n") +
                         first + "\x1b[3A\x1b[J" + second + "Exiting...\r\n" + kPopTitle);
}

// ---- Options.

// The wheel named at run time: a turn of --steps notches, the rim of --diameter millimetres.
class ProgramWithAWheelOption : public ::testing::TestWithParam<Scenario> {};

TEST_P(ProgramWithAWheelOption, CountsItsNotchesAndItsRim) {
  const Scenario& s = GetParam();
  ExpectScenario(s, s.name.starts_with("Built") ? TACHOMETER_NULL_18X25MM : TACHOMETER_NULL);
}

const std::vector<std::string> k12x50 = {"--steps", "12", "--diameter", "50"};

// Two turns of `notches` each, `ms` apart, each followed by a movement.
std::string TwoTurns(int notches, int ms) {
  const std::string turn = "wheel*" + std::to_string(notches);
  return At(100, turn) + At(150, "move") + At(100 + ms, turn) + At(150 + ms, "move") +
         At(200 + ms, kChord);
}

// The output of a run of two turns: the first only starts the clock.
std::string TwoReadouts(const std::string& second) {
  return kPrompt + kFirstReadout + FramedReadout(second) + kExiting;
}

// Rim speeds: 1000 / DIFF turns per second × π × the diameter.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ProgramWithAWheelOption,
    ::testing::Values(
        Scenario{"ElevenNotchesShowNothing",
                 At(100, "wheel*11") + At(200, "move") + At(300, kChord), 0, kPrompt + kExiting, "",
                 k12x50},
        Scenario{"TwelveNotchesMakeATurn", At(100, "wheel*12") + At(200, "move") + At(300, kChord),
                 0, kPrompt + kFirstReadout + kExiting, "", k12x50},
        Scenario{"TurnOf600ms", TwoTurns(12, 600), 0,  // 0.2618 m/s
                 TwoReadouts(" DIFF:600ms --> 100 rpm --> 0.26 m/s "), "", k12x50},
        Scenario{"TurnOf100ms", TwoTurns(12, 100), 0,  // 1.5708 m/s
                 TwoReadouts(" DIFF:100ms --> 600 rpm --> 1.57 m/s "), "", k12x50},
        Scenario{"NotchesBeyondATurnOfTwelveCountTowardsTheNext",
                 At(100, "wheel*15") + At(200, "move") + At(300, "wheel*9") + At(400, "move") +
                     At(500, kChord),
                 0, TwoReadouts(" DIFF:200ms --> 300 rpm --> 0.79 m/s "), "", k12x50},
        Scenario{"StepsAloneKeepTheBuildsDiameter",
                 TwoTurns(12, 600),
                 0,  // 0.1204 m/s
                 TwoReadouts(" DIFF:600ms --> 100 rpm --> 0.12 m/s "),
                 "",
                 {"--steps=12"}},
        Scenario{"DiameterAloneKeepsTheBuildsNotches",
                 At(100, "wheel*12") + At(700, "wheel*12") + At(800, "move") + At(900, "wheel*12") +
                     At(1500, "wheel*12") + At(1600, "move") + At(1700, kChord),
                 0,
                 TwoReadouts(" DIFF:800ms --> 75 rpm --> 0.20 m/s "),
                 "",
                 {"--diameter", "50"}},
        // The build's wheel is only the default.
        Scenario{"BuiltFor18x25mmRunsA24x23mmWheel",
                 At(100, "wheel*18") + At(200, "move") + At(300, "wheel*6") + At(400, "move") +
                     At(900, "wheel*24") + At(1000, "move") + At(1100, kChord),
                 0,
                 TwoReadouts(" DIFF:600ms --> 100 rpm --> 0.12 m/s "),
                 "",
                 {"--steps", "24", "--diameter", "23"}}),
    [](const ::testing::TestParamInfo<Scenario>& param) { return param.param.name; });

std::string Usage(const std::string& line) {
  return "tachometer: " + line +
         "\nUsage: tachometer [--steps N] [--diameter MM] [--log FILE] (tachometer --help tells "
         "more)\n";
}

// Answered or refused before anything is touched: no title on a terminal, no event, no hook
// (the script would make either fail with a message of its own).
struct Answered {
  std::string name;
  std::vector<std::string> arguments;
  int exitCode;
  std::string out;  // "" for none; the start of it when it ends in "..."
  std::string err;
};

void PrintTo(const Answered& a, std::ostream* os) { *os << a.name; }

class ProgramAnswering : public ::testing::TestWithParam<Answered> {};

// On a terminal the two streams arrive together, each line ending in CR LF.
std::string OnTerminal(std::string text) {
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
    text.replace(at, 1, "\r\n");
  return text;
}

TEST_P(ProgramAnswering, TouchesNothing) {
  const Answered& a = GetParam();
  TempFile script("fail-event 8\n");
  const ProgramOptions options{.arguments = a.arguments,
                               .environment = {"TACHOMETER_SCRIPT=" + script.path()}};
  const ProgramRun run = RunProgram(TACHOMETER_NULL, options);
  EXPECT_EQ(run.exitCode, a.exitCode);
  EXPECT_EQ(run.err, a.err);
  const bool prefix = a.out.ends_with("...");
  if (prefix) {
    EXPECT_TRUE(run.out.starts_with(a.out.substr(0, a.out.size() - 3))) << run.out;
  } else {
    EXPECT_EQ(run.out, a.out);
  }
  ProgramOptions onTerminal = options;
  onTerminal.onTerminal = true;
  const ProgramRun terminal = RunProgram(TACHOMETER_NULL, onTerminal);
  EXPECT_EQ(terminal.exitCode, a.exitCode);
  if (!prefix) {
    EXPECT_EQ(terminal.out, OnTerminal(a.err + a.out));
  }
  EXPECT_EQ(terminal.out.find('\x1b'), std::string::npos) << "no title, no clearing";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ProgramAnswering,
    ::testing::Values(
        Answered{"Help",
                 {"--help"},
                 0,
                 "Usage: tachometer [--steps N] [--diameter MM] [--log FILE]\n...",
                 ""},
        Answered{"HelpAfterOptions",
                 {"--steps", "12", "--log", "x.csv", "-h"},
                 0,
                 "Usage: tachometer [--steps N]...",
                 ""},
        Answered{"Version",
                 {"--version"},
                 0,
                 "tachometer " TACHOMETER_VERSION
                 "\nBuilt for a wheel of 24 notches per turn, 23 mm across.\n",
                 ""},
        Answered{"StepsOutOfRange",
                 {"--steps", "1001"},
                 2,
                 "",
                 Usage("--steps is \"1001\": it must be a whole number of notches from 1 to 1000")},
        Answered{"DiameterWithAComma",
                 {"--diameter", "2,5"},
                 2,
                 "",
                 Usage("--diameter is \"2,5\": it must be a number of millimetres above 0 and at "
                       "most 1000, such as 23 or 23.5")},
        Answered{"MissingValue",
                 {"--log"},
                 2,
                 "",
                 Usage("--log needs a value: a file name, or - for standard output")},
        Answered{"UnknownOption", {"--speed"}, 2, "", Usage("unknown option \"--speed\"")},
        Answered{"WrongArgumentBeforeHelp",
                 {"--steps", "0", "--help"},
                 2,
                 "",
                 Usage("--steps is \"0\": it must be a whole number of notches from 1 to 1000")}),
    [](const ::testing::TestParamInfo<Answered>& param) { return param.param.name; });

// Runs the program with its standard output sent to `file` by a shell.
ProgramRun PlayWithOutputTo(const std::string& file, const std::string& script,
                            const std::vector<std::string>& arguments) {
  TempFile scriptFile(script);
  std::vector<std::string> shellArguments = {"-c", "exec \"$0\" \"$@\" >" + file, TACHOMETER_NULL};
  shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
  return RunProgram("/bin/sh", {.arguments = shellArguments,
                                .environment = {"TACHOMETER_SCRIPT=" + scriptFile.path()}});
}

TEST(ProgramAnswering, HelpThatCannotBeWrittenFails) {
  const ProgramRun run = PlayWithOutputTo("/dev/full", "", {"--help"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tachometer: cannot write to standard output: No space left on device\n");
}

// ---- The log.

const std::string kTwoTurns =
    At(100, "wheel*24") + At(200, "move") + At(700, "wheel*24") + At(800, "move") + At(900, kChord);
const std::string kTwoReadouts =
    kFirstReadout + FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s ");

// The figures of each line, having checked that each time is when its turn ended: on the
// null source's virtual clock, at once, so while the program ran.
std::vector<std::string> LoggedFigures(const std::string& log, std::int64_t before,
                                       std::int64_t after) {
  std::string wrong;
  const std::vector<LogEntry> entries = ReadLog(log, &wrong);
  EXPECT_EQ(wrong, "") << log;
  std::vector<std::string> figures;
  for (const LogEntry& entry : entries) {
    EXPECT_GE(entry.unixMilliseconds, before) << log;
    EXPECT_LE(entry.unixMilliseconds, after) << log;
    figures.push_back(entry.figures);
  }
  return figures;
}

const std::vector<std::string> kTwoLogged = {"0,0,0.000", "600,100,0.120"};

TEST(ProgramWithALog, NewFileGetsTheHeaderAndALinePerReadout) {
  NewFile log;
  const std::int64_t before = WallClockNow();
  const ProgramRun run = Play(kTwoTurns, TACHOMETER_NULL, {"--log", log.path()});
  const std::int64_t after = WallClockNow();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kPrompt + kTwoReadouts + kExiting) << "the display is unchanged";
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(LoggedFigures(Contents(log.path()), before, after), kTwoLogged);
}

TEST(ProgramWithALog, ExistingLogIsAppendedToWithItsHeaderOnce) {
  const std::string earlier = kLogHeader + "2026-12-15T10:42:07.123+01:00,600,100,0.120\n";
  TempFile log(earlier);
  const ProgramRun first = Play(kTwoTurns, TACHOMETER_NULL, {"--log", log.path()});
  const ProgramRun second = Play(kTwoTurns, TACHOMETER_NULL, {"--log=" + log.path()});
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(second.exitCode, 0);
  const std::string text = Contents(log.path());
  ASSERT_TRUE(text.starts_with(earlier)) << text;
  std::string wrong;
  const std::vector<LogEntry> entries = ReadLog(text, &wrong);
  EXPECT_EQ(wrong, "") << text;
  ASSERT_EQ(entries.size(), 5u) << text;
  for (std::size_t i = 2; i < entries.size(); ++i)
    EXPECT_LE(entries[i - 1].unixMilliseconds, entries[i].unixMilliseconds) << text;
}

TEST(ProgramWithALog, EmptyFileGetsTheHeader) {
  TempFile log("");
  const ProgramRun run = Play(kTwoTurns, TACHOMETER_NULL, {"--log", log.path()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Contents(log.path()).starts_with(kLogHeader + "2")) << Contents(log.path());
}

// The turn is logged as it is shown, when it ends, not at whatever comes a minute later.
TEST(ProgramWithALog, LineComesWhenTheTurnEnds) {
  NewFile log;
  const std::int64_t before = WallClockNow();
  const ProgramRun run =
      Play(At(100, "wheel*24") + At(60100, kChord), TACHOMETER_NULL, {"--log", log.path()});
  const std::int64_t after = WallClockNow();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(LoggedFigures(Contents(log.path()), before, after),
            std::vector<std::string>{"0,0,0.000"});
}

// A flood read in batches: each wake-up brings 72 notches made 1 ms apart, three turns of
// 24 ms. Every turn gets its own line with its own time, though only the latest of each
// wake-up is shown.
TEST(ProgramWithALog, FloodGetsALinePerTurnThoughEachWakeUpShowsOne) {
  constexpr int kWakeUps = 50;
  std::string script;
  for (int batch = 1; batch <= kWakeUps; ++batch) script += At(99 + 72 * batch, "wheel*72 every=1");
  script += At(99 + 72 * kWakeUps + 1000, kChord);
  NewFile log;
  const std::int64_t before = WallClockNow();
  const ProgramRun run = Play(script, TACHOMETER_NULL, {"--log", log.path(), "--summary"});
  const std::int64_t after = WallClockNow();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ShownDiffs(run.out).size(), std::size_t{kWakeUps});
  // π × 0.023 m in 24 ms: 3.011 m/s; 149 turns in 3.576 s.
  EXPECT_TRUE(
      run.out.ends_with("149 turns in 3.58 s: 2500.0 / 2500.0 / 2500.0 rpm (min / mean / "
                        "max), 3.01 m/s mean\n"))
      << run.out;
  std::vector<std::string> expected(3 * kWakeUps, "24,2500,3.011");
  expected[0] = "0,0,0.000";
  // A batch's first two turns ended up to 48 ms before the program woke for them.
  EXPECT_EQ(LoggedFigures(Contents(log.path()), before - 48, after), expected);
  // Each line is dated when its turn ended, not when the program woke; each is dated from
  // the wall clock as it is written, so the real time between two writes may add to it.
  std::string wrong;
  const std::vector<LogEntry> entries = ReadLog(Contents(log.path()), &wrong);
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < entries.size(); i += 3) {
    for (std::size_t j = i + 1; j < i + 3; ++j)
      EXPECT_NEAR(double(entries[j].unixMilliseconds - entries[j - 1].unixMilliseconds), 24, 5)
          << j;
  }
}

TEST(ProgramWithALog, DashPutsCleanCsvOnStandardOutputAndTheReadoutsOnError) {
  const std::int64_t before = WallClockNow();
  const ProgramRun run = Play(kTwoTurns, TACHOMETER_NULL, {"--log", "-"});
  const std::int64_t after = WallClockNow();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(LoggedFigures(run.out, before, after), kTwoLogged);
  EXPECT_EQ(run.err, kPrompt + kTwoReadouts + kExiting);
}

// The log's lines come between the frames on the terminal, so each frame is drawn below
// the last line instead of over it.
TEST(ProgramWithALog, DashOnATerminalDrawsTheReadoutsBelowTheLogLines) {
  TempFile script(kTwoTurns);
  const ProgramRun run =
      RunProgram(TACHOMETER_NULL, {.arguments = {"--log", "-", "--steps", "24"},
                                   .environment = {"TACHOMETER_SCRIPT=" + script.path()},
                                   .onTerminal = true});
  EXPECT_EQ(run.exitCode, 0);
  // The log is opened, and its header written, before the console is touched.
  EXPECT_TRUE(
      run.out.starts_with(OnTerminal(kLogHeader) + kPushTitle + "\x1b]0;Vantrel - Quillomar\x07"))
      << run.out;
  EXPECT_NE(run.out.find(OnTerminal(kPrompt + kFirstReadout)), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\x1b[3A"), std::string::npos) << run.out;
  EXPECT_EQ(ShownReadouts(run.out).size(), 2u) << run.out;
}

// ---- Some standard streams on the terminal, the others redirected, as a shell does it.

// A shell command run on a terminal of its own, "$0" being the program and "$1" a file that
// exists, empty, when it starts.
struct Redirection {
  std::string name;
  std::string shell;
  int exitCode;
  bool titled;           // the terminal gets the program's title
  bool replacedInPlace;  // the second frame replaces the first on the terminal
  std::size_t readoutsOnTerminal;
  std::string file;  // what the file holds at the end; kLogged: the log of the two turns
};

void PrintTo(const Redirection& r, std::ostream* os) { *os << r.name; }

const std::string kLogged = "the log of the two turns";

class ProgramPartlyOnATerminal : public ::testing::TestWithParam<Redirection> {};

// The title and the redrawing follow the stream they are written to: the terminal's own
// sequences never reach a pipe or a file, and a stream that is the terminal gets them
// whatever the others are.
TEST_P(ProgramPartlyOnATerminal, SendsTheTerminalsSequencesOnlyToTheTerminal) {
  const Redirection& r = GetParam();
  TempFile script(kTwoTurns);
  TempFile file("");
  const std::int64_t before = WallClockNow();
  const ProgramRun run =
      RunProgram("/bin/sh", {.arguments = {"-c", r.shell, TACHOMETER_NULL, file.path()},
                             .environment = {"TACHOMETER_SCRIPT=" + script.path()},
                             .onTerminal = true});
  const std::int64_t after = WallClockNow();
  EXPECT_EQ(run.exitCode, r.exitCode) << run.out;
  const std::string title = kPushTitle + "\x1b]0;Vantrel - Quillomar\x07";
  EXPECT_EQ(run.out.find(title) != std::string::npos, r.titled) << run.out;
  if (!r.titled) {
    EXPECT_EQ(run.out.find("\x1b]"), std::string::npos) << run.out;
  }
  EXPECT_EQ(run.out.find("\x1b[3A\x1b[J") != std::string::npos, r.replacedInPlace) << run.out;
  EXPECT_EQ(ShownReadouts(run.out).size(), r.readoutsOnTerminal) << run.out;
  const std::string written = Contents(file.path());
  if (r.file == kLogged) {
    EXPECT_EQ(LoggedFigures(written, before, after), kTwoLogged);
  } else {
    EXPECT_EQ(written, r.file);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shell, ProgramPartlyOnATerminal,
    ::testing::Values(
        // Standard input alone is the terminal: a pipe or a file gets the plain transcript.
        Redirection{"PipedToTee", "\"$0\" | tee \"$1\"", 0, false, false, 2,
                    kPrompt + kTwoReadouts + kExiting},
        Redirection{"OutputToAFile", "exec \"$0\" >\"$1\"", 0, false, false, 0,
                    kPrompt + kTwoReadouts + kExiting},
        // Standard output is the terminal, standard input is not.
        Redirection{"InputFromNowhere", "exec \"$0\" </dev/null", 0, true, true, 2, ""},
        // The readouts go to standard error, the terminal, and replace each other there.
        Redirection{"LogToAFile", "exec \"$0\" --log - >\"$1\"", 0, false, true, 2, kLogged},
        // Without standard error the log must not take its place: the failure to write the
        // prompt has nowhere to go, and the log keeps only its header.
        Redirection{"ErrorClosed", "exec \"$0\" --log \"$1\" 2>&- >/dev/full", 1, false, false, 0,
                    kLogHeader},
        Redirection{"ErrorClosedWithALog", "exec \"$0\" --log \"$1\" 2>&-", 0, true, true, 2,
                    kLogged}),
    [](const ::testing::TestParamInfo<Redirection>& param) { return param.param.name; });

// A terminal that calls itself dumb, or names no kind at all, may not take the sequences that
// title it and redraw a frame: it gets what a pipe gets, one framed readout after another.
class ProgramOnATerminalOfNoKnownKind : public ::testing::TestWithParam<std::string> {};

TEST_P(ProgramOnATerminalOfNoKnownKind, GetsWhatAPipeGets) {
  TempFile script(kTwoTurns);
  const ProgramRun run = RunProgram(
      TACHOMETER_NULL,
      {.environment = {"TACHOMETER_SCRIPT=" + script.path(), GetParam()}, .onTerminal = true});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, OnTerminal(kPrompt + kTwoReadouts + kExiting));
}

INSTANTIATE_TEST_SUITE_P(Term, ProgramOnATerminalOfNoKnownKind,
                         ::testing::Values("TERM=dumb", "TERM"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return param.param == "TERM" ? "Unset" : "Dumb";
                         });

// A run that ends before its prompt never began: a log it created would hold only the
// header, and goes; a file that was there before stays as it was.
struct Unstarted {
  std::string name;
  std::string script;
  std::string shell;                  // how the program is started, "$0" being the program
  std::optional<std::string> before;  // the file's contents before the run, if there was one
};

void PrintTo(const Unstarted& u, std::ostream* os) { *os << u.name; }

// No mouse: the hook cannot be installed, as when no device can be read.
const std::string kNoMouse = "fail-hook 1167\n";

class ProgramThatNeverStarts : public ::testing::TestWithParam<Unstarted> {};

TEST_P(ProgramThatNeverStarts, RemovesOnlyALogItCreated) {
  const Unstarted& u = GetParam();
  NewFile log;
  if (u.before) std::ofstream(log.path(), std::ios::binary) << *u.before;
  const ProgramRun run = PlayInShell(u.script, u.shell + " --log " + log.path());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  if (u.before)
    EXPECT_EQ(Contents(log.path()), u.before->empty() ? std::string(kLogHeader) : *u.before);
  else
    EXPECT_FALSE(std::filesystem::exists(log.path())) << Contents(log.path());
}

INSTANTIATE_TEST_SUITE_P(
    Log, ProgramThatNeverStarts,
    ::testing::Values(Unstarted{"NoMouseNewLog", kNoMouse, "exec \"$0\"", std::nullopt},
                      Unstarted{"NoRoomForThePrompt", "100 move\n", "exec \"$0\" >/dev/full",
                                std::nullopt},
                      Unstarted{"NoMouseExistingLog", kNoMouse, "exec \"$0\"",
                                std::string(kLogHeader) + "earlier run\n"},
                      Unstarted{"NoMouseEmptyFile", kNoMouse, "exec \"$0\"", std::string()}),
    [](const ::testing::TestParamInfo<Unstarted>& param) { return param.param.name; });

struct Unopenable {
  std::string name;
  std::string path;
  std::string reason;
  std::string shown = "";  // the path as the message shows it, when that differs
};

void PrintTo(const Unopenable& u, std::ostream* os) { *os << u.name; }

class ProgramWithAnUnopenableLog : public ::testing::TestWithParam<Unopenable> {};

// Said before anything is touched: the script's failing event would say more.
TEST_P(ProgramWithAnUnopenableLog, SaysWhyAndEndsWithTwo) {
  const Unopenable& u = GetParam();
  TempFile script("fail-event 8\n");
  const ProgramOptions options{.arguments = {"--log", u.path},
                               .environment = {"TACHOMETER_SCRIPT=" + script.path()},
                               .onTerminal = true};
  const ProgramRun run = RunProgram(TACHOMETER_NULL, options);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "tachometer: cannot open the log " + (u.shown.empty() ? u.path : u.shown) +
                         ": " + u.reason + "\r\n")
      << "no title, nothing else";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ProgramWithAnUnopenableLog,
    ::testing::Values(Unopenable{"InAFolderThatIsNotThere", "/nonexistent-folder/run.csv",
                                 "No such file or directory"},
                      Unopenable{"AFolder", "/tmp", "Is a directory"},
                      // A name that would retitle the terminal is written out as escapes.
                      Unopenable{"ANameWithControlBytes", "/nonexistent-folder/\x1b]0;PWNED\a",
                                 "No such file or directory",
                                 "/nonexistent-folder/\\x1b]0;PWNED\\x07"}),
    [](const ::testing::TestParamInfo<Unopenable>& param) { return param.param.name; });

const std::string kLogFailure =
    ": No space left on device; the readouts go on, the log stops here\n";

TEST(ProgramWithALog, LogThatCannotBeWrittenIsReportedOnceAndMeasuringGoesOn) {
  const ProgramRun run = Play(kTwoTurns, TACHOMETER_NULL, {"--log", "/dev/full"});
  EXPECT_EQ(run.exitCode, 1) << "the log is incomplete";
  EXPECT_EQ(run.out, kPrompt + kTwoReadouts + kExiting);
  EXPECT_EQ(run.err, "tachometer: cannot write the log to /dev/full" + kLogFailure);
}

TEST(ProgramWithALog, DashOnAFullStandardOutputIsALogThatCannotBeWritten) {
  const ProgramRun run = PlayWithOutputTo("/dev/full", kTwoTurns, {"--log", "-"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tachometer: cannot write the log to standard output" + kLogFailure + kPrompt +
                         kTwoReadouts + kExiting);
}

// The calls `perf` counted, as it writes them in a file of comma-separated values.
double PerfCount(const std::string& counts, const std::string& event) {
  const std::size_t at = counts.find(",," + event + ",");
  if (at == std::string::npos) return -1;
  const std::size_t line = counts.rfind('\n', at);
  return std::stod(counts.substr(line == std::string::npos ? 0 : line + 1));
}

struct TerminalCalls {
  double writes = -1;
  double ioctls = -1;
};

// The writes and ioctls of the program on a terminal, playing `script`.
TerminalCalls CallsOnATerminal(const std::string& script) {
  TempFile file(script);
  TempFile counts("");
  const ProgramRun run = RunProgram(
      FindOnPath("perf"),
      {.arguments = {"stat", "-x,", "-o", counts.path(), "-e", "syscalls:sys_enter_write", "-e",
                     "syscalls:sys_enter_ioctl", "--", TACHOMETER_NULL},
       .environment = {"TACHOMETER_SCRIPT=" + file.path()},
       .onTerminal = true});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  std::ifstream in(counts.path());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {PerfCount(text, "syscalls:sys_enter_write"), PerfCount(text, "syscalls:sys_enter_ioctl")};
}

// Going back over the last frame and the three lines of the new one go out together, so a
// half-drawn frame is never on the screen; the terminal is asked its width once a readout,
// as the user may have resized it.
TEST(ProgramOnATerminal, DrawsEachReadoutInOneWrite) {
  if (const std::string missing = SyscallCounterMissing({"write", "ioctl"}); !missing.empty())
    GTEST_SKIP() << missing;
  const std::string oneTurn = At(100, "wheel*24") + At(200, "move");
  std::string fourTurns = oneTurn;
  for (int turn = 1; turn < 4; ++turn)
    fourTurns += At(100 + 200 * turn, "wheel*24") + At(200 + 200 * turn, "move");
  const TerminalCalls one = CallsOnATerminal(oneTurn + At(2000, kChord));
  const TerminalCalls four = CallsOnATerminal(fourTurns + At(2000, kChord));
  ASSERT_GE(one.writes, 1);
  EXPECT_EQ(four.writes - one.writes, 3) << "writes for three more readouts";
  EXPECT_EQ(four.ioctls - one.ioctls, 3) << "ioctls for three more readouts";
}

// ---- The terminal, after the program.

// How the program is made to end, on a terminal of its own.
struct WayOut {
  std::string name;
  std::string script;
  std::string shell;  // the program started by this shell command, or "" to start it as such
  // Sent in turn once the prompt is shown: the last ends it, those before it are ignored.
  std::vector<int> signals{};
  int exitCode = 0;  // when it exits by itself
};

void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

class ProgramEnding : public ::testing::TestWithParam<WayOut> {};

// What starts the program: itself, or `shell`, a shell command in which "$0" is the program,
// given the arguments itself.
std::string StartedBy(const std::string& shell, ProgramOptions& options) {
  if (shell.empty()) return TACHOMETER_NULL;
  options.arguments = {"-c", shell, TACHOMETER_NULL};
  return "/bin/sh";
}

// Sends `signal` to a program asleep in its wait, and returns once the program has taken it:
// asleep in that same wait again, or ended. A signal sent next then comes alone: two sent
// together may be taken at once, the handler of one interrupting the other's.
void SignalAndWaitUntilTaken(pid_t pid, int signal) {
  const auto deadline = std::chrono::steady_clock::now() + kProgramLimit;
  long wait = -1;
  while ((wait = AsleepIn(pid)) < 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program never waited";
    std::this_thread::sleep_for(milliseconds(10));
  }
  kill(pid, signal);
  while (!Ended(pid) && AsleepIn(pid) != wait) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program never waited again";
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// However it ends, the terminal gets its own title back, and a signal still ends it as the
// signal does (the shell reports 130 for Ctrl-C); one ignored when it started stays ignored.
TEST_P(ProgramEnding, GivesTheTerminalItsTitleBack) {
  const WayOut& w = GetParam();
  if (w.signals.size() > 1 && !std::ifstream("/proc/self/syscall"))
    GTEST_SKIP() << "/proc/PID/syscall cannot be read";
  TempFile script(w.script);
  // Without a script the program waits for the signal; a script would end it when it runs out.
  ProgramOptions options{.environment = {w.script.empty() ? "TACHOMETER_SCRIPT"
                                                          : "TACHOMETER_SCRIPT=" + script.path()},
                         .onTerminal = true};
  ::Program program(StartedBy(w.shell, options), options);
  if (!w.signals.empty()) {
    ASSERT_TRUE(program.WaitForOut("exit...", kProgramLimit)) << program.out();
    for (std::size_t i = 0; i + 1 < w.signals.size(); ++i)
      SignalAndWaitUntilTaken(program.pid(), w.signals[i]);
    kill(program.pid(), w.signals.back());
  }
  const ExitStatus status = program.WaitForExit(kProgramLimit);
  if (!w.signals.empty())
    EXPECT_NE(status.trouble.find("ended by signal " + std::to_string(w.signals.back()) + " "),
              std::string::npos)
        << status;
  else
    EXPECT_EQ(status, w.exitCode);
  const std::size_t pushed = program.out().find(kPushTitle);
  EXPECT_NE(pushed, std::string::npos) << program.out();
  EXPECT_TRUE(program.out().ends_with(kPopTitle)) << program.out();
  EXPECT_EQ(program.out().find(kPopTitle), program.out().size() - kPopTitle.size()) << "once";
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, ProgramEnding,
    ::testing::Values(
        WayOut{"Chord", At(100, "wheel*24") + At(200, "move") + At(300, kChord), "", {}, 0},
        WayOut{"Interrupt", "", "", {SIGINT}}, WayOut{"Terminate", "", "", {SIGTERM}},
        // As a background job is started: Ctrl-C is not for it, and stays ignored.
        WayOut{"InterruptIgnoredAtStart", "", "trap '' INT; exec \"$0\"", {SIGINT, SIGTERM}},
        // The prompt goes to standard error, which cannot take it.
        WayOut{"FailedWrite", At(100, "move"), "exec \"$0\" --log - 2>/dev/full", {}, 1}),
    [](const ::testing::TestParamInfo<WayOut>& param) { return param.param.name; });

// With --summary, ended from outside once two turns are shown: how it is started, the signals
// sent in turn, and the one it must end by.
struct Interruption {
  std::string name;
  std::string shell;  // the program started by this shell command, or "" to start it as such
  std::vector<int> signals;
  int endedBy;
};

void PrintTo(const Interruption& i, std::ostream* os) { *os << i.name; }

class ProgramInterruptedWithASummary : public ::testing::TestWithParam<Interruption> {};

// The summary follows the readouts, without "Exiting...", which belongs to the chord; then the
// signal ends the program as it would have without --summary (the shell reports 130 for
// Ctrl-C), the terminal's title given back once. An interrupt ignored at start stays ignored.
TEST_P(ProgramInterruptedWithASummary, WritesTheSummaryAndEndsByTheSignal) {
  const Interruption& i = GetParam();
  TempFile script(At(100, "wheel*24") + At(200, "move") + At(700, "wheel*24") + At(800, "move") +
                  At(900, "hold"));
  ProgramOptions options{.arguments = {"--summary"},
                         .environment = {"TACHOMETER_SCRIPT=" + script.path()},
                         .onTerminal = true};
  ::Program program(StartedBy(i.shell, options), options);
  const std::string shown = OnTerminal(FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s "));
  ASSERT_TRUE(program.WaitForOut(shown, kProgramLimit)) << program.out();
  for (const int signal : i.signals) kill(program.pid(), signal);
  const ExitStatus status = program.WaitForExit(kProgramLimit);
  EXPECT_NE(status.trouble.find("ended by signal " + std::to_string(i.endedBy) + " "),
            std::string::npos)
      << status;
  const std::string summary =
      OnTerminal("1 turn in 0.60 s: 100.0 / 100.0 / 100.0 rpm (min / mean / max), 0.12 m/s mean\n");
  EXPECT_TRUE(program.out().ends_with(shown + summary + kPopTitle)) << program.out();
  EXPECT_EQ(program.out().find(kPopTitle), program.out().size() - kPopTitle.size()) << "once";
}

INSTANTIATE_TEST_SUITE_P(Terminal, ProgramInterruptedWithASummary,
                         ::testing::Values(Interruption{"Interrupt", "", {SIGINT}, SIGINT},
                                           Interruption{"Terminate", "", {SIGTERM}, SIGTERM},
                                           // Caught, Ctrl-C would end it first.
                                           Interruption{"InterruptIgnoredAtStart",
                                                        "trap '' INT; exec \"$0\" --summary",
                                                        {SIGINT, SIGTERM},
                                                        SIGTERM}),
                         [](const ::testing::TestParamInfo<Interruption>& param) {
                           return param.param.name;
                         });

// What a terminal holds after a shell command ran on it: a pane of a private tmux server,
// `columns` wide and 24 rows high.
struct Screen {
  std::string all;      // the history and the screen, each wrapped line joined again
  std::string visible;  // the screen alone
};

// A private tmux server whose one pane, `columns` wide and 24 rows high, runs `command`,
// with the test's TERM whatever the environment the tests run in; ended with this object.
class TmuxPane {
 public:
  TmuxPane(int columns, const std::string& command) {
    char folder[] = "/tmp/tachometer-tmux-XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("cannot make a folder for tmux");
    folder_ = folder;
    const std::string settings = folder_ + "/settings";
    std::ofstream(settings) << "set-option -g default-shell /bin/sh\n"
                               "set-option -g history-limit 1000\n"
                               "set-option -g default-terminal xterm\n";
    Run({"-f", settings, "new-session", "-d", "-x", std::to_string(columns), "-y", "24", command});
  }
  ~TmuxPane() {
    Run({"kill-server"});
    std::filesystem::remove_all(folder_);
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // A tmux command on this server; what it wrote.
  std::string Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-S", folder_ + "/socket"});
    const ProgramRun run =
        RunProgram(FindOnPath("tmux"), {.arguments = arguments, .environment = {"TMUX"}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }
  Screen Shown() {
    return {Run({"capture-pane", "-p", "-J", "-S", "-"}), Run({"capture-pane", "-p"})};
  }
  // Waits until the history or the screen holds `text`; false when time runs out first.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kProgramLimit;
    while (Shown().all.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
  }

 private:
  std::string folder_;
};

Screen RunInTmux(int columns, const std::string& command) {
  // The pane has shown everything once it shows the line written after the command. The
  // shell stays until the server is killed: tmux may drop what a pane that ends has left.
  const std::string end = "end of the command";
  TmuxPane pane(columns, command + "; echo " + end + "; exec sleep 60");
  pane.WaitFor(end + "\n");
  return pane.Shown();
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
    ++count;
  return count;
}

// The frame of each readout of TwentyTurns after the first.
const std::string kTwoHundredMsFrame = FramedReadout(" DIFF:200ms --> 300 rpm --> 0.36 m/s ");

// Twenty readouts, 200 ms apart after the first, then the chord.
std::string TwentyTurns() {
  std::string script;
  for (int turn = 0; turn < 20; ++turn)
    script += At(100 + 200 * turn, "wheel*24") + At(200 + 200 * turn, "move");
  return script + At(5000, kChord);
}

std::string History() {
  std::string lines;
  for (int line = 1; line <= 40; ++line) lines += "history " + std::to_string(line) + "\n";
  return lines;
}

// The columns a frame takes: one for each character of its first line.
int ColumnsOf(const std::string& frame) {
  const std::string line = frame.substr(0, frame.find('\n'));
  return static_cast<int>(std::count_if(line.begin(), line.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

struct Width {
  std::string name;
  int columns;
};

void PrintTo(const Width& w, std::ostream* os) { *os << w.name; }

class ProgramOnATerminalOfWidth : public ::testing::TestWithParam<Width> {};

// The shell's history stays, the prompt stays on the screen, and one frame is left: each
// readout went back over the rows of the last one, a wrapped line being several rows. A line
// exactly as wide as the terminal takes one row: the terminal wraps only at the next character.
TEST_P(ProgramOnATerminalOfWidth, LeavesTheHistoryAndThePromptAndOneFrame) {
  if (FindOnPath("tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempFile script(TwentyTurns());
  const Screen screen = RunInTmux(
      GetParam().columns, "for i in $(seq 1 40); do echo history $i; done; TACHOMETER_SCRIPT=" +
                              script.path() + " " + TACHOMETER_NULL);
  EXPECT_TRUE(screen.all.starts_with(History() + kPrompt)) << screen.all;
  EXPECT_EQ(Occurrences(screen.all, "\u2554"), 1u) << screen.all;
  EXPECT_NE(screen.all.find(kPrompt + kTwoHundredMsFrame + kExiting), std::string::npos)
      << screen.all;
  EXPECT_NE(screen.visible.find("Press both"), std::string::npos) << screen.visible;
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ProgramOnATerminalOfWidth,
    ::testing::Values(Width{"80Columns", 80}, Width{"30Columns", 30},
                      Width{"AsWideAsTheFrame", ColumnsOf(kTwoHundredMsFrame)},
                      Width{"OneColumnNarrowerThanTheFrame", ColumnsOf(kTwoHundredMsFrame) - 1},
                      Width{"OneColumnWiderThanTheFrame", ColumnsOf(kTwoHundredMsFrame) + 1}),
    [](const ::testing::TestParamInfo<Width>& param) { return param.param.name; });

// A line written between two readouts stays: the next frame is drawn below it.
TEST(ProgramOnATerminal, DrawsBelowALineWrittenSinceTheLastFrame) {
  if (FindOnPath("tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempFile script(TwentyTurns());
  TempFile log("");
  // The log may grow to one block of 512 bytes (sh counts in those): it fails at the
  // eleventh readout.
  const Screen screen =
      RunInTmux(80, "trap '' XFSZ; ulimit -f 1; TACHOMETER_SCRIPT=" + script.path() + " " +
                        TACHOMETER_NULL + " --log " + log.path());
  const std::string failure = "tachometer: cannot write the log to " + log.path() +
                              ": File too large; the readouts go on, the log stops here\n";
  const std::size_t failed = screen.all.find(failure);
  ASSERT_NE(failed, std::string::npos) << screen.all;
  EXPECT_EQ(Occurrences(screen.all.substr(0, failed), "\u2554"), 1u) << screen.all;
  EXPECT_TRUE(screen.all.substr(failed + failure.size()).starts_with(kTwoHundredMsFrame + kExiting))
      << screen.all;
}

// ---- The speed's trend (--trend).

// The trend's lines a terminal received, in order: each ends in " rpm", as no frame does.
std::vector<std::string> TrendLines(const std::string& terminal) {
  std::vector<std::string> lines;
  std::istringstream in(terminal);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.ends_with(" rpm")) lines.push_back(line);
  }
  return lines;
}

// Each trend line is drawn with its readout, in the same write: the cursor goes back over
// the four rows of frame and trend, and the trend is replaced with the frame.
TEST(ProgramWithATrend, DrawsItBelowEachFrameAndReplacesItWithTheFrame) {
  TempFile script(kTwoTurns);
  const ProgramRun run =
      RunProgram(TACHOMETER_NULL, {.arguments = {"--trend"},
                                   .environment = {"TACHOMETER_SCRIPT=" + script.path()},
                                   .onTerminal = true});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kPushTitle + "\x1b]0;Vantrel - Quillomar\x07" +
                         OnTerminal(kPrompt + kFirstReadout + "0 \u2584 0 rpm\n") +
                         "\x1b[4A\x1b[J" +
                         OnTerminal(FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s ") +
                                    "0 \u2581\u2588 100 rpm\n" + kExiting) +
                         kPopTitle);
}

// The points as the readouts write their rpm: the object's, with its decimal; the wheel at
// rest as 0; each averaged readout.
struct TrendRun {
  std::string name;
  std::string script;
  std::vector<std::string> arguments;
  std::vector<std::string> lines;
};

void PrintTo(const TrendRun& t, std::ostream* os) { *os << t.name; }

class ProgramWithATrendOf : public ::testing::TestWithParam<TrendRun> {};

TEST_P(ProgramWithATrendOf, ShowsEachReadoutAsAPoint) {
  const TrendRun& t = GetParam();
  TempFile script(t.script);
  std::vector<std::string> arguments = t.arguments;
  arguments.push_back("--trend");
  const ProgramRun run =
      RunProgram(TACHOMETER_NULL, {.arguments = arguments,
                                   .environment = {"TACHOMETER_SCRIPT=" + script.path()},
                                   .onTerminal = true});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(TrendLines(run.out), t.lines) << run.out;
}

const std::string kTurnThenRest = At(100, "wheel*24") + At(700, "wheel*24") + At(5000, kChord);

INSTANTIATE_TEST_SUITE_P(
    Readouts, ProgramWithATrendOf,
    ::testing::Values(
        TrendRun{"Wheel", kTwoTurns, {}, {"0 \u2584 0 rpm", "0 \u2581\u2588 100 rpm"}},
        // A wheel of 23 mm at 100 rpm turns an object of 100 mm at 23 rpm.
        TrendRun{"Object",
                 kTwoTurns,
                 {"--object", "100"},
                 {"0 \u2584 0 rpm", "0 \u2581\u2588 23.0 rpm"}},
        TrendRun{"Rest",
                 kTurnThenRest,
                 {"--zero-after", "1.5"},
                 {"0 \u2584 0 rpm", "0 \u2581\u2588 100 rpm", "0 \u2581\u2588\u2581 100 rpm"}},
        // Turns of 300 ms ending at 400 and 700, shown together when their window closes.
        TrendRun{"Averaged",
                 At(100, "wheel*24") + At(400, "wheel*24") + At(700, "wheel*24") + At(5000, kChord),
                 {"--average", "1"},
                 {"0.0 \u2584 0.0 rpm", "0.0 \u2581\u2588 200.0 rpm"}}),
    [](const ::testing::TestParamInfo<TrendRun>& param) { return param.param.name; });

// Thirty readouts of a wheel speeding up: the clock starts at 100, then 29 turns of 290 ms
// down to 150 ms (400 rpm), 5 ms shorter each.
std::string SpeedingUp() {
  std::string script = At(100, "wheel*24") + At(150, "move");
  int tick = 100;
  for (int turnMs = 290; turnMs >= 150; turnMs -= 5) {
    tick += turnMs;
    script += At(tick, "wheel*24") + At(tick + 50, "move");
  }
  return script + At(tick + 500, kChord);
}

// The bars' heights, 0 to 7, of a trend line: each bar is U+2581 + its height in UTF-8.
std::vector<int> BarHeights(const std::string& line) {
  std::vector<int> heights;
  for (std::size_t at = 0; (at = line.find("\xE2\x96", at)) != std::string::npos; at += 3)
    heights.push_back(static_cast<unsigned char>(line[at + 2]) - 0x81);
  return heights;
}

// In tmux: the history stays, and one frame with one trend line is left, which rises from the
// first readout's zero to 400 rpm.
TEST(ProgramWithATrend, ShowsAWheelSpeedingUpAsARisingLineInPlace) {
  if (FindOnPath("tmux").empty()) GTEST_SKIP() << "tmux is not installed";
  TempFile script(SpeedingUp());
  const Screen screen = RunInTmux(
      80, "for i in $(seq 1 40); do echo history $i; done; TACHOMETER_SCRIPT=" + script.path() +
              " " + TACHOMETER_NULL + " --trend");
  EXPECT_TRUE(screen.all.starts_with(History() + kPrompt)) << screen.all;
  EXPECT_EQ(Occurrences(screen.all, "\u2554"), 1u) << screen.all;
  const std::vector<std::string> lines = TrendLines(screen.all);
  ASSERT_EQ(lines.size(), 1u) << screen.all;
  EXPECT_NE(screen.all.find(kPrompt + FramedReadout(" DIFF:150ms --> 400 rpm --> 0.48 m/s ") +
                            lines[0] + "\n" + kExiting),
            std::string::npos)
      << screen.all;
  EXPECT_TRUE(lines[0].starts_with("0 \u2581")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("\u2588 400 rpm")) << lines[0];
  const std::vector<int> heights = BarHeights(lines[0]);
  EXPECT_EQ(heights.size(), 30u) << lines[0];
  EXPECT_TRUE(std::is_sorted(heights.begin() + 1, heights.end())) << lines[0];
  EXPECT_GT(heights.back(), heights[1]) << lines[0];
}

// Off a terminal, or on one that takes no sequences, every readout is what it is without
// --trend, byte for byte: the log and the readouts are for programs there.
struct Untrended {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  bool onTerminal;
};

void PrintTo(const Untrended& u, std::ostream* os) { *os << u.name; }

class ProgramWithATrendNotOnATerminal : public ::testing::TestWithParam<Untrended> {};

TEST_P(ProgramWithATrendNotOnATerminal, WritesTheBytesOfARunWithout) {
  const Untrended& u = GetParam();
  TempFile script(kTurnThenRest);
  const auto run = [&](bool trend) {
    std::vector<std::string> arguments = u.arguments;
    if (trend) arguments.push_back("--trend");
    std::vector<std::string> environment = u.environment;
    environment.push_back("TACHOMETER_SCRIPT=" + script.path());
    return RunProgram(
        TACHOMETER_NULL,
        {.arguments = arguments, .environment = environment, .onTerminal = u.onTerminal});
  };
  const ProgramRun with = run(true);
  const ProgramRun without = run(false);
  EXPECT_EQ(with.exitCode, 0);
  EXPECT_NE((with.out + with.err).find("DIFF:>1500ms"), std::string::npos) << with.out;
  // The log's lines differ in their times alone.
  const std::regex loggedTime("^20[0-9T:.+-]*,", std::regex::multiline);
  EXPECT_EQ(std::regex_replace(with.out, loggedTime, "TIME,"),
            std::regex_replace(without.out, loggedTime, "TIME,"));
  EXPECT_EQ(with.err, without.err);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ProgramWithATrendNotOnATerminal,
    ::testing::Values(Untrended{"Pipe", {"--zero-after", "1.5"}, {}, false},
                      Untrended{"LogOnStandardOutput",
                                {"--zero-after", "1.5", "--log", "-", "--summary"},
                                {},
                                false},
                      Untrended{"DumbTerminal", {"--zero-after", "1.5"}, {"TERM=dumb"}, true}),
    [](const ::testing::TestParamInfo<Untrended>& param) { return param.param.name; });

// Ctrl-Z in an interactive bash, with job control, then the command that continues the
// program, and how many times the program's title goes on the terminal in all.
struct Suspension {
  std::string name;
  std::string resume;
  std::size_t titles;
};

void PrintTo(const Suspension& s, std::ostream* os) { *os << s.name; }

class ProgramSuspended : public ::testing::TestWithParam<Suspension> {};

// What the shell writes while the program is stopped stays: the next frame is drawn below it.
// The terminal's title is the shell's meanwhile, and the program's again only when it runs in
// the foreground; each title it puts on is taken off once.
TEST_P(ProgramSuspended, LeavesWhatTheShellWroteAndTheTitleToTheJobInFront) {
  const Suspension& s = GetParam();
  const std::string bash = FindOnPath("bash");
  if (FindOnPath("tmux").empty() || bash.empty()) GTEST_SKIP() << "needs tmux and bash";
  TempFile script(At(100, "wheel*24") + At(200, "move") + At(300, "hold") + At(700, "wheel*24") +
                  At(800, "move") + At(900, kChord));
  TempFile bytes("");
  TmuxPane pane(80, "exec env PS1='$ ' " + bash + " --norc --noprofile -i");
  pane.Run({"pipe-pane", "-o", "cat >>" + bytes.path()});
  pane.Run({"send-keys", "TACHOMETER_SCRIPT=" + script.path() + " " + TACHOMETER_NULL, "Enter"});
  ASSERT_TRUE(pane.WaitFor("0.00 m/s")) << pane.Shown().all;
  pane.Run({"send-keys", "C-z"});
  ASSERT_TRUE(pane.WaitFor("Stopped")) << pane.Shown().all;
  pane.Run({"send-keys", s.resume, "Enter"});
  ASSERT_TRUE(pane.WaitFor("$ " + s.resume + "\n")) << pane.Shown().all;
  // The program's own handlers may have ended the hold already; if not, this does.
  const std::string shell = pane.Run({"display-message", "-p", "#{pane_pid}"});
  std::ifstream children("/proc/" + shell.substr(0, shell.find('\n')) + "/task/" +
                         shell.substr(0, shell.find('\n')) + "/children");
  pid_t program = 0;
  if (children >> program) kill(program, SIGUSR1);
  ASSERT_TRUE(pane.WaitFor(kExiting)) << pane.Shown().all;
  const std::string screen = pane.Shown().all;
  const std::size_t stopped = screen.find("Stopped");
  const std::size_t resumed = screen.find("$ " + s.resume + "\n", stopped);
  EXPECT_NE(resumed, std::string::npos) << screen;
  EXPECT_NE(screen.find("DIFF:600ms", resumed), std::string::npos) << screen;
  std::string written;
  for (int i = 0;
       i < 250 && (written = Contents(bytes.path())).find("Exiting") == std::string::npos; ++i)
    std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(Occurrences(written, kPushTitle), s.titles) << written;
  EXPECT_EQ(Occurrences(written, kPopTitle), s.titles) << written;
  EXPECT_LT(written.find(kPopTitle), written.find("Stopped")) << written;
}

INSTANTIATE_TEST_SUITE_P(Shell, ProgramSuspended,
                         ::testing::Values(Suspension{"Foreground", "fg", 2},
                                           Suspension{"Background", "bg", 1}),
                         [](const ::testing::TestParamInfo<Suspension>& param) {
                           return param.param.name;
                         });

// ---- What the readouts show: --object, --unit, --summary.

// Turns of the 23 mm wheel whose true times are known; figures worked out by hand.
class ProgramWithReadoutOptions : public ::testing::TestWithParam<Scenario> {};

TEST_P(ProgramWithReadoutOptions, ShowsTheFiguresAskedFor) {
  ExpectScenario(GetParam(), TACHOMETER_NULL);
}

// Turns of 600, 300 and 0 (one report of two turns, the latest of them shown) and 500 ms. The
// 0 ms readout shows the figures of the 300 ms turn, the latest timed.
const std::string kTurnsWithOneOf0ms = At(100, "wheel*24") + At(150, "move") + At(700, "wheel*24") +
                                       At(750, "move") + At(1000, "wheel delta=5760") +
                                       At(1050, "move") + At(1500, "wheel*24") + At(1550, "move") +
                                       At(1600, kChord);
const std::string kReadoutsWithOneOf0ms = kFirstReadout +
                                          FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s ") +
                                          FramedReadout(" DIFF:0ms --> 200 rpm --> 0.24 m/s ") +
                                          FramedReadout(" DIFF:500ms --> 120 rpm --> 0.14 m/s ");
// 4 turns in 1.4 s: 171.4 rpm and 4 × π × 0.023 m / 1.4 s = 0.206 m/s; the 0 ms turn is
// neither the least nor the greatest.
const std::string kSummaryWithOneOf0ms =
    "4 turns in 1.40 s: 100.0 / 171.4 / 200.0 rpm (min / mean / max), 0.21 m/s mean\n";

INSTANTIATE_TEST_SUITE_P(
    Scripts, ProgramWithReadoutOptions,
    ::testing::Values(
        // A wheel turn of 23 ms on a chuck 100 mm across: the chuck's turn takes
        // 23 × 100 / 23 = 100 ms, 60000 × 23 / (23 × 100) = 600 rpm; its rim runs at
        // π × 0.1 m × 10 / s = 188.50 m/min.
        Scenario{"LatheChuckInMetresPerMinute",
                 At(100, "wheel*24") + At(110, "move") + At(123, "wheel*24") + At(130, "move") +
                     At(200, kChord),
                 0,
                 kPrompt + FramedReadout(" DIFF:0ms --> 0 rpm --> 0.00 m/min ") +
                     FramedReadout(" DIFF:100ms --> 600 rpm --> 188.50 m/min ") + kExiting,
                 "",
                 {"--object", "100", "--unit", "m/min"}},
        // 700 ms of the wheel on an object of 1000 mm: 30434.8 ms, 1.971 rpm (2.0); the rim's
        // 0.10322 m/s is 20.32 ft/min.
        Scenario{"LargeObjectInFeetPerMinute",
                 At(100, "wheel*24") + At(150, "move") + At(800, "wheel*24") + At(850, "move") +
                     At(900, kChord),
                 0,
                 kPrompt + FramedReadout(" DIFF:0ms --> 0 rpm --> 0.00 ft/min ") +
                     FramedReadout(" DIFF:30435ms --> 2.0 rpm --> 20.32 ft/min ") + kExiting,
                 "",
                 {"--object=1000", "--unit=ft/min"}},
        Scenario{"SummaryAfterExiting",
                 kTurnsWithOneOf0ms,
                 0,
                 kPrompt + kReadoutsWithOneOf0ms + kExiting + kSummaryWithOneOf0ms,
                 "",
                 {"--summary"}},
        Scenario{"SummaryOfNoTurn",
                 At(100, "wheel*24") + At(150, "move") + At(200, kChord),
                 0,
                 kPrompt + kFirstReadout + kExiting + "no turn timed\n",
                 "",
                 {"--summary"}},
        // The object's turns: 3 × 23 / 100 of the wheel's in 69 ms, 600 / 552 / 657 rpm.
        Scenario{"SummaryOfTheObjectInItsUnit",
                 At(100, "wheel*24") + At(110, "move") + At(123, "wheel*24") + At(130, "move") +
                     At(148, "wheel*24") + At(150, "move") + At(169, "wheel*24") + At(170, "move") +
                     At(200, kChord),
                 0,
                 kPrompt + FramedReadout(" DIFF:0ms --> 0 rpm --> 0.00 m/min ") +
                     FramedReadout(" DIFF:100ms --> 600 rpm --> 188.50 m/min ") +
                     FramedReadout(" DIFF:109ms --> 552 rpm --> 173.42 m/min ") +
                     FramedReadout(" DIFF:91ms --> 657 rpm --> 206.45 m/min ") + kExiting +
                     "0.69 turns in 0.07 s: 552.0 / 600.0 / 657.1 rpm (min / mean / max), "
                     "188.50 m/min mean\n",
                 "",
                 {"--summary", "--object", "100", "--unit", "m/min"}},
        // Ended by a log that could not be written: exit code 1, and the summary still comes.
        Scenario{"SummaryAfterALogThatFailed",
                 kTurnsWithOneOf0ms,
                 1,
                 kPrompt + kReadoutsWithOneOf0ms + kExiting + kSummaryWithOneOf0ms,
                 "tachometer: cannot write the log to /dev/full: No space left on device; the "
                 "readouts go on, the log stops here\n",
                 {"--summary", "--log", "/dev/full"}}),
    [](const ::testing::TestParamInfo<Scenario>& param) { return param.param.name; });

// Standard output holds the log: the summary goes with the readouts to standard error.
TEST(ProgramWithASummary, GoesToStandardErrorWhenTheLogHoldsStandardOutput) {
  const ProgramRun run = Play(kTurnsWithOneOf0ms, TACHOMETER_NULL, {"--summary", "--log", "-"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, kPrompt + kReadoutsWithOneOf0ms + kExiting + kSummaryWithOneOf0ms);
  EXPECT_TRUE(run.out.starts_with(kLogHeader)) << run.out;
  EXPECT_EQ(run.out.find("turns"), std::string::npos) << run.out;
}

// A readout that cannot be written ends the run with exit code 1: the summary, of every turn
// measured, goes to standard error after the reason. The file takes the prompt and the first
// readout; the second, of the one timed turn, does not fit but its turn is counted.
TEST(ProgramWithASummary, ComesOnStandardErrorWhenAReadoutCannotBeWritten) {
  TempFile output("");
  TempFile script(ThreeReadouts());
  const ProgramRun run = RunProgram(
      "/bin/sh",
      {.arguments = {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" --summary >" + output.path(),
                     TACHOMETER_NULL},
       .environment = {"TACHOMETER_SCRIPT=" + script.path()}});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "tachometer: cannot write to standard output: File too large\n"
            "1 turn in 0.60 s: 100.0 / 100.0 / 100.0 rpm (min / mean / max), 0.12 m/s mean\n");
}

// Failing before measuring starts gives no summary.
TEST(ProgramWithASummary, NoneWhenItCouldNotStart) {
  const ProgramRun run = Play("fail-hook 1428\n", TACHOMETER_NULL, {"--summary"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, HookInstallationFailed(1428));
}

// ---- The log follows the readout.

struct UnitLog {
  std::string name;
  std::vector<std::string> arguments;
  std::string header;
  std::vector<std::string> figures;  // of two turns 600 ms apart, worked out by hand
};

void PrintTo(const UnitLog& u, std::ostream* os) { *os << u.name; }

class ProgramLoggingInAUnit : public ::testing::TestWithParam<UnitLog> {};

TEST_P(ProgramLoggingInAUnit, NamesTheSpeedColumnAfterItAndLogsTheReadoutsFigures) {
  const UnitLog& u = GetParam();
  NewFile log;
  std::vector<std::string> arguments = u.arguments;
  arguments.insert(arguments.end(), {"--log", log.path()});
  const ProgramRun run = Play(kTwoTurns, TACHOMETER_NULL, arguments);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const std::string text = Contents(log.path());
  ASSERT_TRUE(text.starts_with(u.header + "\n")) << text;
  // The lines read as a log of today's header, to check their times and figures alike.
  const std::string asToday = kLogHeader + text.substr(u.header.size() + 1);
  EXPECT_EQ(LoggedFigures(asToday, WallClockNow() - 5000, WallClockNow() + 100), u.figures);
}

// 600 ms of the 23 mm wheel: 0.120428 m/s.
INSTANTIATE_TEST_SUITE_P(
    Units, ProgramLoggingInAUnit,
    ::testing::Values(UnitLog{"Default", {}, "time,turn_ms,rpm,speed_m_s", kTwoLogged},
                      UnitLog{"MetresPerMinute",
                              {"--unit", "m/min"},
                              "time,turn_ms,rpm,speed_m_min",
                              {"0,0,0.000", "600,100,7.226"}},
                      UnitLog{"KilometresPerHour",
                              {"--unit", "km/h"},
                              "time,turn_ms,rpm,speed_km_h",
                              {"0,0,0.000", "600,100,0.434"}},
                      UnitLog{"FeetPerMinute",
                              {"--unit", "ft/min"},
                              "time,turn_ms,rpm,speed_ft_min",
                              {"0,0,0.000", "600,100,23.706"}},
                      UnitLog{"MilesPerHour",
                              {"--unit", "mph"},
                              "time,turn_ms,rpm,speed_mph",
                              {"0,0,0.000", "600,100,0.269"}},
                      // 600 × 622 / 23 = 16226.1 ms; 1380000 / (600 × 622) = 3.698 rpm.
                      UnitLog{"ABicycleWheelInKilometresPerHour",
                              {"--object", "622", "--unit", "km/h"},
                              "time,turn_ms,rpm,speed_km_h",
                              {"0,0,0.000", "16226,3.7,0.434"}},
                      UnitLog{"AnObjectInMetresPerSecond",
                              {"--object", "10"},
                              "time,turn_ms,rpm,speed_m_s",
                              {"0,0,0.000", "261,230,0.120"}}),
    [](const ::testing::TestParamInfo<UnitLog>& param) { return param.param.name; });

// A log of today's header goes on taking lines from a run that shows an object in m/s.
TEST(ProgramWithALog, TodaysLogIsAppendedToByARunWithAnObject) {
  const std::string earlier = kLogHeader + "2026-12-15T10:42:07.123+01:00,600,100,0.120\n";
  TempFile log(earlier);
  const ProgramRun run = Play(kTwoTurns, TACHOMETER_NULL, {"--object", "10", "--log", log.path()});
  EXPECT_EQ(run.exitCode, 0);
  const std::string text = Contents(log.path());
  ASSERT_TRUE(text.starts_with(earlier)) << text;
  std::string wrong;
  EXPECT_EQ(ReadLog(text, &wrong).size(), 3u) << text;
  EXPECT_EQ(wrong, "");
}

struct OtherHeader {
  std::string name;
  std::string contents;
  std::vector<std::string> arguments;
  std::string found;  // as the message shows it
  std::string wanted;
  std::string advice;  // what adds to it, if a run of the program can
};

void PrintTo(const OtherHeader& o, std::ostream* os) { *os << o.name; }

class ProgramWithALogOfOtherColumns : public ::testing::TestWithParam<OtherHeader> {};

// Said before anything is touched: the script's failing event would say more.
TEST_P(ProgramWithALogOfOtherColumns, LeavesItAsItIsAndEndsWithTwo) {
  const OtherHeader& o = GetParam();
  TempFile log(o.contents);
  TempFile script("fail-event 8\n");
  std::vector<std::string> arguments = o.arguments;
  arguments.insert(arguments.end(), {"--log", log.path()});
  const ProgramRun run =
      RunProgram(TACHOMETER_NULL,
                 {.arguments = arguments, .environment = {"TACHOMETER_SCRIPT=" + script.path()}});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tachometer: the log " + log.path() + " begins with \"" + o.found +
                         "\", not this run's header \"" + o.wanted +
                         "\"; it is left as it is: " + o.advice + "log to another file\n");
  EXPECT_EQ(Contents(log.path()), o.contents);
}

const std::string kKilometresLog =
    "time,turn_ms,rpm,speed_km_h\n2026-12-15T10:42:07.123+01:00,600,100,0.434\n";

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramWithALogOfOtherColumns,
    ::testing::Values(OtherHeader{"TodaysLogInAnotherUnit",
                                  kLogHeader + "2026-12-15T10:42:07.123+01:00,600,"
                                               "100,0.120\n",
                                  {"--unit", "km/h"},
                                  "time,turn_ms,rpm,speed_m_s",
                                  "time,turn_ms,rpm,speed_km_h",
                                  "add to it with --unit m/s, or "},
                      OtherHeader{"ALogInKilometresPerHourAndADefaultRun",
                                  kKilometresLog,
                                  {},
                                  "time,turn_ms,rpm,speed_km_h",
                                  "time,turn_ms,rpm,speed_m_s",
                                  "add to it with --unit km/h, or "},
                      OtherHeader{"NotALog",
                                  "name,address\nAda,London\n",
                                  {},
                                  "name,address",
                                  "time,turn_ms,rpm,speed_m_s",
                                  ""},
                      OtherHeader{"HeaderWithAControlByte",
                                  "time,turn_ms,rpm,\x1b[2Jspeed_m_s\n",
                                  {},
                                  "time,turn_ms,rpm,\\x1b[2Jspeed_m_s",
                                  "time,turn_ms,rpm,speed_m_s",
                                  ""},
                      // Averaged lines have a column more: neither log takes the other's.
                      OtherHeader{"TodaysLogAndAnAveragedRun",
                                  kLogHeader + "2026-12-15T10:42:07.123+01:00,600,"
                                               "100,0.120\n",
                                  {"--average", "1"},
                                  "time,turn_ms,rpm,speed_m_s",
                                  "time,turn_ms,rpm,speed_m_s,turns",
                                  "add to it without --average, or "},
                      OtherHeader{"AnAveragedLogAndARunOfEachTurn",
                                  "time,turn_ms,rpm,speed_m_s,turns\n",
                                  {},
                                  "time,turn_ms,rpm,speed_m_s,turns",
                                  "time,turn_ms,rpm,speed_m_s",
                                  "add to it with --average SECONDS, or "},
                      OtherHeader{"AnAveragedLogInAnotherUnit",
                                  "time,turn_ms,rpm,speed_mph,turns\n",
                                  {"--unit", "ft/min"},
                                  "time,turn_ms,rpm,speed_mph,turns",
                                  "time,turn_ms,rpm,speed_ft_min",
                                  "add to it with --unit mph --average SECONDS, or "},
                      OtherHeader{"ALogInAnotherUnitAndAnAveragedRun",
                                  kKilometresLog,
                                  {"--average", "0.5"},
                                  "time,turn_ms,rpm,speed_km_h",
                                  "time,turn_ms,rpm,speed_m_s,turns",
                                  "add to it with --unit km/h and without --average, or "},
                      // A count's columns are neither a turn's nor an averaged readout's.
                      OtherHeader{"TodaysLogAndACount",
                                  kLogHeader + "2026-12-15T10:42:07.123+01:00,600,"
                                               "100,0.120\n",
                                  {"--count"},
                                  "time,turn_ms,rpm,speed_m_s",
                                  "time,notches,turns,length_m",
                                  "add to it without --count, or "},
                      OtherHeader{"ACountLogAndARunOfEachTurn",
                                  "time,notches,turns,length_m\n",
                                  {},
                                  "time,notches,turns,length_m",
                                  "time,turn_ms,rpm,speed_m_s",
                                  "add to it with --count, or "},
                      OtherHeader{"ACountLogInFeetAndACountInMetres",
                                  "time,notches,turns,length_ft\n",
                                  {"--count"},
                                  "time,notches,turns,length_ft",
                                  "time,notches,turns,length_m",
                                  "add to it with --unit ft, or "},
                      OtherHeader{"HeaderEndingInCarriageReturn",
                                  "time,turn_ms,rpm,speed_m_s\r\n",
                                  {},
                                  "time,turn_ms,rpm,speed_m_s\\x0d",
                                  "time,turn_ms,rpm,speed_m_s",
                                  ""}),
    [](const ::testing::TestParamInfo<OtherHeader>& param) { return param.param.name; });

// The file's name comes from outside: its control bytes are written as escapes, as every
// other message about the log writes them.
TEST(ProgramWithALogOfOtherColumns, NamesTheFileWithItsControlBytesEscaped) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("log\x1b]0;PWNED\a" + std::to_string(getpid()) + ".csv");
  std::ofstream(path) << kKilometresLog;
  const ProgramRun run = RunProgram(TACHOMETER_NULL, {.arguments = {"--log", path.string()}});
  std::filesystem::remove(path);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("log\\x1b]0;PWNED\\x07"), std::string::npos) << run.err;
}

// A line cut off (by a full disk) gets its line end before the run's first line.
TEST(ProgramWithALog, LastLineWithoutALineEndIsEndedFirst) {
  for (const std::string& earlier : {kLogHeader + "2026-12-15T10:42:07.123+01:00,600,100,0.1",
                                     kLogHeader.substr(0, kLogHeader.size() - 1)}) {
    TempFile log(earlier);
    const ProgramRun run = Play(kTwoTurns, TACHOMETER_NULL, {"--log", log.path()});
    EXPECT_EQ(run.exitCode, 0);
    const std::string text = Contents(log.path());
    ASSERT_TRUE(text.starts_with(earlier + "\n")) << text;
    std::string wrong;
    const std::string added = kLogHeader + text.substr(earlier.size() + 1);
    EXPECT_EQ(ReadLog(added, &wrong).size(), 2u) << text;
    EXPECT_EQ(wrong, "") << text;
  }
}

}  // namespace

// ---- --zero-after: the wheel shown at rest.

// A turn of 600 ms ending at 700 ms, then nothing until the chord at 5 s: the rest readout
// comes 1.5 s after the turn ended, from the wait's own time-out. The wait has no time-out
// before the first turn is timed, nor after the rest readout.
TEST(ProgramWithZeroAfter, ShowsTheWheelAtRestOnTimeWithoutAMouseEvent) {
  const WaitedRun waited = PlayCountingWaits(
      TACHOMETER_NULL, At(100, "wheel*24") + At(700, "wheel*24") + At(5000, kChord),
      {"--zero-after", "1.5"});
  EXPECT_EQ(waited.run.exitCode, 0);
  EXPECT_EQ(waited.run.out, kPrompt + kFirstReadout +
                                FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s ") +
                                FramedReadout(" DIFF:>1500ms --> 0 rpm --> 0.00 m/s ") + kExiting);
  EXPECT_EQ(TimedWaits(waited.waits), std::vector<std::string>{"700 1500"});
  // Forever from 0 and from 100 (the first turn only starts the clock), 1.5 s from 700, and
  // forever after the rest readout at 2200, until the chord.
  EXPECT_EQ(waited.waits.size(), 4u) << ::testing::PrintToString(waited.waits);
}

// The turn after the first ends at `next` ms; the one after that 200 ms later. A turn ending
// within 0.25 s of the one before is timed; one ending later comes after the rest readout
// and only starts the clock again, with a line of zeros in the log, as the run's first turn.
struct RestCase {
  std::string name;
  int next;
  std::string readouts;
  std::vector<std::string> logged;
};

void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

class ProgramWithZeroAfterTurns : public ::testing::TestWithParam<RestCase> {};

TEST_P(ProgramWithZeroAfterTurns, RestartsTheClockAfterARest) {
  const RestCase& c = GetParam();
  NewFile log;
  const ProgramRun run = Play(At(100, "wheel*24") + At(700, "wheel*24") + At(c.next, "wheel*24") +
                                  At(c.next + 200, "wheel*24") + At(c.next + 300, kChord),
                              TACHOMETER_NULL, {"--zero-after=0.25", "--log", log.path()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kPrompt + kFirstReadout +
                         FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s ") + c.readouts +
                         FramedReadout(" DIFF:200ms --> 300 rpm --> 0.36 m/s ") + kExiting);
  std::string wrong;
  std::vector<std::string> figures;
  for (const LogEntry& entry : ReadLog(Contents(log.path()), &wrong))
    figures.push_back(entry.figures);
  EXPECT_EQ(figures, c.logged);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ProgramWithZeroAfterTurns,
    ::testing::Values(RestCase{"JustInTime",
                               949,
                               FramedReadout(" DIFF:249ms --> 240 rpm --> 0.29 m/s "),
                               {"0,0,0.000", "600,100,0.120", "249,240,0.290", "200,300,0.361"}},
                      RestCase{"JustTooLate",
                               951,
                               FramedReadout(" DIFF:>250ms --> 0 rpm --> 0.00 m/s "),
                               {"0,0,0.000", "600,100,0.120", "0,0,0.000", "200,300,0.361"}}),
    [](const ::testing::TestParamInfo<RestCase>& param) { return param.param.name; });

// ---- --average: readouts of the turns since the last, at most one a window.

namespace {

// The clock starts at 100; turns end at 400 and 700, and the wheel stops. Their window closes
// at 1100, and the wait's time-out shows them then: 2 turns of 300 ms, 200 rpm and
// π × 0.023 m / 0.3 s = 0.241 m/s. The wait has a time-out only while they wait.
TEST(ProgramWithAverage, ShowsTurnsWaitingWhenTheWheelStopsWhenTheirWindowCloses) {
  NewFile log;
  const WaitedRun waited = PlayCountingWaits(
      TACHOMETER_NULL,
      At(100, "wheel*24") + At(400, "wheel*24") + At(700, "wheel*24") + At(5000, kChord),
      {"--average", "1", "--log", log.path(), "--summary"});
  EXPECT_EQ(waited.run.exitCode, 0);
  EXPECT_EQ(waited.run.out,
            kPrompt + kZerosAveraged + FramedReadout(" DIFF:300.00ms --> 200.0 rpm --> 0.24 m/s ") +
                kExiting +
                "2 turns in 0.60 s: 200.0 / 200.0 / 200.0 rpm (min / mean / max), 0.24 m/s mean\n");
  EXPECT_EQ(TimedWaits(waited.waits), (std::vector<std::string>{"400 700", "700 400"}));
  // Forever from 0, from 100 (the clock started) and from 1100, when nothing waits.
  EXPECT_EQ(waited.waits.size(), 5u) << ::testing::PrintToString(waited.waits);
  EXPECT_EQ(AveragedFigures(Contents(log.path()), kAveragedHeader),
            (std::vector<std::string>{"0.000,0.0,0.000,0", "300.000,200.0,0.241,2"}));
}

// A wheel whose turns truly take 20.04 ms (2994.0 rpm), read by a mouse polled every 8 ms
// (125 Hz): each poll reports the notches completed since the one before, in one report. Each
// averaged turn time is within (one poll + the clock's 1 ms) / the time averaged of the true
// one, though a single turn reads as 16 or 24 ms.
TEST(ProgramWithAverage, SteadyWheelAtAPollingMouseReadsWithinAPollOverTheWindow) {
  constexpr double kTurnMs = 20.04;
  std::string script = At(100, "wheel*24");
  long notchesSent = 0;
  for (int poll = 1; poll <= 500; ++poll) {
    const long notches = static_cast<long>(poll * 8 / kTurnMs * 24);
    if (notches > notchesSent)
      script += At(100 + poll * 8, "wheel delta=" + std::to_string((notches - notchesSent) * 120));
    notchesSent = notches;
  }
  script += At(10000, kChord);
  NewFile log;
  const ProgramRun run = Play(script, TACHOMETER_NULL, {"--average", "1", "--log", log.path()});
  EXPECT_EQ(run.exitCode, 0);
  const std::vector<std::string> figures = AveragedFigures(Contents(log.path()), kAveragedHeader);
  ASSERT_GE(figures.size(), 4u);
  EXPECT_EQ(figures[0], "0.000,0.0,0.000,0");
  long turnsShown = 0;
  for (std::size_t i = 1; i < figures.size(); ++i) {
    double turnMs = 0, rpm = 0, speed = 0;
    long turns = 0;
    ASSERT_EQ(std::sscanf(figures[i].c_str(), "%lf,%lf,%lf,%ld", &turnMs, &rpm, &speed, &turns), 4)
        << figures[i];
    turnsShown += turns;
    EXPECT_NEAR(turnMs, kTurnMs, (8.0 + 1.0) / static_cast<double>(turns) + 0.0005) << figures[i];
    EXPECT_NEAR(rpm, 60000 / turnMs, 0.05) << figures[i];
    if (i + 1 < figures.size()) {
      EXPECT_GE(turns, 48) << "a full window of turns: " << figures[i];
    }
  }
  EXPECT_EQ(turnsShown, static_cast<long>(500 * 8 / kTurnMs)) << "every turn shown once";
}

// The object's figures from the mean time, as a single turn's: 20 ms turns of the 23 mm wheel
// on an object 46 mm across, which turns in 40 ms at 1500 rpm; its rim runs as the wheel's,
// π × 0.023 m × 50 / s = 216.77 m/min. The log names the unit's column and counts the turns.
TEST(ProgramWithAverage, ShowsTheObjectInTheUnitAskedFor) {
  std::string script = At(100, "wheel*24");
  for (int turn = 1; turn <= 100; ++turn) script += At(100 + 20 * turn, "wheel*24");
  script += At(5000, kChord);
  NewFile log;
  const ProgramRun run =
      Play(script, TACHOMETER_NULL,
           {"--average=1", "--object", "46", "--unit", "m/min", "--log", log.path()});
  EXPECT_EQ(run.exitCode, 0);
  const std::string turnsOf40ms = FramedReadout(" DIFF:40.00ms --> 1500.0 rpm --> 216.77 m/min ");
  EXPECT_EQ(run.out, kPrompt + FramedReadout(" DIFF:0.00ms --> 0.0 rpm --> 0.00 m/min ") +
                         turnsOf40ms + turnsOf40ms + kExiting);
  EXPECT_EQ(AveragedFigures(Contents(log.path()), "time,turn_ms,rpm,speed_m_min,turns\n"),
            (std::vector<std::string>{"0.000,0.0,0.000,0", "40.000,1500.0,216.770,50",
                                      "40.000,1500.0,216.770,50"}));
}

// With --zero-after 2: the turns waiting are shown when their window closes at 1100, the
// wheel at rest 2 s after the last turn, at 2700; the turn at 4000 only starts the clock
// again (the rest readout stays, a line of zeros in the log), and the turns after it are
// averaged from there. Their readout at 5000 leaves the rest readout's time-out, due at 6600.
TEST(ProgramWithAverage, ShowsTheWheelAtRestAfterTheTurnsWaitingAndStartsTheClockAgain) {
  NewFile log;
  const WaitedRun waited = PlayCountingWaits(
      TACHOMETER_NULL,
      At(100, "wheel*24") + At(400, "wheel*24") + At(700, "wheel*24") + At(4000, "wheel*24") +
          At(4300, "wheel*24") + At(4600, "wheel*24") + At(6000, kChord),
      {"--average", "1", "--zero-after", "2", "--log", log.path()});
  EXPECT_EQ(waited.run.exitCode, 0);
  const std::string turnsOf300ms = FramedReadout(" DIFF:300.00ms --> 200.0 rpm --> 0.24 m/s ");
  EXPECT_EQ(waited.run.out, kPrompt + kZerosAveraged + turnsOf300ms +
                                FramedReadout(" DIFF:>2000ms --> 0 rpm --> 0.00 m/s ") +
                                turnsOf300ms + kExiting);
  EXPECT_EQ(waited.waits,
            (std::vector<std::string>{"0 forever", "100 forever", "400 700", "700 400", "1100 1600",
                                      "2700 forever", "4000 forever", "4300 700", "4600 400",
                                      "5000 1600"}));
  EXPECT_EQ(AveragedFigures(Contents(log.path()), kAveragedHeader),
            (std::vector<std::string>{"0.000,0.0,0.000,0", "300.000,200.0,0.241,2",
                                      "0.000,0.0,0.000,0", "300.000,200.0,0.241,2"}));
}

// Turns ended but never shown when the run ends still count in the summary; its least and
// greatest are those of the readouts, with a decimal.
TEST(ProgramWithAverage, SummaryCountsEveryTurn) {
  const ProgramRun run =
      Play(At(100, "wheel*24") + At(1300, "wheel*24") + At(1500, "wheel*24") + At(1700, kChord),
           TACHOMETER_NULL, {"--average", "1", "--summary"});
  EXPECT_EQ(run.exitCode, 0);
  // The turn of 1200 ms shown alone and one of 200 ms still waiting at the chord: 2 turns in
  // 1.4 s, 85.7 rpm, 2 × π × 0.023 m / 1.4 s = 0.103 m/s.
  EXPECT_TRUE(run.out.ends_with(
      "2 turns in 1.40 s: 50.0 / 85.7 / 50.0 rpm (min / mean / max), 0.10 m/s mean\n"))
      << run.out;
}

}  // namespace

// ---- --count: the wheel as a counter and a measuring wheel.

namespace {

std::string CountFromZero(const std::string& unit = "m") {
  return FramedReadout(" COUNT:0 notches --> 0.00 turns --> 0.000 " + unit + " ");
}

// A wheel of known travel, a step every 200 ms, and the count each step shows. The default
// wheel: a notch is 1/24 turn and π × 23 mm / 24 of rim, so 90 notches are 3.75 turns and
// 270.96 mm.
struct CountCase {
  std::string name;
  std::vector<std::string> steps;  // each a script's notifications without ticks, ';' apart
  std::vector<std::string> shown;  // between the edges of each step's readout
  std::vector<std::string> arguments = {};
  std::string unit = "m";
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

std::string StepsApart(const std::vector<std::string>& steps) {
  std::string script;
  int tick = 100;
  for (const std::string& step : steps) {
    std::istringstream notifications(step);
    for (std::string notification; std::getline(notifications, notification, ';');)
      script += At(tick, notification);
    tick += 200;
  }
  return script + At(tick, kChord);
}

class ProgramCounting : public ::testing::TestWithParam<CountCase> {};

TEST_P(ProgramCounting, ShowsTheTravelFromZero) {
  const CountCase& c = GetParam();
  std::vector<std::string> arguments = {"--count"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const ProgramRun run = Play(StepsApart(c.steps), TACHOMETER_NULL, arguments);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  std::string expected = kPrompt + CountFromZero(c.unit);
  for (const std::string& shown : c.shown) expected += FramedReadout(shown);
  EXPECT_EQ(run.out, expected + kExiting);
}

INSTANTIATE_TEST_SUITE_P(
    Wheels, ProgramCounting,
    ::testing::Values(
        CountCase{"Forward", {"wheel*90"}, {" COUNT:90 notches --> 3.75 turns --> 0.271 m "}},
        // The first notch's way is forward, whichever it is.
        CountCase{"BackFirst",
                  {"wheel*90 delta=-120"},
                  {" COUNT:90 notches --> 3.75 turns --> 0.271 m "}},
        CountCase{"ForwardThenBack",
                  {"wheel*50", "wheel*20 delta=-120"},
                  {" COUNT:50 notches --> 2.08 turns --> 0.151 m ",
                   " COUNT:30 notches --> 1.25 turns --> 0.090 m "}},
        CountCase{"BelowZero",
                  {"wheel*10", "wheel*34 delta=-120"},
                  {" COUNT:10 notches --> 0.42 turns --> 0.030 m ",
                   " COUNT:-24 notches --> -1.00 turns --> -0.072 m "}},
        // Both reports in one pump: the first one's way is forward, not that of their sum.
        CountCase{"BackInTheSamePump",
                  {"wheel;wheel*3 delta=-120"},
                  {" COUNT:-2 notches --> -0.08 turns --> -0.006 m "}},
        CountCase{"ATurnAndAPart",
                  {"wheel*24", "wheel*6"},
                  {" COUNT:24 notches --> 1.00 turns --> 0.072 m ",
                   " COUNT:30 notches --> 1.25 turns --> 0.090 m "}},
        // The object's turns: 2 of the wheel on 46 mm are 2 × 23 / 46; the length the rim's.
        CountCase{"Object",
                  {"wheel*48"},
                  {" COUNT:48 notches --> 1.00 turns --> 0.145 m "},
                  {"--object", "46"}},
        // 270.96 mm are 0.889 ft, 0.296 yd and 10.668 in.
        CountCase{"Feet",
                  {"wheel*90"},
                  {" COUNT:90 notches --> 3.75 turns --> 0.889 ft "},
                  {"--unit", "ft"},
                  "ft"},
        CountCase{"Yards",
                  {"wheel*90"},
                  {" COUNT:90 notches --> 3.75 turns --> 0.296 yd "},
                  {"--unit", "yd"},
                  "yd"},
        CountCase{"Inches",
                  {"wheel*90"},
                  {" COUNT:90 notches --> 3.75 turns --> 10.668 in "},
                  {"--unit=in"},
                  "in"},
        // 27 notches of a wheel of 18 a turn, 25 mm across: 1.5 turns, π × 25 mm × 1.5.
        CountCase{"AnotherWheel",
                  {"wheel*27"},
                  {" COUNT:27 notches --> 1.50 turns --> 0.118 m "},
                  {"--steps", "18", "--diameter", "25"}},
        // Fractions of a notch, as Windows reports them: whole notches before the first,
        // two decimals from it to the end of the run.
        CountCase{"Fractions",
                  {"wheel*2", "wheel*3 delta=30", "wheel delta=30"},
                  {" COUNT:2 notches --> 0.08 turns --> 0.006 m ",
                   " COUNT:2.75 notches --> 0.11 turns --> 0.008 m ",
                   " COUNT:3.00 notches --> 0.12 turns --> 0.009 m "}},
        CountCase{"FractionsBack",
                  {"wheel*2 delta=-30", "wheel*3 delta=30", "wheel delta=120"},
                  {" COUNT:0.50 notches --> 0.02 turns --> 0.002 m ",
                   " COUNT:-0.25 notches --> -0.01 turns --> -0.001 m ",
                   " COUNT:-1.25 notches --> -0.05 turns --> -0.004 m "}},
        // Two halves in one pump make a whole notch, but each was a fraction.
        CountCase{"HalvesInOnePump",
                  {"wheel*2 delta=60"},
                  {" COUNT:1.00 notches --> 0.04 turns --> 0.003 m "}}),
    [](const ::testing::TestParamInfo<CountCase>& param) { return param.param.name; });

// The notches each count readout shows, in order.
std::vector<long> CountsShown(const std::string& out) {
  static const std::regex kCount(R"(COUNT:(-?\d+) notches)");
  std::vector<long> counts;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kCount); it != std::sregex_iterator();
       ++it)
    counts.push_back(std::stol((*it)[1]));
  return counts;
}

// A wheel at 1,000 notches a second for a second: the n-th notch at 99 + n ms. While it turns,
// a wake-up comes every millisecond, so a readout of n notches was drawn at 99 + n ms; the
// last, of all 1,000, at the time-out of the wait that began at the last notch. The count is
// redrawn at most once every 100 ms, the last within 100 ms of the last notch, and the wait
// has a time-out only while a redraw is due.
TEST(ProgramWithCount, RedrawsAtMostTenTimesASecondAndSoonAfterTheWheelStops) {
  std::string script;
  for (int tick = 100; tick < 1100; ++tick) script += At(tick, "wheel");
  const WaitedRun waited =
      PlayCountingWaits(TACHOMETER_NULL, script + At(3000, kChord), {"--count"});
  EXPECT_EQ(waited.run.exitCode, 0);
  const std::vector<long> counts = CountsShown(waited.run.out);
  ASSERT_GE(counts.size(), 3u) << waited.run.out;
  EXPECT_EQ(counts.front(), 0);
  EXPECT_EQ(counts.back(), 1000);
  // The wait that began at the last notch, and the one after it, which began at the last
  // redraw and has no time-out.
  const auto lastNotch = std::find_if(waited.waits.begin(), waited.waits.end(),
                                      [](const std::string& w) { return w.starts_with("1099 "); });
  ASSERT_NE(lastNotch, waited.waits.end()) << ::testing::PrintToString(waited.waits);
  ASSERT_NE(lastNotch + 1, waited.waits.end());
  const long lastRedraw = std::stol(*(lastNotch + 1));
  EXPECT_TRUE((lastNotch + 1)->ends_with(" forever")) << *(lastNotch + 1);
  EXPECT_LE(lastRedraw, 1099 + 100);
  std::vector<long> drawnAt;
  for (std::size_t i = 1; i + 1 < counts.size(); ++i) drawnAt.push_back(99 + counts[i]);
  drawnAt.push_back(lastRedraw);
  for (std::size_t i = 1; i < drawnAt.size(); ++i)
    EXPECT_GE(drawnAt[i] - drawnAt[i - 1], 100)
        << "redraws at " << drawnAt[i - 1] << " and " << drawnAt[i] << " ms";
  EXPECT_GE(drawnAt.size(), 10u) << "a redraw every 100 ms while the wheel turns";
  // No time-out before the first notch, nor once the last count is shown.
  for (const std::string& wait : TimedWaits(waited.waits)) {
    const long tick = std::stol(wait);
    EXPECT_TRUE(tick >= 100 && tick < lastRedraw) << wait;
  }
  EXPECT_EQ(waited.waits.back(), std::to_string(lastRedraw) + " forever");
}

// The chord pumped with the last notches, 49 ms after the redraw before: the count they make
// is shown before "Exiting...".
TEST(ProgramWithCount, ShowsTheCountAtTheChordBeforeExiting) {
  std::string script;
  for (int tick = 100; tick < 149; ++tick) script += At(tick, "wheel");
  const ProgramRun run = Play(script + At(149, "wheel\n" + kChord), TACHOMETER_NULL, {"--count"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kPrompt + CountFromZero() +
                         FramedReadout(" COUNT:1 notches --> 0.04 turns --> 0.003 m ") +
                         FramedReadout(" COUNT:50 notches --> 2.08 turns --> 0.151 m ") + kExiting);
}

// The log: its header names the length's unit, and each redraw gets a line of the readout's
// figures.
TEST(ProgramWithCount, LogsALinePerRedraw) {
  NewFile log;
  const ProgramRun run =
      Play(At(100, "wheel*90") + At(400, "wheel*30 delta=-120") + At(1000, kChord), TACHOMETER_NULL,
           {"--count", "--unit", "ft", "--log", log.path()});
  EXPECT_EQ(run.exitCode, 0);
  // 60 notches are 2.5 turns, 180.64 mm: 0.593 ft.
  EXPECT_EQ(run.out, kPrompt + CountFromZero("ft") +
                         FramedReadout(" COUNT:90 notches --> 3.75 turns --> 0.889 ft ") +
                         FramedReadout(" COUNT:60 notches --> 2.50 turns --> 0.593 ft ") +
                         kExiting);
  EXPECT_EQ(AveragedFigures(Contents(log.path()), "time,notches,turns,length_ft\n"),
            (std::vector<std::string>{"0,0.00,0.000", "90,3.75,0.889", "60,2.50,0.593"}));
}

struct CountSummary {
  std::string name;
  std::string script;
  std::vector<std::string> arguments;
  std::string line;
};

void PrintTo(const CountSummary& c, std::ostream* os) { *os << c.name; }

class ProgramCountingWithASummary : public ::testing::TestWithParam<CountSummary> {};

TEST_P(ProgramCountingWithASummary, EndsWithTheCountAndTheTimeCounted) {
  const CountSummary& c = GetParam();
  std::vector<std::string> arguments = {"--count", "--summary"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const ProgramRun run = Play(c.script, TACHOMETER_NULL, arguments);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.ends_with(kExiting + c.line + "\n")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ProgramCountingWithASummary,
    ::testing::Values(
        // From the first notch, at 100 ms, to the last, at 400 ms.
        CountSummary{"TheCountAndItsTime",
                     At(100, "wheel*90") + At(400, "wheel*30 delta=-120") + At(1000, kChord),
                     {},
                     "60 notches, 2.50 turns, 0.181 m in 0.30 s"},
        // 440/120 notches: 0.1528 turns of the wheel, 0.0764 of an object 46 mm across, and
        // 11.04 mm of rim, 0.012 yd.
        CountSummary{"FractionsOfTheObjectInYards",
                     At(100, "wheel*5 delta=40") + At(600, "wheel*2") + At(700, kChord),
                     {"--object", "46", "--unit", "yd"},
                     "3.67 notches, 0.08 turns, 0.012 yd in 0.50 s"},
        CountSummary{"NoNotch", At(100, "move") + At(200, kChord), {}, "no notch counted"}),
    [](const ::testing::TestParamInfo<CountSummary>& param) { return param.param.name; });

}  // namespace

// ---- --calibrate MM: the notches along a known length, and the wheel they make.

namespace {

struct Calibrated {
  std::string name;
  std::string script;  // before the chord, at 1000 ms
  std::vector<std::string> arguments;
  int exitCode;
  std::string line;  // after Exiting...
};

void PrintTo(const Calibrated& c, std::ostream* os) { *os << c.name; }

class ProgramCalibrating : public ::testing::TestWithParam<Calibrated> {};

// Worked out by hand: 1000 mm in 332 notches are 3.012 mm a notch, at 24 a turn a wheel
// 23.01 mm across, at 18 one of 17.26 mm.
TEST_P(ProgramCalibrating, SaysTheWheelAfterExiting) {
  const Calibrated& c = GetParam();
  const ProgramRun run = Play(c.script + At(1000, kChord), TACHOMETER_NULL, c.arguments);
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.err, "");
  const std::string& mm = c.arguments[1];
  EXPECT_TRUE(run.out.starts_with("Roll the wheel along the " + mm +
                                  " mm, the first notch forward; then hold both buttons.\n" +
                                  kPrompt + CountFromZero()))
      << run.out;
  EXPECT_TRUE(run.out.ends_with(kExiting + c.line + "\n")) << run.out;
}

const std::string k332 = "1000 mm in 332 notches: 3.012 mm a notch; with ";

INSTANTIATE_TEST_SUITE_P(
    Lengths, ProgramCalibrating,
    ::testing::Values(
        Calibrated{"ByHand",
                   At(100, "wheel*300") + At(300, "wheel*32"),
                   {"--calibrate", "1000"},
                   0,
                   k332 + "24 notches a turn the wheel rolls as 23.01 mm across: --diameter 23.01"},
        Calibrated{"ByHandAt18",
                   At(100, "wheel*332"),
                   {"--calibrate", "1000", "--steps", "18"},
                   0,
                   k332 + "18 notches a turn the wheel rolls as 17.26 mm across: --diameter 17.26"},
        // Back and forth along the ruler: 340 forward, 10 back, 2 forward again.
        Calibrated{"BackAndForth",
                   At(100, "wheel*340") + At(300, "wheel*10 delta=-120") + At(500, "wheel*2"),
                   {"--calibrate", "1000"},
                   0,
                   k332 + "24 notches a turn the wheel rolls as 23.01 mm across: --diameter 23.01"},
        // Rolled the other way round: the first notch's way is forward.
        Calibrated{"DownFirst",
                   At(100, "wheel*332 delta=-120"),
                   {"--calibrate", "1000"},
                   0,
                   k332 + "24 notches a turn the wheel rolls as 23.01 mm across: --diameter 23.01"},
        // With --summary the line is the summary, written once.
        Calibrated{"Summary",
                   At(100, "wheel*331"),
                   {"--calibrate", "1000", "--summary"},
                   0,
                   "1000 mm in 331 notches: 3.021 mm a notch; with 24 notches a turn the wheel "
                   "rolls as 23.08 mm across: --diameter 23.08"},
        Calibrated{"NoNotch",
                   At(100, "move"),
                   {"--calibrate", "1000"},
                   1,
                   "no notch counted along 1000 mm (or as many back as forward): nothing to "
                   "calibrate"},
        Calibrated{"AsManyBackAsForward",
                   At(100, "wheel*40") + At(300, "wheel*40 delta=-120"),
                   {"--calibrate", "500.5", "--summary"},
                   1,
                   "no notch counted along 500.5 mm (or as many back as forward): nothing to "
                   "calibrate"},
        Calibrated{"BeyondTheLimit",
                   At(100, "wheel*332"),
                   {"--calibrate", "100000"},
                   1,
                   "100000 mm in 332 notches: 301.205 mm a notch; with 24 notches a turn the "
                   "wheel rolls as 2301.04 mm across, beyond --diameter's limit of 1000 mm"}),
    [](const ::testing::TestParamInfo<Calibrated>& param) { return param.param.name; });

// The summary is the calibration's line alone, and the log has the count's lines.
TEST(ProgramCalibratingWithALog, LogsTheCountAsCountDoes) {
  TempFile log("");
  std::remove(log.path().c_str());
  const ProgramRun run = Play(At(100, "wheel*90") + At(1000, kChord), TACHOMETER_NULL,
                              {"--calibrate", "1000", "--summary", "--log", log.path()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.find("notches, "), std::string::npos) << "a count's summary too:\n" << run.out;
  std::ifstream in(log.path());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.starts_with("time,notches,turns,length_m\n")) << text;
  EXPECT_NE(text.find(",90,3.75,0.271\n"), std::string::npos) << text;
}

// Without --device no file is read or written, whatever the folders say.
TEST(ProgramCalibratingWithoutDevice, TouchesNoFile) {
  char folder[] = "/tmp/tachometer-config-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  TempFile script(At(100, "wheel*332") + At(1000, kChord));
  const ProgramRun run =
      RunProgram(TACHOMETER_NULL, {.arguments = {"--calibrate", "1000"},
                                   .environment = {"TACHOMETER_SCRIPT=" + script.path(),
                                                   std::string("XDG_CONFIG_HOME=") + folder}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

}  // namespace
