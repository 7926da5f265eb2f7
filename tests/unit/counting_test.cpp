// The count (tachometer/counting.cpp): when its readout is redrawn and what the wait loop
// waits for, played through the wait loop's own steps on a virtual clock.
#include "tachometer/counting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// The hook's travel as a wake-up at `atMs` finds it.
struct Arrival {
  DWORD atMs;
  std::int64_t total;
  std::int32_t firstDelta = WHEEL_DELTA;
};

// A redraw: when, and the notches it showed.
struct Drawn {
  DWORD atMs;
  double notches;
  bool operator==(const Drawn&) const = default;
};

void PrintTo(const Drawn& d, std::ostream* os) {
  *os << "{" << d.notches << " at " << d.atMs << "}";
}

struct Played {
  std::vector<Drawn> drawn;
  std::vector<DWORD> timeOuts;  // the wake-ups that came from the wait's time-out
};

// From `startMs`: at each wake-up the hook's travel is taken and a due redraw drawn; the wait
// then lasts until the next arrival, or until WaitMs when that is sooner.
Played Play(const std::vector<Arrival>& arrivals, DWORD startMs = 0) {
  WheelCounter counter{CountSettings{}};
  Played played;
  SignedTravel travel;
  DWORD now = startMs;
  std::size_t next = 0;
  for (int wakeUps = 0; wakeUps < 10000; ++wakeUps) {
    counter.Take(travel, now);
    if (const auto due = counter.Due(now)) played.drawn.push_back({now, due->notches});
    const DWORD wait = counter.WaitMs(now);
    const bool arrivalFirst =
        next < arrivals.size() && (wait == INFINITE || arrivals[next].atMs - now <= wait);
    if (!arrivalFirst && wait == INFINITE) return played;
    if (arrivalFirst) {
      now = arrivals[next].atMs;
      travel.total = arrivals[next].total;
      travel.firstDelta = arrivals[next].firstDelta;
      ++next;
    } else {
      now += wait;
      played.timeOuts.push_back(now);
    }
  }
  ADD_FAILURE() << "the wait loop never went to sleep for good";
  return played;
}

// A notch every `everyMs` from `fromMs`, `notches` of them.
std::vector<Arrival> Steady(DWORD fromMs, DWORD everyMs, int notches) {
  std::vector<Arrival> arrivals;
  for (int n = 1; n <= notches; ++n)
    arrivals.push_back({fromMs + static_cast<DWORD>(n - 1) * everyMs, n * WHEEL_DELTA});
  return arrivals;
}

struct RedrawCase {
  std::string name;
  std::vector<Arrival> arrivals;
  std::vector<Drawn> drawn;
  std::vector<DWORD> timeOuts;
  DWORD startMs = 0;
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name; }

class CountRedraws : public ::testing::TestWithParam<RedrawCase> {};

TEST_P(CountRedraws, ComeAtMostEvery100MsAndWithin100MsOfTheLastChange) {
  const RedrawCase& c = GetParam();
  const Played played = Play(c.arrivals, c.startMs);
  EXPECT_EQ(played.drawn, c.drawn);
  EXPECT_EQ(played.timeOuts, c.timeOuts);
}

constexpr DWORD kBeforeWrap = 0xFFFFFFFFu - 149;  // the clock wraps 150 ms after the start

INSTANTIATE_TEST_SUITE_P(
    Wheels, CountRedraws,
    ::testing::Values(
        RedrawCase{"TheStartAtOnce", {}, {{0, 0}}, {}},
        // After a quiet spell the first change is drawn at once.
        RedrawCase{"ANotchAfterAQuietSpell", {{500, 120}}, {{0, 0}, {500, 1}}, {}},
        // A notch every 10 ms from 100 to 390: a redraw every 100 ms, and the last
        // count by the wait's time-out 100 ms after the redraw before.
        RedrawCase{"FasterThanTheRate",
                   Steady(100, 10, 30),
                   {{0, 0}, {100, 1}, {200, 11}, {300, 21}, {400, 30}},
                   {400}},
        // Back to the count shown before a redraw was due: nothing to redraw, nothing
        // to wait for.
        RedrawCase{
            "BackToTheCountShown", {{100, 120}, {150, 240}, {160, 120}}, {{0, 0}, {100, 1}}, {}},
        // Wake-ups that bring no travel (the mouse moved) redraw nothing.
        RedrawCase{
            "MovesWithoutTheWheel", {{100, 120}, {300, 120}, {500, 120}}, {{0, 0}, {100, 1}}, {}},
        // The first report's way is forward: back first counts up.
        RedrawCase{"BackFirst", {{100, -240, -120}}, {{0, 0}, {100, 2}}, {}},
        // The rate holds across a wrap of the 32-bit clock.
        RedrawCase{"AcrossTheClocksWrap",
                   Steady(kBeforeWrap + 100, 10, 15),
                   {{kBeforeWrap, 0},
                    {kBeforeWrap + 100, 1},
                    {kBeforeWrap + 200, 11},
                    {kBeforeWrap + 300, 15}},
                   {kBeforeWrap + 300},
                   kBeforeWrap}),
    [](const ::testing::TestParamInfo<RedrawCase>& param) { return param.param.name; });

// At the exit chord the latest count is drawn however recent the redraw before, and only if
// it is not the one shown.
TEST(CountAtTheChord, IsDrawnOnlyWhenNotShown) {
  WheelCounter counter{CountSettings{}};
  SignedTravel travel;
  counter.Take(travel, 0);
  ASSERT_TRUE(counter.Due(0));
  EXPECT_FALSE(counter.Unshown(10)) << "the count shown is the latest";
  travel.total = 3 * WHEEL_DELTA;
  travel.firstDelta = WHEEL_DELTA;
  counter.Take(travel, 20);
  EXPECT_FALSE(counter.Due(20)) << "20 ms after the redraw before";
  const std::optional<CountReading> last = counter.Unshown(20);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->notches, 3);
  EXPECT_EQ(counter.WaitMs(20), INFINITE);
}

}  // namespace
