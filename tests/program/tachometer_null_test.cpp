// The whole program, from start-up to exit, on the null input source playing a script.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_reading.h"
#include "tests/support/process_cost.h"
#include "tests/support/program_output.h"
#include "tests/support/syscall_counter.h"
#include "tests/support/run_program.h"

namespace {

const std::string kChord = "ldown\nrdown\n";

ProgramRun Play(const std::string& script, const char* program,
                const std::vector<std::string>& arguments = {}) {
  TempFile file(script);
  return RunProgram(program,
                    {.arguments = arguments, .environment = {"TACHOMETER_SCRIPT=" + file.path()}});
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

// ---- Options.

// The wheel named at run time: a turn of --steps notches, the rim of --diameter millimetres.
class ProgramWithAWheelOption : public ::testing::TestWithParam<Scenario> {};

TEST_P(ProgramWithAWheelOption, CountsItsNotchesAndItsRim) {
  const Scenario& s = GetParam();
  ExpectScenario(s, s.name.starts_with("Built") ? TACHOMETER_NULL_18X25MM : TACHOMETER_NULL);
}

const std::vector<std::string> k12x50 = {"--steps", "12", "--diameter", "50"};

// Two turns of `notches` each, `ms` apart, each shown at the next movement.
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
        Scenario{"DiameterAloneKeepsTheBuildsSteps",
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

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A path where nothing is yet, and nothing is left after the test.
class NewFile {
 public:
  NewFile() : path_(placeholder_.path() + ".csv") {}
  ~NewFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  TempFile placeholder_{""};
  std::string path_;
};

// The figures of each line, having checked that each time is when its turn ended: the
// wall clock while the program ran, less how long before its readout the turn ended.
std::vector<std::string> LoggedFigures(const std::string& log, std::int64_t before,
                                       std::int64_t after, std::int64_t sinceTurnEnded = 100) {
  std::string wrong;
  const std::vector<LogEntry> entries = ReadLog(log, &wrong);
  EXPECT_EQ(wrong, "") << log;
  std::vector<std::string> figures;
  for (const LogEntry& entry : entries) {
    EXPECT_GE(entry.unixMilliseconds, before - sinceTurnEnded - 1) << log;
    EXPECT_LE(entry.unixMilliseconds, after - sinceTurnEnded + 1) << log;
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

// The readout waits for the next wake-up; the time logged is still when the turn ended.
TEST(ProgramWithALog, TimeIsWhenTheTurnEndedNotWhenItWasShown) {
  NewFile log;
  const std::int64_t before = WallClockNow();
  const ProgramRun run = Play(At(100, "wheel*24") + At(60100, "move") + At(60200, kChord),
                              TACHOMETER_NULL, {"--log", log.path()});
  const std::int64_t after = WallClockNow();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(LoggedFigures(Contents(log.path()), before, after, 60000),
            std::vector<std::string>{"0,0,0.000"});
}

TEST(ProgramWithALog, DashPutsCleanCsvOnStandardOutputAndTheReadoutsOnError) {
  const std::int64_t before = WallClockNow();
  const ProgramRun run = Play(kTwoTurns, TACHOMETER_NULL, {"--log", "-"});
  const std::int64_t after = WallClockNow();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(LoggedFigures(run.out, before, after), kTwoLogged);
  EXPECT_EQ(run.err, kPrompt + kTwoReadouts + kExiting);
}

TEST(ProgramWithALog, DashOnATerminalClearsTheReadoutsOnStandardError) {
  TempFile script(kTwoTurns);
  const ProgramRun run =
      RunProgram(TACHOMETER_NULL, {.arguments = {"--log", "-", "--steps", "24"},
                                   .environment = {"TACHOMETER_SCRIPT=" + script.path()},
                                   .onTerminal = true});
  EXPECT_EQ(run.exitCode, 0);
  // The log is opened, and its header written, before the console is touched.
  EXPECT_TRUE(run.out.starts_with(OnTerminal(kLogHeader) + "\x1b]0;Vantrel - Quillomar\x07"))
      << run.out;
  EXPECT_NE(run.out.find("\x1b[H\x1b[2J\x1b[3J" + OnTerminal(kFirstReadout)), std::string::npos)
      << run.out;
}

struct Unopenable {
  std::string name;
  std::string path;
  std::string reason;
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
  EXPECT_EQ(run.out, "tachometer: cannot open the log " + u.path + ": " + u.reason + "\r\n")
      << "no title, nothing else";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ProgramWithAnUnopenableLog,
    ::testing::Values(Unopenable{"InAFolderThatIsNotThere", "/nonexistent-folder/run.csv",
                                 "No such file or directory"},
                      Unopenable{"AFolder", "/tmp", "Is a directory"}),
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
