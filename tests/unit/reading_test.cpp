// What a readout shows (tachometer/reading.cpp): the object's figures, the speed in each
// unit, and the run's summary, against figures worked out by hand from a turn's true time.
#include "tachometer/reading.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tachometer/turn_log.h"

namespace {

// The readouts of turns of the wheel that took `times` ms each, after a first turn that only
// starts the clock.
std::vector<Reading> ReadingsOf(const std::vector<DWORD>& times, const ReadoutSettings& settings,
                                RunSummary* summary = nullptr) {
  const Wheel& measuring = settings.wheel;
  Revolution revolution;
  ReadingMaker maker(settings);
  DWORD ended = 5000;
  std::vector<Reading> readings;
  MeasureRevolution(revolution, {0, ended}, measuring);
  readings.push_back(maker.Make(revolution));
  if (summary) summary->Add(revolution);
  for (const DWORD time : times) {
    MeasureRevolution(revolution, {ended, ended + time}, measuring);
    ended += time;
    readings.push_back(maker.Make(revolution));
    if (summary) summary->Add(revolution);
  }
  return readings;
}

// The text between the frame's edges.
std::string Inside(const Reading& reading, const SpeedUnit& unit) {
  const std::string framed = FormatReading(reading, unit);
  const std::size_t start = framed.find(" DIFF:") + 1;
  const std::size_t end = framed.rfind(' ', framed.find('\n', start));
  return framed.substr(start, end - start);
}

struct Object {
  std::string name;
  double wheelMm;
  double objectMm;
  DWORD wheelMs;       // the wheel's true turn time
  std::string inside;  // worked out by hand: round(wheelMs × object / wheel) ms, and
                       // 60000 × wheel / (wheelMs × object) rpm, rounded to 0.1 below 100
};

void PrintTo(const Object& o, std::ostream* os) { *os << o.name; }

class ObjectFigures : public ::testing::TestWithParam<Object> {};

TEST_P(ObjectFigures, AreWorkedFromTheWheelsTime) {
  const Object& o = GetParam();
  const std::vector<Reading> readings =
      ReadingsOf({o.wheelMs}, {Wheel{24, o.wheelMm}, o.objectMm, kMetresPerSecond});
  EXPECT_EQ(Inside(readings[0], kMetresPerSecond), "DIFF:0ms --> 0 rpm --> 0.00 m/s")
      << "the first turn only starts the clock";
  EXPECT_EQ(Inside(readings[1], kMetresPerSecond), o.inside);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ObjectFigures,
    ::testing::Values(
        // 700 × 10 / 23 = 304.3 ms; 1380000 / 7000 = 197.1 rpm, where the wheel's truncated
        // 85 rpm × 2.3 would give 195. The rim speed is the wheel's: 0.1032 m/s.
        Object{"SmallerThanTheWheel", 23, 10, 700, "DIFF:304ms --> 197 rpm --> 0.10 m/s"},
        // 200 × 10 / 23 = 86.96: rounded, not truncated.
        Object{"TimeRoundedUp", 23, 10, 200, "DIFF:87ms --> 690 rpm --> 0.36 m/s"},
        Object{"OneMillimetre", 23, 1, 200, "DIFF:9ms --> 6900 rpm --> 0.36 m/s"},
        // 700 × 1000 / 23 = 30434.8 ms; 1380000 / 700000 = 1.971 rpm.
        Object{"MuchLargerThanTheWheel", 23, 1000, 700, "DIFF:30435ms --> 2.0 rpm --> 0.10 m/s"},
        // The longest turn timed, 2^31 - 1 ms (a longer gap is a clock that stepped back):
        // 2147483647 × 10000 / 23 = 933688542173.9 ms, past what 32 bits hold; 6.4e-11 rpm.
        Object{"LongestTurnOfTheLargestObject", 23, 10000, 2147483647u,
               "DIFF:933688542174ms --> 0.0 rpm --> 0.00 m/s"},
        // To the nearest tenth below 100 rpm, where truncating gave 4, 33 and 99. A drum:
        // 518 × 588.1 / 23 = 13245.03 ms, 1380000 / (518 × 588.1) = 4.530 rpm,
        // π × 0.023 m × 1000 / 518 = 0.1395 m/s.
        Object{"SlowDrum", 23, 588.1, 518, "DIFF:13245ms --> 4.5 rpm --> 0.14 m/s"},
        // 379 × 798.5 / 23 = 13157.89 ms, 1380000 / (379 × 798.5) = 4.560 rpm, 0.1907 m/s.
        Object{"TenthRoundedUp", 23, 798.5, 379, "DIFF:13158ms --> 4.6 rpm --> 0.19 m/s"},
        // A record: 302 × 137.1 / 23 = 1800.18 ms, 1380000 / (302 × 137.1) = 33.330 rpm,
        // 0.2393 m/s.
        Object{"Record", 23, 137.1, 302, "DIFF:1800ms --> 33.3 rpm --> 0.24 m/s"},
        // 98 × 140.9 / 23 = 600.36 ms, 1380000 / (98 × 140.9) = 99.941 rpm, 0.7373 m/s.
        Object{"JustBelow100", 23, 140.9, 98, "DIFF:600ms --> 99.9 rpm --> 0.74 m/s"},
        // The tenth rounds up to 100, which is shown whole: 798 × 17.3 / 23 = 600.23 ms,
        // 1380000 / (798 × 17.3) = 99.961 rpm, 0.0905 m/s.
        Object{"RoundedUpTo100", 23, 17.3, 798, "DIFF:600ms --> 100 rpm --> 0.09 m/s"},
        // 587 × 23.5 / 23 = 599.76 ms, 1380000 / (587 × 23.5) = 100.040 rpm, 0.1231 m/s.
        Object{"JustAbove100", 23, 23.5, 587, "DIFF:600ms --> 100 rpm --> 0.12 m/s"},
        // Whole rpm are rounded too, where truncating gave 130: a bicycle wheel,
        // 17 × 622 / 23 = 459.74 ms, 1380000 / (17 × 622) = 130.509 rpm, 4.2504 m/s.
        Object{"BicycleWheel", 23, 622, 17, "DIFF:460ms --> 131 rpm --> 4.25 m/s"},
        Object{"TheWheelItself", 23, 23, 700, "DIFF:700ms --> 85 rpm --> 0.10 m/s"},
        // Exactly 100 rpm, however the quotient rounds: 1380000 / 13800, 1398000 / 13980.
        Object{"ThreeTimesTheWheel", 23, 69, 200, "DIFF:600ms --> 100 rpm --> 0.36 m/s"},
        Object{"ThreeTimesAWheelOfDecimals", 23.3, 69.9, 200,
               "DIFF:600ms --> 100 rpm --> 0.37 m/s"}),
    [](const ::testing::TestParamInfo<Object>& param) { return param.param.name; });

TEST(ObjectFigures, ATurnOf0msKeepsTheLatestRpm) {
  const std::vector<Reading> readings = ReadingsOf({700, 0}, {Wheel{24, 23}, 10, kMetresPerSecond});
  EXPECT_EQ(Inside(readings[2], kMetresPerSecond), "DIFF:0ms --> 197 rpm --> 0.10 m/s");
}

// The log holds the figures the readout shows: the object's rpm rounded alike.
TEST(ObjectFigures, AreLoggedAsTheyAreShown) {
  const auto logged = [](double objectMm, DWORD wheelMs, std::size_t readout) {
    const Reading reading =
        ReadingsOf({wheelMs}, {Wheel{24, 23}, objectMm, kMetresPerSecond})[readout];
    const std::string line = FormatTurnLogLine(LocalTime{}, reading);
    return line.substr(line.find(',') + 1);
  };
  EXPECT_EQ(logged(588.1, 518, 0), "0,0,0.000\n") << "the first turn only starts the clock";
  EXPECT_EQ(logged(588.1, 518, 1), "13245,4.5,0.139\n");
  EXPECT_EQ(logged(17.3, 798, 1), "600,100,0.091\n");
  EXPECT_EQ(logged(622, 17, 1), "460,131,4.250\n");
}

TEST(ObjectFigures, WithoutAnObjectAreTheWheelsBitForBit) {
  Revolution revolution;
  MeasureRevolution(revolution, {0, 5000}, Wheel{});
  MeasureRevolution(revolution, {5000, 5737}, Wheel{});
  ReadingMaker maker({Wheel{24, 23}, std::nullopt, kMetresPerSecond});
  EXPECT_EQ(FormatReading(maker.Make(revolution), kMetresPerSecond),
            FormatReadout(revolution.diffTime, revolution.rpm, revolution.speed));
}

struct Unit {
  std::string symbol;
  DWORD wheelMs;
  std::string shown;   // π × 0.023 m × 1000 / wheelMs, converted by hand, 2 decimals
  std::string logged;  // the same to 3 decimals
};

void PrintTo(const Unit& u, std::ostream* os) { *os << u.symbol << " " << u.wheelMs << " ms"; }

class SpeedUnits : public ::testing::TestWithParam<Unit> {};

TEST_P(SpeedUnits, ConvertTheRimSpeed) {
  const Unit& u = GetParam();
  const SpeedUnit* unit = FindSpeedUnit(u.symbol);
  ASSERT_NE(unit, nullptr);
  const Reading reading = ReadingsOf({u.wheelMs}, {Wheel{24, 23}, std::nullopt, *unit})[1];
  const std::string figures =
      std::to_string(u.wheelMs) + "ms --> " + std::to_string(60000 / u.wheelMs) + " rpm --> ";
  EXPECT_EQ(Inside(reading, *unit), "DIFF:" + figures + u.shown + " " + u.symbol);
  const std::string line = FormatTurnLogLine(LocalTime{}, reading);
  EXPECT_EQ(line.substr(line.find(',')), "," + std::to_string(u.wheelMs) + "," +
                                             std::to_string(60000 / u.wheelMs) + "," + u.logged +
                                             "\n");
}

// 600 ms: 0.120428 m/s; 40 ms: 1.806416 m/s.
INSTANTIATE_TEST_SUITE_P(
    Units, SpeedUnits,
    ::testing::Values(Unit{"m/s", 600, "0.12", "0.120"}, Unit{"m/s", 40, "1.81", "1.806"},
                      Unit{"m/min", 600, "7.23", "7.226"}, Unit{"m/min", 40, "108.38", "108.385"},
                      Unit{"km/h", 600, "0.43", "0.434"}, Unit{"km/h", 40, "6.50", "6.503"},
                      Unit{"ft/min", 600, "23.71", "23.706"},
                      Unit{"ft/min", 40, "355.59", "355.594"}, Unit{"mph", 600, "0.27", "0.269"},
                      Unit{"mph", 40, "4.04", "4.041"}));

TEST(SpeedUnits, NameTheLogsSpeedColumn) {
  std::vector<std::string> headers;
  for (const SpeedUnit& unit : kSpeedUnits) headers.push_back(TurnLogHeader(unit));
  EXPECT_EQ(headers, (std::vector<std::string>{
                         "time,turn_ms,rpm,speed_m_s\n", "time,turn_ms,rpm,speed_m_min\n",
                         "time,turn_ms,rpm,speed_km_h\n", "time,turn_ms,rpm,speed_ft_min\n",
                         "time,turn_ms,rpm,speed_mph\n"}));
  EXPECT_EQ(TurnLogHeader(kMetresPerSecond), kTurnLogHeader) << "logs written before";
}

struct Summary {
  std::string name;
  ReadoutSettings settings;
  std::vector<DWORD> wheelMs;
  std::string line;
};

void PrintTo(const Summary& s, std::ostream* os) { *os << s.name; }

class RunSummaries : public ::testing::TestWithParam<Summary> {};

TEST_P(RunSummaries, CoverEveryTimedTurn) {
  const Summary& s = GetParam();
  RunSummary summary(s.settings);
  ReadingsOf(s.wheelMs, s.settings, &summary);
  EXPECT_EQ(summary.Line(), s.line);
}

const ReadoutSettings kWheel{Wheel{24, 23}, std::nullopt, kMetresPerSecond};

INSTANTIATE_TEST_SUITE_P(
    Runs, RunSummaries,
    ::testing::Values(
        Summary{"OnlyTheClockStarted", kWheel, {}, "no turn timed"},
        // 3 turns in 1.1 s: 163.6 rpm, 3 × π × 0.023 m / 1.1 s = 0.197 m/s; the 0 ms turn
        // is neither the least nor the greatest, and lifts the mean above them.
        Summary{"A0msTurnCountsInTheTotalsAndTheMean",
                kWheel,
                {600, 0, 500},
                "3 turns in 1.10 s: 100.0 / 163.6 / 120.0 rpm (min / mean / max), 0.20 m/s mean"},
        // A first timed turn of 0 ms has no rpm to keep: it shows 0, which is no minimum.
        Summary{"A0msFirstTurnIsNotTheLeast",
                kWheel,
                {0, 600},
                "2 turns in 0.60 s: 100.0 / 200.0 / 100.0 rpm (min / mean / max), 0.24 m/s mean"},
        Summary{"OneTurn",
                kWheel,
                {600},
                "1 turn in 0.60 s: 100.0 / 100.0 / 100.0 rpm (min / mean / "
                "max), 0.12 m/s mean"},
        // A steady wheel's mean lies between its least and greatest, which whole rpm put
        // below it (161 / 161.5 / 161): 4 turns in 1.486 s, 60000 × 4 / 1486 = 161.51 rpm;
        // 60000 / 372 = 161.29, 60000 / 371 = 161.73; 4 × π × 0.023 m / 1.486 s = 0.194 m/s.
        Summary{"SteadyWheel",
                kWheel,
                {371, 372, 372, 371},
                "4 turns in 1.49 s: 161.3 / 161.5 / 161.7 rpm (min / mean / max), 0.19 m/s mean"},
        // A record, 137.1 mm across: 3 × 23 / 137.1 = 0.503 of its turns in 0.907 s, a mean
        // of 33.29 rpm; 1380000 / (303 × 137.1) = 33.22, 1380000 / (302 × 137.1) = 33.33;
        // 3 × π × 0.023 m / 0.907 s = 0.239 m/s.
        Summary{"SteadyRecord",
                {Wheel{24, 23}, 137.1, kMetresPerSecond},
                {302, 303, 302},
                "0.50 turns in 0.91 s: 33.2 / 33.3 / 33.3 rpm (min / mean / max), 0.24 m/s mean"},
        Summary{"Only0msTurns", kWheel, {0}, "1 turn in 0.00 s, each too short to time"},
        // A lathe chuck: turns of the wheel of 23, 25 and 21 ms are 0.69 of the chuck's in
        // 69 ms, its rpm 600, 552 and 657; 3 × π × 0.023 m / 0.069 s = 188.50 m/min.
        Summary{"TheObjectsFiguresInTheUnit",
                {Wheel{24, 23}, 100, kSpeedUnits[1]},
                {23, 25, 21},
                "0.69 turns in 0.07 s: 552.0 / 600.0 / 657.1 rpm (min / mean / max), 188.50 "
                "m/min mean"}),
    [](const ::testing::TestParamInfo<Summary>& param) { return param.param.name; });

// Whatever its speed, a wheel whose turns take t and t + 1 ms in turn has a mean between its
// least and greatest, for the wheel's figures and an object's alike.
TEST(RunSummaries, OfASteadyWheelHaveTheMeanBetweenTheLeastAndTheGreatest) {
  for (const ReadoutSettings& settings :
       {kWheel, ReadoutSettings{Wheel{24, 23}, 137.1, kMetresPerSecond}}) {
    for (DWORD t = 1; t <= 2000; ++t) {
      RunSummary summary(settings);
      ReadingsOf({t, t + 1, t, t + 1, t}, settings, &summary);
      const std::string line = summary.Line();
      double least = 0, mean = 0, greatest = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%*[^:]: %lf / %lf / %lf rpm", &least, &mean, &greatest),
                3)
          << line;
      EXPECT_LE(least, mean) << line;
      EXPECT_LE(mean, greatest) << line;
    }
  }
}

// A turn that ends before the one before it (a clock set back) starts the clock again, as the
// first turn does: the object's readout shows zeros, not the rpm of the turns before, and the
// summary has no turn of it.
TEST(ClockStartedAgain, ShowsZerosAndIsNoTimedTurn) {
  const ReadoutSettings settings{Wheel{24, 23}, 46, kMetresPerSecond};
  const Wheel& measuring = settings.wheel;
  Revolution revolution;
  ReadingMaker maker(settings);
  RunSummary summary(settings);
  const auto registerTurn = [&](DWORD began, DWORD ended) {
    MeasureRevolution(revolution, {began, ended}, measuring);
    const Reading reading = maker.Make(revolution);
    summary.Add(revolution);
    return Inside(reading, settings.unit);
  };
  registerTurn(0, 5000);
  // 1200 ms of the 23 mm wheel: 2400 ms and 25 rpm of the 46 mm object.
  EXPECT_EQ(registerTurn(5000, 6200), "DIFF:2400ms --> 25.0 rpm --> 0.06 m/s");
  EXPECT_EQ(registerTurn(6200, 3000), "DIFF:0ms --> 0 rpm --> 0.00 m/s");
  EXPECT_EQ(registerTurn(3000, 4200), "DIFF:2400ms --> 25.0 rpm --> 0.06 m/s");
  EXPECT_EQ(summary.Line(),
            "1.00 turns in 2.40 s: 25.0 / 25.0 / 25.0 rpm (min / mean / max), 0.06 m/s mean");
}

}  // namespace
