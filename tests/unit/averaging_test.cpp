// Averaged readouts (tachometer/averaging.cpp): which turns each readout averages and when it
// comes, played through the wait loop's own steps against wheels of known timing.
#include "tachometer/averaging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// A turn end as the store holds it: when it ended on the fine clock, how many turns the entry
// counts, and when the wait loop gets it (its wake-up, on the millisecond clock).
struct Arrival {
  DWORD atMs;
  std::uint64_t endedUs;
  std::uint32_t turns = 1;
};

// A readout and the wake-up it came at.
struct Shown {
  DWORD atMs;
  std::uint64_t spanUs;
  std::uint32_t turns;
  bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
  *os << "{at " << s.atMs << " ms: " << s.turns << " turns in " << s.spanUs << " us}";
}

struct Played {
  std::vector<Shown> shown;
  std::vector<DWORD> timeOuts;  // the wake-ups that came from the wait's time-out
};

// The wait loop's steps: at each wake-up the turns that arrived are taken and a due readout is
// shown; the wait then lasts until the next arrival, or until WaitMs when that is sooner. Turn
// ends are dated on the turn clock when they arrive, as a source that reads them late does.
Played Play(std::uint32_t windowMs, const std::vector<Arrival>& arrivals) {
  TurnAverager averager(windowMs);
  Played played;
  DWORD now = 0;
  std::size_t next = 0;
  const auto showDue = [&] {
    if (const auto due = averager.Due(now)) played.shown.push_back({now, due->spanUs, due->turns});
  };
  for (int wakeUps = 0; wakeUps < 100000; ++wakeUps) {
    const DWORD wait = averager.WaitMs(now);
    const bool arrivalFirst =
        next < arrivals.size() && (wait == INFINITE || arrivals[next].atMs <= now + wait);
    if (!arrivalFirst && wait == INFINITE) return played;
    if (arrivalFirst) {
      now = arrivals[next].atMs;
      for (; next < arrivals.size() && arrivals[next].atMs == now; ++next) {
        TurnEnd end;
        end.times.endedUs = arrivals[next].endedUs;
        end.times.endedOnTurnClock = now;
        end.turns = arrivals[next].turns;
        averager.Take(end);
      }
    } else {
      now += wait;
      played.timeOuts.push_back(now);
    }
    showDue();
  }
  ADD_FAILURE() << "the wait loop never went to sleep for good";
  return played;
}

// Turns that ended at these milliseconds, each arriving at its end.
std::vector<Arrival> EndsAtMs(const std::vector<DWORD>& endsMs) {
  std::vector<Arrival> arrivals;
  for (const DWORD ms : endsMs) arrivals.push_back({ms, std::uint64_t{ms} * 1000});
  return arrivals;
}

struct Case {
  std::string name;
  std::uint32_t windowMs;
  std::vector<Arrival> arrivals;
  std::vector<Shown> shown;
  std::vector<DWORD> timeOuts;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Averaging : public ::testing::TestWithParam<Case> {};

TEST_P(Averaging, ShowsEachReadoutsOwnTurnsWhenDue) {
  const Case& c = GetParam();
  const Played played = Play(c.windowMs, c.arrivals);
  EXPECT_EQ(played.shown, c.shown);
  EXPECT_EQ(played.timeOuts, c.timeOuts);
}

// A wheel speeding up: 10 turns of 100 ms, then 20 of 50 and 40 of 25, after the turn that
// starts the clock at 0.
std::vector<Arrival> SpeedingUp() {
  std::vector<DWORD> ends = {0};
  for (const DWORD turnMs : {100u, 50u, 25u})
    for (DWORD i = 0; i < 1000 / turnMs; ++i) ends.push_back(ends.back() + turnMs);
  return EndsAtMs(ends);
}

INSTANTIATE_TEST_SUITE_P(
    Wheels, Averaging,
    ::testing::Values(
        Case{"SpeedingUpEachReadoutAveragesOnlyItsOwnTurns",
             1000,
             SpeedingUp(),
             {{1000, 1000000, 10}, {2000, 1000000, 20}, {3000, 1000000, 40}},
             {}},
        Case{"TurnsLongerThanTheWindowShownAloneWithNoTimeOut",
             1000,
             EndsAtMs({0, 1500, 3000, 4700}),
             {{1500, 1500000, 1}, {3000, 1500000, 1}, {4700, 1700000, 1}},
             {}},
        // The wheel stops after two turns: they are shown when their window closes, 1
        // s after the clock started, and the wait then has no time-out.
        Case{"TurnsWaitingWhenTheWheelStopsShownWhenTheirWindowCloses",
             1000,
             EndsAtMs({0, 300, 600, 5000}),
             {{1000, 600000, 2}, {5000, 4400000, 1}},
             {1000}},
        // A window closes at 1000 while the next turn ends at 1010: 4 turns then; the
        // one ending at 1010 is shown a window after that readout, at 2000.
        Case{"AWindowClosingBeforeTheNextTurnShowsThoseBeforeIt",
             1000,
             EndsAtMs({0, 200, 400, 600, 800, 1010}),
             {{1000, 800000, 4}, {2000, 210000, 1}},
             {1000, 2000}},
        // Turns of 600 ms under a window of 1 s: a readout a second, of the turns
        // that ended since the one before, never one a turn.
        Case{"AtMostOneReadoutAWindow",
             1000,
             EndsAtMs({0, 600, 1200, 1800, 2400, 3000, 3600}),
             {{1000, 600000, 1}, {2000, 1200000, 2}, {3000, 1200000, 2}, {4000, 600000, 1}},
             {1000, 2000, 4000}},
        // When the store is full, its last entry counts several turns.
        Case{"MergedStoreEntriesCountEachTurn",
             1000,
             {{0, 0}, {1000, 1000000, 5}},
             {{1000, 1000000, 5}},
             {}},
        // Turns completed in the report of the turn last shown took no time: they
        // join the next readout, and no window closes on them alone.
        Case{"TurnsOfNoTimeJoinTheNextReadout",
             1000,
             {{0, 0}, {1000, 1000000}, {1001, 1000000}, {1100, 1100000}},
             {{1000, 1000000, 1}, {2000, 100000, 2}},
             {2000}},
        // A clock that stepped back starts it again: no readout spans the step.
        Case{"AClockThatSteppedBackStartsItAgain",
             1000,
             {{5000, 5000000}, {5100, 5100000}, {5200, 200000}, {6300, 1300000}},
             {{6300, 1100000, 1}},
             {}}),
    [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

// A steady wheel read by a mouse polled every `pollUs`, with a clock of 1 µs steps: each turn
// end is stamped at the first poll after it truly happened, and the poll itself wavers. Every
// readout's mean must be within (one poll interval + the clock's step) / the time averaged of
// the true turn time.
struct Steady {
  double turnMs;
  std::uint64_t pollUs;
  std::uint32_t windowMs;
};

void PrintTo(const Steady& s, std::ostream* os) {
  *os << s.turnMs << " ms turns, polled every " << s.pollUs << " us, " << s.windowMs << " ms";
}

class SteadyWheel : public ::testing::TestWithParam<Steady> {};

TEST_P(SteadyWheel, EachMeanIsWithinAPollOfTheTrueTime) {
  const Steady& s = GetParam();
  // Each poll wavers by its own amount, the same for every turn it reports.
  const auto jitterUs = [&](std::uint64_t poll) {
    return std::minstd_rand(static_cast<unsigned>(poll))() % (s.pollUs / 10 + 1);
  };
  std::vector<Arrival> arrivals;
  for (int turn = 0; turn <= static_cast<int>(10000 / s.turnMs); ++turn) {
    const double trueEndUs = 1000000.0 + turn * s.turnMs * 1000.0;
    const auto poll = static_cast<std::uint64_t>(std::ceil(trueEndUs / double(s.pollUs)));
    const std::uint64_t stampUs = poll * s.pollUs + jitterUs(poll);
    arrivals.push_back({static_cast<DWORD>(stampUs / 1000 + 1), stampUs});
  }
  const Played played = Play(s.windowMs, arrivals);
  ASSERT_GE(played.shown.size(), 4u);
  const double stampErrorUs = double(s.pollUs + s.pollUs / 10 + 1);
  for (std::size_t i = 0; i < played.shown.size(); ++i) {
    const Shown& shown = played.shown[i];
    const double meanMs = double(shown.spanUs) / 1000.0 / shown.turns;
    const double trueSpanUs = s.turnMs * 1000.0 * shown.turns;
    EXPECT_LE(std::abs(meanMs - s.turnMs) / s.turnMs, stampErrorUs / trueSpanUs)
        << ::testing::PrintToString(shown);
    // Only the turns left when the wheel stopped may take less than a window.
    if (i + 1 < played.shown.size()) {
      EXPECT_GE(double(shown.spanUs), (s.windowMs - s.turnMs) * 1000.0 - 2 * stampErrorUs - 2000)
          << "a readout averaged less than its window: " << ::testing::PrintToString(shown);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Mice, SteadyWheel,
                         ::testing::Values(Steady{20.04, 8000, 1000}, Steady{20.04, 1000, 1000},
                                           Steady{3.3, 8000, 500}, Steady{137.5, 8000, 2000}));

}  // namespace
