// Turning a turn's beginning and end into its duration, rpm and rim speed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tachometer/tachometer.h"

namespace {

class Measurement : public ::testing::Test {
 protected:
  // Registers a turn that the hook saw begin and end at these times.
  void Measure(DWORD began, DWORD ended) { MeasureRevolution(revolution, {began, ended}, Wheel{}); }

  static std::string Shown(float speed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(speed));
    return text;
  }

  Revolution revolution;
};

TEST_F(Measurement, FirstTurnOnlyStartsTheClock) {
  Measure(4000, 5000);  // whatever the hook says of its start
  EXPECT_EQ(revolution.diffTime, 0u);
  EXPECT_EQ(revolution.rpm, 0);
  EXPECT_EQ(revolution.speed, 0.0f);
  EXPECT_EQ(revolution.startTime, 5000u);
}

TEST_F(Measurement, TimesEachTurnFromItsBeginningToItsEnd) {
  Measure(0, 1000);
  Measure(1000, 1600);
  EXPECT_EQ(revolution.diffTime, 600u);
  EXPECT_EQ(revolution.startTime, 1600u);
  // Several turns in one registration: the last one, not the time since the last registration.
  Measure(2100, 2350);
  EXPECT_EQ(revolution.diffTime, 250u);
  EXPECT_EQ(revolution.rpm, 240);
}

TEST_F(Measurement, TimeZeroIsAnOrdinaryTime) {
  Measure(0, 0);
  Measure(0, 500);
  EXPECT_EQ(revolution.diffTime, 500u);
  EXPECT_EQ(revolution.rpm, 120);
}

TEST_F(Measurement, WrapOfTheClockKeepsTheTrueDuration) {
  Measure(0, 0xFFFFFF00u);
  Measure(0xFFFFFF00u, 0x00000100u);
  EXPECT_EQ(revolution.diffTime, 0x200u);
  EXPECT_EQ(revolution.rpm, 117);
}

TEST_F(Measurement, ZeroDurationKeepsThePreviousFigures) {
  Measure(0, 1000);
  Measure(1000, 1250);
  ASSERT_EQ(revolution.rpm, 240);
  const float speed = revolution.speed;
  Measure(1250, 1250);
  EXPECT_EQ(revolution.diffTime, 0u);
  EXPECT_EQ(revolution.rpm, 240);
  EXPECT_EQ(revolution.speed, speed);
}

TEST_F(Measurement, RimSpeedIsTheMeasuringWheels) {
  Measure(0, 1000);
  MeasureRevolution(revolution, {1000, 1500}, Wheel{12, 50});
  EXPECT_EQ(revolution.rpm, 120);
  EXPECT_EQ(Shown(revolution.speed), "0.31");  // 2 turns/s x pi x 0.05 m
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
  Measure(0, start);
  Measure(start, start + d.diffTime);
  EXPECT_EQ(revolution.diffTime, d.diffTime);
  EXPECT_EQ(revolution.rpm, d.rpm);
  EXPECT_EQ(Shown(revolution.speed), d.shownSpeed);
  // The speed follows the exact turn rate, not a whole number of turns per second.
  EXPECT_FLOAT_EQ(revolution.speed,
                  static_cast<float>(1000.0 / d.diffTime * DISTANCE_PER_REVOLUTION));
}

INSTANTIATE_TEST_SUITE_P(Table, MeasuredDuration,
                         ::testing::Values(Duration{1, 60000, "72.26"}, Duration{40, 1500, "1.81"},
                                           Duration{100, 600, "0.72"}, Duration{250, 240, "0.29"},
                                           Duration{600, 100, "0.12"}, Duration{1000, 60, "0.07"},
                                           Duration{1200, 50, "0.06"}, Duration{70000, 0, "0.00"},
                                           Duration{0x7FFFFFFFu, 0, "0.00"}));

// A source's clock that steps back (a device that keeps stamps of its own, set back an hour)
// gives no duration to show: the turn starts the clock again, as the first did. From 2^31 ms
// on, a wait cannot be told from such a step.
TEST_F(Measurement, TurnEndingBeforeTheOneBeforeOnlyStartsTheClockAgain) {
  for (const DWORD back : {1u, 3600000u, 0x80000000u}) {
    revolution = {};
    Measure(0, 5000000);
    Measure(5000000, 5000600);
    ASSERT_EQ(revolution.rpm, 100);
    Measure(5000600, 5000600 - back);
    EXPECT_EQ(revolution.diffTime, 0u) << back;
    EXPECT_EQ(revolution.rpm, 0) << back;
    EXPECT_EQ(revolution.speed, 0.0f) << back;
    Measure(5000600 - back, 5001200 - back);
    EXPECT_EQ(revolution.diffTime, 600u) << "timed from the new start, " << back;
  }
}

}  // namespace
