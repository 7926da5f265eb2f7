// Averaged readouts by the fit of every report (tachometer/wheel_fit.cpp, averaging.cpp), from
// a simulated wheel of known timing whose reports reach the program's own hook: each poll of
// the mouse that finds detents passed sends one report of them all, stamped in microseconds
// as an event device stamps it, and the readouts are taken as the wait loop takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/posix/posix_source.h"
#include "tachometer/averaging.h"

namespace {

constexpr int kNotches = 24;

// A wheel under a polled mouse. Its detents are unevenly placed, each off its place by a fixed
// amount, by default of up to 3 % of a pitch, as a real wheel's are.
struct SimulatedWheel {
  std::function<double(double us)> notchesBy;  // how far it has turned, in pitches
  double pollUs = 1000;
  double jitterUs = 50;  // each poll is late by up to this
  double untilUs = 5e6;
  double uneven = 0.03;  // the most a detent is off its place, in pitches
};

struct Report {
  double us;
  int notches;
};

// The offsets of the detents, at most 1 pitch, one set for every wheel here.
const std::vector<double>& DetentOffsets() {
  static const std::vector<double> offsets = [] {
    std::mt19937 random(24);
    std::uniform_real_distribution<double> offset(-1, 1);
    std::vector<double> made;
    for (int i = 0; i < kNotches; ++i) made.push_back(offset(random));
    return made;
  }();
  return offsets;
}

// Where detent `n` (the nth since the start) sits, in pitches.
double DetentAt(long n, double uneven = 0.03) {
  return static_cast<double>(n) + uneven * DetentOffsets()[n % kNotches];
}

long DetentsPassed(double pitches, double uneven) {
  long nearest = std::lround(pitches);
  if (nearest > 0 && DetentAt(nearest, uneven) > pitches) --nearest;
  return std::max(0L, nearest);
}

std::vector<Report> Reports(const SimulatedWheel& wheel) {
  std::mt19937 random(1);
  std::uniform_real_distribution<double> late(0, wheel.jitterUs);
  std::vector<Report> reports;
  long sent = 0;
  for (double poll = wheel.pollUs / 3; poll < wheel.untilUs; poll += wheel.pollUs) {
    const double at = poll + late(random);
    const long passed = DetentsPassed(wheel.notchesBy(at), wheel.uneven) - sent;
    if (passed == 0) continue;
    reports.push_back({at, static_cast<int>(passed)});
    sent += passed;
  }
  return reports;
}

// A readout and what it was worked out from.
struct Readout {
  double turnUs;      // as shown
  bool fitted;        // by the fit, not end to end
  double endToEndUs;  // the mean of its turns, end to end, on the same reports
  std::uint32_t turns;
  std::uint32_t turnsBefore;  // turns shown before it, the one that started the clock left out
};

class Hooked {
 public:
  Hooked() {
    ResetSharedState();
    shared.wheelReports.gathered = true;
    g_Hook = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, GetModuleHandleA(nullptr), 0);
  }
  ~Hooked() {
    UnhookWindowsHookEx(g_Hook);
    ResetSharedState();
  }
  Hooked(const Hooked&) = delete;
  Hooked& operator=(const Hooked&) = delete;
};

void Deliver(const Report& report) {
  MouseNotification notification;
  notification.message = WM_MOUSEWHEEL;
  notification.timeUs = static_cast<std::uint64_t>(report.us);
  notification.info.time = static_cast<DWORD>(notification.timeUs / 1000);
  notification.turnClockTime = notification.info.time;
  notification.info.mouseData = static_cast<DWORD>(static_cast<WORD>(-report.notches * WHEEL_DELTA))
                                << 16;
  QueueMouseNotification(notification);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// The wait loop's steps: a wake-up at each report and at each time-out the averager asks for.
// With `restAfterMs`, a turn after so long without one starts the clock again, as the wheel
// shown at rest does (--zero-after).
std::vector<Readout> Averaged(const std::vector<Report>& reports, std::uint32_t windowMs,
                              std::optional<DWORD> restAfterMs = std::nullopt) {
  const Hooked hooked;
  TurnAverager averager(windowMs, kNotches);
  std::vector<Readout> readouts;
  std::uint32_t shownTurns = 0;
  const auto showDue = [&](DWORD now) {
    const std::optional<AveragedTurns> due = averager.Due(now);
    if (!due) return;
    const double endToEndUs = static_cast<double>(due->spanUs) / due->turns;
    readouts.push_back(
        {due->MeanMs() * 1000, due->fittedTurnUs.has_value(), endToEndUs, due->turns, shownTurns});
    shownTurns += due->turns;
  };
  const auto timeOutsUntil = [&](DWORD& now, DWORD until) {
    for (DWORD wait; (wait = averager.WaitMs(now)) != INFINITE && now + wait < until;) {
      now += wait;
      showDue(now);
    }
  };
  DWORD now = 0;
  DWORD latestEnd = 0;
  for (const Report& report : reports) {
    timeOutsUntil(now, static_cast<DWORD>(report.us / 1000));
    now = static_cast<DWORD>(report.us / 1000);
    Deliver(report);
    const TurnEnds& ends = shared.turnEnds;
    if (ends.empty()) continue;
    if (restAfterMs && now - latestEnd > *restAfterMs) averager.StopClock();
    latestEnd = now;
    for (std::size_t i = 0; i < ends.size(); ++i) averager.Take(ends[i]);
    averager.TakeReports(shared.wheelReports);
    shared.turnEnds.Clear();
    shared.wheelReports.Taken();
    counts %= shared.wheel.TravelPerTurn();
    showDue(now);
  }
  timeOutsUntil(now, INFINITE);
  return readouts;
}

std::function<double(double)> Steady(double turnUs) {
  return [turnUs](double us) { return us / turnUs * kNotches; };
}

double ErrorPct(double us, double trueUs) { return std::abs(us - trueUs) / trueUs * 100; }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// ---- A steady wheel.

struct SteadyCase {
  std::string name;
  double turnUs;
  double pollUs;
  double uneven = 0.03;
};

void PrintTo(const SteadyCase& c, std::ostream* os) { *os << c.name; }

class SteadyWheelFitted : public ::testing::TestWithParam<SteadyCase> {};

// About one poll, or one notch where notches come slower, over √N and the time fitted: four
// times that, for every readout.
TEST_P(SteadyWheelFitted, EachReadoutIsWithinItsEstimateAndFinerThanEndToEnd) {
  const SteadyCase& c = GetParam();
  const std::vector<Readout> readouts =
      Averaged(Reports({Steady(c.turnUs), c.pollUs, 50, 5e6, c.uneven}), 1000);
  ASSERT_GE(readouts.size(), 4u);
  std::vector<double> fitErrors, endErrors;
  for (const Readout& readout : readouts) {
    const double spanUs = readout.turns * c.turnUs;
    const double reports = spanUs / std::max(c.pollUs, c.turnUs / kNotches);
    const double estimatePct = c.pollUs / (std::sqrt(reports) * spanUs) * 100;
    EXPECT_TRUE(readout.fitted);
    EXPECT_LE(ErrorPct(readout.turnUs, c.turnUs), 4 * estimatePct)
        << readout.turns << " turns after " << readout.turnsBefore;
    fitErrors.push_back(ErrorPct(readout.turnUs, c.turnUs));
    endErrors.push_back(ErrorPct(readout.endToEndUs, c.turnUs));
  }
  EXPECT_LT(Median(fitErrors), Median(endErrors));
}

// Speeds off the polls' grid (× 1.0137), where end to end is not exact by alignment.
INSTANTIATE_TEST_SUITE_P(
    Mice, SteadyWheelFitted,
    ::testing::Values(SteadyCase{"Rpm300At125Hz", 60e6 / (300 * 1.0137), 8000},
                      SteadyCase{"Rpm300At1000Hz", 60e6 / (300 * 1.0137), 1000},
                      SteadyCase{"Rpm6000At125Hz", 60e6 / (6000 * 1.0137), 8000},
                      SteadyCase{"Rpm6000At1000Hz", 60e6 / (6000 * 1.0137), 1000},
                      SteadyCase{"Rpm1200At8000Hz", 60e6 / (1200 * 1.0137), 125},
                      // Detents far off their places, which only their own intercepts take out.
                      SteadyCase{"VeryUnevenRpm300At8000Hz", 60e6 / (300 * 1.0137), 125, 0.3}),
    [](const ::testing::TestParamInfo<SteadyCase>& param) { return param.param.name; });

// ---- A single turn, longer than the window: both its ends are the same notch position, so
// the fit is the two ends.

TEST(SingleTurnFitted, IsItsTwoEnds) {
  const std::vector<Readout> readouts =
      Averaged(Reports({Steady(1.5e6 * 1.0137), 1000, 50, 8e6}), 1000);
  ASSERT_GE(readouts.size(), 3u);
  for (const Readout& readout : readouts) {
    EXPECT_EQ(readout.turns, 1u);
    EXPECT_TRUE(readout.fitted);
    EXPECT_DOUBLE_EQ(readout.turnUs, readout.endToEndUs);
  }
}

// ---- A wheel speeding up steadily, from 600 to 1,200 rpm in 3 s.

TEST(SpeedingUpWheelFitted, LiesBetweenItsFirstAndLastTurn) {
  const double startRate = 600.0 / 60e6 * kNotches;  // notches a µs
  const double rise = (1200.0 - 600.0) / 60e6 * kNotches / 3e6;
  const auto notchesBy = [&](double us) { return startRate * us + rise * us * us / 2; };
  // When turn `k` ends, at its detent.
  const auto turnEndUs = [&](double turn) {
    const double pitches = DetentAt(static_cast<long>(turn) * kNotches);
    return (-startRate + std::sqrt(startRate * startRate + 2 * rise * pitches)) / rise;
  };
  const std::vector<Readout> readouts = Averaged(Reports({notchesBy, 1000, 50, 3e6}), 1000);
  ASSERT_GE(readouts.size(), 2u);
  // The clock started at the end of turn 1.
  for (const Readout& readout : readouts) {
    const double first = readout.turnsBefore + 2.0;
    const double last = readout.turnsBefore + 1.0 + readout.turns;
    const double firstUs = turnEndUs(first) - turnEndUs(first - 1);
    const double lastUs = turnEndUs(last) - turnEndUs(last - 1);
    // One poll over the time fitted, either way.
    const double toleranceUs = 1000.0 / readout.turns;
    EXPECT_TRUE(readout.fitted);
    EXPECT_LE(readout.turnUs, firstUs + toleranceUs) << "turns " << first << " to " << last;
    EXPECT_GE(readout.turnUs, lastUs - toleranceUs) << "turns " << first << " to " << last;
  }
}

// ---- A wheel that stops inside a window and goes on: that readout is the mean of its turns,
// end to end, stop included; those before and after are fitted.

struct Stop {
  std::string name;
  double atUs, forUs;
};

void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }

class StoppingWheelAveraged : public ::testing::TestWithParam<Stop> {};

TEST_P(StoppingWheelAveraged, ShowsTheReadoutWithTheStopEndToEnd) {
  const Stop& stop = GetParam();
  const double turnUs = 60e6 / (1000 * 1.0137);
  const auto notchesBy = [&](double us) {
    const double moving = us < stop.atUs ? us : std::max(stop.atUs, us - stop.forUs);
    return moving / turnUs * kNotches;
  };
  const std::vector<Readout> readouts = Averaged(Reports({notchesBy, 1000, 50, 4.5e6}), 1000);
  ASSERT_GE(readouts.size(), 4u);
  const Readout& withStop = readouts[1];  // the clock starts at 59 ms; the stop is in [1.06, 2.1] s
  EXPECT_FALSE(withStop.fitted);
  EXPECT_DOUBLE_EQ(withStop.turnUs, withStop.endToEndUs);
  EXPECT_GT(withStop.turnUs, turnUs * 1.01);
  for (const Readout& readout : {readouts[0], readouts[2], readouts[3]}) {
    EXPECT_TRUE(readout.fitted) << readout.turns << " turns after " << readout.turnsBefore;
    EXPECT_LE(ErrorPct(readout.turnUs, turnUs), 0.02);
  }
}

// Shown at rest, the wheel starts the clock again at its next turn: the reports of the turn
// with the stop are left out of the readout after it, which is fitted.
TEST(StoppingWheelAveraged, IsFittedAgainAfterItsRest) {
  const double turnUs = 60e6 / (1000 * 1.0137);
  const auto notchesBy = [&](double us) {
    return (us < 1.5e6 ? us : std::max(1.5e6, us - 2e6)) / turnUs * kNotches;
  };
  const std::vector<Readout> readouts = Averaged(Reports({notchesBy, 1000, 50, 6e6}), 1000, 500);
  ASSERT_GE(readouts.size(), 3u);
  for (const Readout& readout : readouts) {
    EXPECT_TRUE(readout.fitted) << readout.turns << " turns after " << readout.turnsBefore;
    EXPECT_LE(ErrorPct(readout.turnUs, turnUs), 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppingWheelAveraged,
                         ::testing::Values(Stop{"ForHalfASecond", 1.3e6, 0.5e6},
                                           Stop{"ForTwoTurns", 1.5e6, 0.12e6}),
                         [](const ::testing::TestParamInfo<Stop>& param) {
                           return param.param.name;
                         });

}  // namespace
