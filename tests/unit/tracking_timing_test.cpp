// When the hook says a turn ended: at the report that completes it, by the report's own time.
// The stand-in platform's clock is the record's time; Windows reads its own clock as each
// notification arrives, which the injector and the clock test check there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tachometer/tachometer.h"

namespace {

// A wheel that reports every `interval` ms: `reports` reports of `delta` each, the first at
// `interval` ms.
struct TimedWheel {
  std::string name;
  int delta;
  DWORD interval;
  int reports;
  TurnTimes latest;  // the latest turn the hook has seen end
};

void PrintTo(const TimedWheel& w, std::ostream* os) { *os << w.name; }

class TurnTiming : public ::testing::TestWithParam<TimedWheel> {
 protected:
  void SetUp() override { ResetSharedState(); }
};

TEST_P(TurnTiming, TurnEndsAtTheReportThatCompletesIt) {
  const TimedWheel& w = GetParam();
  for (int report = 1; report <= w.reports; ++report) {
    MSLLHOOKSTRUCT record{};
    record.mouseData = static_cast<DWORD>(static_cast<WORD>(w.delta)) << 16;
    record.time = w.interval * static_cast<DWORD>(report);
    LowLevelMouseProc(HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&record));
  }
  EXPECT_EQ(shared.lastTurn.began, w.latest.began);
  EXPECT_EQ(shared.lastTurn.ended, w.latest.ended);
  EXPECT_EQ(counts, std::abs(w.delta) * w.reports);
}

// A turn of the default wheel is 24 notches, 2880 in the record's units.
INSTANTIATE_TEST_SUITE_P(
    Reports, TurnTiming,
    ::testing::Values(TimedWheel{"OneNotchEach", 120, 10, 48, {240, 480}},
                      TimedWheel{"TwoNotchesEach", 240, 8, 24, {96, 192}},
                      TimedWheel{"BackwardsAsForwards", -240, 8, 24, {96, 192}},
                      // 3000 and 6000 pass the ends of the first two turns, at 2880 and 5760.
                      TimedWheel{"FiveNotchesEach", 600, 8, 10, {40, 80}},
                      TimedWheel{"AQuarterNotchEach", 30, 1, 192, {96, 192}},
                      // A report of more than a turn: its last turn took no time.
                      TimedWheel{"MoreThanATurnInOneReport", 6000, 50, 2, {100, 100}}),
    [](const ::testing::TestParamInfo<TimedWheel>& param) { return param.param.name; });

TEST_F(TurnTiming, AWheelOfOtherNotchesCountsItsOwnTurn) {
  shared.wheel = Wheel{12, 50};
  MSLLHOOKSTRUCT record{};
  record.mouseData = static_cast<DWORD>(WHEEL_DELTA) << 16;
  for (DWORD notch = 1; notch <= 24; ++notch) {
    record.time = notch * 5;
    LowLevelMouseProc(HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&record));
  }
  EXPECT_EQ(shared.lastTurn.began, 60u);
  EXPECT_EQ(shared.lastTurn.ended, 120u);
}

}  // namespace

// Every turn's end is kept for the wait loop, however many come before it wakes.
class TurnStore : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }

  static void Report(int delta, DWORD time) {
    MSLLHOOKSTRUCT record{};
    record.mouseData = static_cast<DWORD>(static_cast<WORD>(delta)) << 16;
    record.time = time;
    LowLevelMouseProc(HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&record));
  }
};

// One notch every 2 ms: turns of 48 ms, the first ending at 48 ms.
TEST_F(TurnStore, KeepsEachTurnWithItsOwnTimes) {
  for (DWORD notch = 1; notch <= 24 * 5; ++notch) Report(120, notch * 2);
  ASSERT_EQ(shared.turnEnds.size(), 5u);
  for (std::size_t i = 1; i < shared.turnEnds.size(); ++i) {
    EXPECT_EQ(shared.turnEnds[i].times.began, 48 * i) << i;
    EXPECT_EQ(shared.turnEnds[i].times.ended, 48 * (i + 1)) << i;
    EXPECT_EQ(shared.turnEnds[i].turns, 1u) << i;
  }
}

// A report of two and a half turns after a turn that ended at 100 ms: the first of them began
// there, the second took no time of its own, as the readout shows it.
TEST_F(TurnStore, TurnsInsideOneReportTakeNoTime) {
  Report(24 * 120, 100);
  Report(60 * 120, 400);
  ASSERT_EQ(shared.turnEnds.size(), 3u);
  EXPECT_EQ(shared.turnEnds[1].times.began, 100u);
  EXPECT_EQ(shared.turnEnds[1].times.ended, 400u);
  EXPECT_EQ(shared.turnEnds[2].times.began, 400u);
  EXPECT_EQ(shared.turnEnds[2].times.ended, 400u);
}

// 300 turns of 24 ms before the loop wakes: the last 45 merge into the 256th entry, which
// begins where the 255th ended and ends with the 300th.
TEST_F(TurnStore, FullStoreMergesFurtherTurnsIntoItsLastEntry) {
  for (DWORD turn = 1; turn <= 300; ++turn) Report(24 * 120, turn * 24);
  ASSERT_EQ(shared.turnEnds.size(), TurnEnds::kCapacity);
  const TurnEnd& last = shared.turnEnds.back();
  EXPECT_EQ(last.turns, 45u);
  EXPECT_EQ(last.times.began, 255u * 24);
  EXPECT_EQ(last.times.ended, 300u * 24);
  EXPECT_EQ(shared.turnEnds[254].times.ended, 255u * 24);
  EXPECT_EQ(shared.turnEnds[254].turns, 1u);

  Revolution revolution;
  revolution.clockStarted = true;
  MeasureRevolution(revolution, last.times, shared.wheel, last.turns);
  EXPECT_EQ(revolution.diffTime, 24u) << "the merged turns' mean";
  EXPECT_EQ(revolution.spanTime, 45u * 24);
  EXPECT_EQ(revolution.rpm, 2500);
}
