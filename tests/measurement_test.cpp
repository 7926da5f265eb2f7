// Turning the tick counter into a turn's duration, rpm and rim speed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tachometer/tachometer.h"

namespace {

// A tick counter that gives the readings a test lays out, one per call.
std::vector<DWORD> ticks;
// Index of the next scripted reading; Measure resets it to 0 for each call.
std::size_t next_tick = 0;

// Once the script is used up, the last reading repeats without advancing, so next_tick never
// passes ticks.size().
DWORD WINAPI ScriptedTick() { return next_tick < ticks.size() ? ticks[next_tick++] : ticks.back(); }

class Measurement : public ::testing::Test {
 protected:
  void Measure(std::vector<DWORD> readings) {
    ticks = std::move(readings);
    next_tick = 0;
    MeasureRevolution(revolution, ScriptedTick);
    // Checks that every scripted reading was used by this one MeasureRevolution call.
    EXPECT_EQ(next_tick, ticks.size()) << "tick readings taken";
  }

  static std::string Shown(float speed) {
    char text[32];
    // Two decimals, the precision the readout shows for m/s.
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(speed));
    return text;
  }

  // Kept across Measure calls within one test, so each call measures from the start the previous
  // call left.
  Revolution revolution;
};

TEST_F(Measurement, FirstTurnOnlyStartsTheClock) {
  // With no earlier turn, the single reading becomes startTime and all the figures stay zero.
  Measure({5000});
  EXPECT_EQ(revolution.diffTime, 0u);
  EXPECT_EQ(revolution.rpm, 0);
  EXPECT_EQ(revolution.speed, 0.0f);
  EXPECT_EQ(revolution.startTime, 5000u);
}

TEST_F(Measurement, TimesFromTheFreshReadingOfThePreviousTurn) {
  Measure({1000});
  // The first reading ends the turn: 1600 - 1000 gives 600 ms. The second, 1605, becomes the new
  // start, so the next turn, ending at 2205, is again 600 ms.
  Measure({1600, 1605});  // the second reading starts the next turn
  EXPECT_EQ(revolution.diffTime, 600u);
  EXPECT_EQ(revolution.startTime, 1605u);
  Measure({2205, 2205});
  EXPECT_EQ(revolution.diffTime, 600u);
}

TEST_F(Measurement, TickZeroIsAnOrdinaryTime) {
  Measure({0});
  // A start of 0 counts as a real start: 500 ms later gives 60000 / 500 = 120 rpm.
  Measure({500, 500});
  EXPECT_EQ(revolution.diffTime, 500u);
  EXPECT_EQ(revolution.rpm, 120);
}

TEST_F(Measurement, WrapOfTheTickCounterKeepsTheTrueDuration) {
  // Unsigned subtraction wraps: 0x100 - 0xFFFFFF00 = 0x200 = 512 ms, and 60000 / 512 truncates to
  // 117 rpm.
  Measure({0xFFFFFF00u});
  Measure({0x00000100u, 0x00000100u});
  EXPECT_EQ(revolution.diffTime, 0x200u);
  EXPECT_EQ(revolution.rpm, 117);
}

TEST_F(Measurement, ZeroDurationKeepsThePreviousFigures) {
  Measure({1000});
  Measure({1250, 1250});
  // Here 250 ms gives 60000 / 250 = 240 rpm, the figure the zero-duration turn must leave
  // untouched.
  ASSERT_EQ(revolution.rpm, 240);
  const float speed = revolution.speed;
  Measure({1250, 1250});
  EXPECT_EQ(revolution.diffTime, 0u);
  EXPECT_EQ(revolution.rpm, 240);
  EXPECT_EQ(revolution.speed, speed);
}

struct Duration {
  DWORD diffTime;
  std::int32_t rpm;
  const char* shownSpeed;
};

void PrintTo(const Duration& d, std::ostream* os) { *os << d.diffTime << " ms"; }

class MeasuredDuration : public Measurement, public ::testing::WithParamInterface<Duration> {};

TEST_P(MeasuredDuration, GivesRpmAndRimSpeed) {
  const Duration d = GetParam();
  const DWORD start = 7;
  Measure({start});
  // Both readings are equal, so this turn ends exactly diffTime after start.
  Measure({start + d.diffTime, start + d.diffTime});
  EXPECT_EQ(revolution.diffTime, d.diffTime);
  EXPECT_EQ(revolution.rpm, d.rpm);
  EXPECT_EQ(Shown(revolution.speed), d.shownSpeed);
  // The speed follows the exact turn rate, not a whole number of turns per second.
  EXPECT_FLOAT_EQ(revolution.speed,
                  static_cast<float>(1000.0 / d.diffTime * DISTANCE_PER_REVOLUTION));
}

// The rpm column is 60000 / diffTime, truncated: 40 ms gives 1500, 1200 ms gives 50, and 70000 ms
// or more gives 0.
INSTANTIATE_TEST_SUITE_P(Table, MeasuredDuration,
                         ::testing::Values(Duration{1, 60000, "72.26"}, Duration{40, 1500, "1.81"},
                                           Duration{100, 600, "0.72"}, Duration{250, 240, "0.29"},
                                           Duration{600, 100, "0.12"}, Duration{1000, 60, "0.07"},
                                           Duration{1200, 50, "0.06"}, Duration{70000, 0, "0.00"},
                                           Duration{0x80000000u, 0, "0.00"},
                                           Duration{0xFFFFFFFFu, 0, "0.00"}));

}  // namespace
