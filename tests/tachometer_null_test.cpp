// The whole program, from start-up to exit, on the null input source playing a script.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/program_output.h"
#include "tests/syscall_counter.h"
#include "tests/run_program.h"

namespace {

const std::string kChord = "ldown\nrdown\n";

ProgramRun Play(const std::string& script, const char* program) {
  TempFile file(script);
  return RunProgram(program, {.environment = {"TACHOMETER_SCRIPT=" + file.path()}});
}

// Each line of a script is "TICK what"; this prefixes one tick to several lines.
std::string At(int tick, const std::string& lines) {
  std::string out;
  std::size_t start = 0;
  while (start < lines.size()) {
    const std::size_t end = lines.find('\n', start);
    out += std::to_string(tick) + " " + lines.substr(start, end - start) + "\n";
    start = end == std::string::npos ? lines.size() : end + 1;
  }
  return out;
}

struct Scenario {
  std::string name;
  std::string script;
  int exitCode;
  std::string out;
  std::string err;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

void ExpectScenario(const Scenario& s, const char* program) {
  const ProgramRun run = Play(s.script, program);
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
        Scenario{"ReadoutComesAtTheWakeUpAfterTheTurn",
                 At(100, "wheel*24") + At(200, "move") + At(300, kChord), 0,
                 kPrompt + kFirstReadout + kExiting, ""},
        Scenario{"TwentyThreeStepsShowNothing",
                 At(100, "wheel*23") + At(200, "move") + At(300, "move") + At(400, kChord), 0,
                 kPrompt + kExiting, ""},
        Scenario{"TurnsAreTimedByTheStepsThatEndThem",
                 At(100, "wheel*24") + At(200, "move") + At(700, "wheel*24") + At(800, "move") +
                     At(900, kChord),
                 0,
                 kPrompt + kFirstReadout + FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s ") +
                     kExiting,
                 ""},
        // The readout waits for the next wake-up; its figures do not.
        Scenario{"APauseAfterTheLastStepDoesNotLengthenTheTurn",
                 At(100, "wheel*24") + At(700, "wheel*24") + At(3000, "move") + At(3100, kChord), 0,
                 kPrompt + kFirstReadout + FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s ") +
                     kExiting,
                 ""},
        Scenario{"StepsBeyondATurnCountTowardsTheNext",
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
        Scenario{"FailedWaitEndsItCleanly", At(100, "wheel*5") + At(200, "fail-wait 6"), 0,
                 kPrompt + kExiting, ""},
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

// The program built for another wheel: 18 steps per turn, 25 mm across.
class ProgramForAnotherWheel : public ::testing::TestWithParam<Scenario> {};

TEST_P(ProgramForAnotherWheel, CountsItsStepsAndItsRim) {
  ExpectScenario(GetParam(), TACHOMETER_NULL_18X25MM);
}

// Rim speeds: 1000 / DIFF turns per second × π × 0.025 m.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ProgramForAnotherWheel,
    ::testing::Values(
        Scenario{"SeventeenStepsShowNothing",
                 At(100, "wheel*17") + At(200, "move") + At(300, kChord), 0, kPrompt + kExiting,
                 ""},
        Scenario{"EighteenStepsMakeATurn", At(100, "wheel*18") + At(200, "move") + At(300, kChord),
                 0, kPrompt + kFirstReadout + kExiting, ""},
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

// Started with standard output closed, the program still has somewhere to write: nothing it
// opens later takes the place of standard output.
TEST(ProgramOutput, ClosedStandardStreamsGetTheNullDevice) {
  const ProgramRun run = PlayInShell(ThreeReadouts(), "exec \"$0\" >&- 2>&-");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(ProgramOnATerminal, TitlesTheTerminalAndClearsItForEachReadout) {
  TempFile script(At(100, "wheel*24") + At(200, "move") + At(300, kChord));
  const ProgramRun run = RunProgram(
      TACHOMETER_NULL, {.environment = {"TACHOMETER_SCRIPT=" + script.path()}, .onTerminal = true});
  EXPECT_EQ(run.exitCode, 0);
  // A terminal turns each line end into a carriage return and a line feed.
  std::string readout = kFirstReadout;
  for (std::size_t at = 0; (at = readout.find('\n', at)) != std::string::npos; at += 2)
    readout.replace(at, 1, "\r\n");
  EXPECT_EQ(run.out, "\x1b]0;Vantrel - Quillomar\x07" +
                         std::string("Press both left and right mouse buttons to exit...\r\n") +
                         "\x1b[H\x1b[2J\x1b[3J" + readout + "Exiting...\r\n");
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

// Clearing the screen and the three lines of the frame go out together, so a half-drawn
// frame is never on the screen; and the terminal was asked about once, at start.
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
  EXPECT_EQ(four.ioctls, one.ioctls) << "ioctls for three more readouts";
}

}  // namespace
