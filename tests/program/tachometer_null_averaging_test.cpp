// The turns of one wake-up on the null source: more of them than the store of turn ends holds,
// and with --average the edges of its windows: turns that took no time, a clock started by a
// batch that is already due, and the summary over readouts of different speeds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_reading.h"
#include "tests/support/null_script.h"
#include "tests/support/program_output.h"
#include "tests/support/run_program.h"

namespace {

// ---- A flood: more turns in one wake-up than the store of turn ends holds.

// The clock starts at 100; then a wheel at 1,250 rpm (a notch every 2 ms, a turn every 48 ms)
// whose next 300 turns are read together at 14,500, as by a program held up for 14.4 s. That
// is more than the store of turn ends holds (TurnEnds::kCapacity): its last entry merges the
// rest, and must end when the 300th turn did and count every turn it merged. π × 0.023 m /
// 0.048 s is 1.505 m/s.
const std::string kFloodOf300Turns =
    At(100, "wheel*24") + At(14500, "wheel*7200 every=2") + At(15000, kChord);
const std::string kFloodSummary =
    "300 turns in 14.40 s: 1250.0 / 1250.0 / 1250.0 rpm (min / mean / max), 1.51 m/s mean\n";

struct Flood {
  std::string name;
  std::vector<std::string> arguments;
  std::string readouts;  // after the prompt
};

void PrintTo(const Flood& f, std::ostream* os) { *os << f.name; }

class ProgramAfterAFlood : public ::testing::TestWithParam<Flood> {};

TEST_P(ProgramAfterAFlood, TimesAndCountsEveryTurnOfTheFullStore) {
  const Flood& f = GetParam();
  const ProgramRun run = Play(kFloodOf300Turns, TACHOMETER_NULL, f.arguments);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kPrompt + f.readouts + kExiting + kFloodSummary);
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Readouts, ProgramAfterAFlood,
    ::testing::Values(
        // The latest turn shown alone: the merged entry's, the mean of the turns it merged.
        Flood{"EachTurn",
              {"--summary"},
              kFirstReadout + FramedReadout(" DIFF:48ms --> 1250 rpm --> 1.51 m/s ")},
        // All 300 in one readout, from the clock's start to the end of the latest turn.
        Flood{"Averaged",
              {"--average", "1", "--summary"},
              kZerosAveraged + FramedReadout(" DIFF:48.00ms --> 1250.0 rpm --> 1.51 m/s ")}),
    [](const ::testing::TestParamInfo<Flood>& param) { return param.param.name; });

// ---- --average: the edges of a window.

// One report of two turns at 100: the first starts the clock, the second ends in the same
// report and took no time. No window closes on it alone: the wait never times out, and a
// wake-up after its window (a move at 1500) shows and logs nothing. It joins the next timed
// turn's readout: the turn ending at 2000 is due at once, 2 turns since the clock started.
// The reports tell the speed: one turn, from 48 notches at 100 to 72 at 2000, in 1.9 s, so
// 31.6 rpm and π × 0.023 m / 1.9 s = 0.038 m/s (the two turns' ends alone would say 950 ms).
TEST(ProgramWithAverage, WaitsWithTurnsOfNoTimeUntilATimedOneJoinsThem) {
  NewFile log;
  const WaitedRun waited = PlayCountingWaits(
      TACHOMETER_NULL,
      At(100, "wheel delta=5760") + At(1500, "move") + At(2000, "wheel*24") + At(3500, kChord),
      {"--average", "1", "--log", log.path()});
  EXPECT_EQ(waited.run.exitCode, 0);
  EXPECT_EQ(waited.run.out, kPrompt + kZerosAveraged +
                                FramedReadout(" DIFF:1900.00ms --> 31.6 rpm --> 0.04 m/s ") +
                                kExiting);
  EXPECT_EQ(TimedWaits(waited.waits), std::vector<std::string>{})
      << ::testing::PrintToString(waited.waits);
  EXPECT_EQ(AveragedFigures(Contents(log.path()), kAveragedHeader),
            (std::vector<std::string>{"0.000,0.0,0.000,0", "1900.000,31.6,0.038,2"}));
}

// A batch read 1.43 s late: notches made every 10 ms from 100 to 1530. Its first turn, ending
// at 330, starts the clock; five turns of 240 ms follow, and their window closed long before
// the wake-up. That wake-up shows one readout, theirs, with no frame of zeros before it: 250.0
// rpm and π × 0.023 m / 0.24 s = 0.301 m/s. The log still says when the clock started.
TEST(ProgramWithAverage, ShowsOneReadoutWhenTheTurnThatStartsTheClockComesWithADueOne) {
  NewFile log;
  const ProgramRun run = Play(At(1530, "wheel*144 every=10") + At(3000, kChord), TACHOMETER_NULL,
                              {"--average", "1", "--log", log.path()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            kPrompt + FramedReadout(" DIFF:240.00ms --> 250.0 rpm --> 0.30 m/s ") + kExiting);
  EXPECT_EQ(AveragedFigures(Contents(log.path()), kAveragedHeader),
            (std::vector<std::string>{"0.000,0.0,0.000,0", "240.000,250.0,0.301,5"}));
}

// Turns every `firstMs` for the window after the clock starts at 100, then every `secondMs`
// for the next: two readouts, of 600 and of 1,200 rpm in either order.
struct TwoSpeeds {
  std::string name;
  int firstMs;
  int secondMs;
};

void PrintTo(const TwoSpeeds& s, std::ostream* os) { *os << s.name; }

std::string ReadoutAt(int turnMs) {
  return turnMs == 100 ? FramedReadout(" DIFF:100.00ms --> 600.0 rpm --> 0.72 m/s ")
                       : FramedReadout(" DIFF:50.00ms --> 1200.0 rpm --> 1.45 m/s ");
}

class ProgramWithAverageAtTwoSpeeds : public ::testing::TestWithParam<TwoSpeeds> {};

// The summary's least and greatest are those of the readouts, whichever came first; its mean
// is that of every turn: 30 turns in 2 s, 900 rpm and 15 × π × 0.023 m/s = 1.08 m/s.
TEST_P(ProgramWithAverageAtTwoSpeeds, SummarySaysTheLeastAndGreatestReadout) {
  const TwoSpeeds& s = GetParam();
  std::string script = At(100, "wheel*24");
  for (int tick = 100 + s.firstMs; tick <= 1100; tick += s.firstMs) script += At(tick, "wheel*24");
  for (int tick = 1100 + s.secondMs; tick <= 2100; tick += s.secondMs)
    script += At(tick, "wheel*24");
  const ProgramRun run =
      Play(script + At(2500, kChord), TACHOMETER_NULL, {"--average", "1", "--summary"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            kPrompt + kZerosAveraged + ReadoutAt(s.firstMs) + ReadoutAt(s.secondMs) + kExiting +
                "30 turns in 2.00 s: 600.0 / 900.0 / 1200.0 rpm (min / mean / max), 1.08 m/s "
                "mean\n");
}

INSTANTIATE_TEST_SUITE_P(Wheels, ProgramWithAverageAtTwoSpeeds,
                         ::testing::Values(TwoSpeeds{"SpeedingUp", 100, 50},
                                           TwoSpeeds{"SlowingDown", 50, 100}),
                         [](const ::testing::TestParamInfo<TwoSpeeds>& param) {
                           return param.param.name;
                         });

}  // namespace
