// The whole program, from start-up to exit, on the null input source playing a script.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/process_cost.h"
#include "tests/program_output.h"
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
        Scenario{"TurnsAreTimedBetweenReadouts",
                 At(100, "wheel*24") + At(200, "move") + At(300, "wheel*24") + At(800, "move") +
                     At(900, kChord),
                 0,
                 kPrompt + kFirstReadout + FramedReadout(" DIFF:600ms --> 100 rpm --> 0.12 m/s ") +
                     kExiting,
                 ""},
        Scenario{"StepsBeyondATurnAreDropped",
                 At(100, "wheel*30") + At(200, "move") + At(300, "wheel*18") + At(400, "move") +
                     At(500, "wheel*6") + At(600, "move") + At(700, kChord),
                 0,
                 kPrompt + kFirstReadout + FramedReadout(" DIFF:400ms --> 150 rpm --> 0.18 m/s ") +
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
                 At(100, "wheel*18") + At(200, "move") + At(300, "wheel*18") + At(800, "move") +
                     At(900, kChord),
                 0,
                 kPrompt + kFirstReadout + FramedReadout(" DIFF:600ms --> 100 rpm --> 0.13 m/s ") +
                     kExiting,
                 ""},
        Scenario{"TurnOf100ms",  // 0.7854 m/s; the 23 mm wheel gives 0.72
                 At(100, "wheel*18") + At(200, "move") + At(250, "wheel*18") + At(300, "move") +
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

}  // namespace
