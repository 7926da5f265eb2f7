// The speed's trend as a line of bars: the rpm as the readouts wrote them, scaled from the
// least to the greatest shown.
#include "tachometer/trend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr TrendGlyphs kBars = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

std::vector<std::string> Rising(int from, int step, int count) {
  std::vector<std::string> points;
  for (int i = 0; i < count; ++i) points.push_back(std::to_string(from + i * step));
  return points;
}

struct TrendCase {
  const char* name;
  std::vector<std::string> rpm;
  std::string line;
};

class TrendLineTest : public ::testing::TestWithParam<TrendCase> {};

TEST_P(TrendLineTest, DrawsTheReadoutsBetweenTheirLeastAndGreatest) {
  EXPECT_EQ(TrendLine(GetParam().rpm, kBars), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Readouts, TrendLineTest,
    ::testing::Values(
        TrendCase{"Rising", Rising(100, 10, 8), "100 ▁▂▃▄▅▆▇█ 170 rpm\n"},
        TrendCase{"Falling",
                  {"170", "160", "150", "140", "130", "120", "110", "100"},
                  "100 █▇▆▅▄▃▂▁ 170 rpm\n"},
        // Rounded to the nearest of the eight: 1180..1250 is 70 rpm, 10 rpm a step.
        TrendCase{"Hunting",
                  {"1180", "1190", "1210", "1210", "1230", "1240", "1250", "1240", "1230", "1210"},
                  "1180 ▁▂▄▄▆▇█▇▆▄ 1250 rpm\n"},
        TrendCase{"Flat", {"600", "600", "600"}, "600 ▄▄▄ 600 rpm\n"},
        TrendCase{"OnePoint", {"600"}, "600 ▄ 600 rpm\n"},
        // The first readout and the wheel at rest are points of 0.
        TrendCase{"ZerosAmongThem", {"0", "700", "0", "350", "700"}, "0 ▁█▁▅█ 700 rpm\n"},
        TrendCase{"OnlyZeros", {"0"}, "0 ▄ 0 rpm\n"},
        // Only the latest 40: the first of 41 rising is gone, so the least is the second.
        TrendCase{"MoreThanForty", Rising(0, 7, 41),
                  "7 ▁▁▁▂▂▂▂▂▂▃▃▃▃▃▄▄▄▄▄▄▅▅▅▅▅▅▆▆▆▆▆▇▇▇▇▇▇███ 280 rpm\n"},
        TrendCase{"LargeRpm", {"60000000", "30000000", "60000000"}, "30000000 █▁█ 60000000 rpm\n"},
        // The object's rpm with a decimal below 100, and averaged readouts' with one always;
        // the ends are written as the readouts wrote them, and ordered by value, not as text.
        TrendCase{"Decimals", {"4.5", "99.9", "100", "52.2"}, "4.5 ▁██▄ 100 rpm\n"},
        TrendCase{"AveragedDecimals", {"0.0", "2994.0", "2990.5"}, "0.0 ▁██ 2994.0 rpm\n"}),
    [](const ::testing::TestParamInfo<TrendCase>& param) { return param.param.name; });

TEST(TrendTest, KeepsTheLatestFortyReadouts) {
  Trend trend;
  for (const std::string& rpm : Rising(1, 1, 45)) trend.Add(rpm);
  const std::string line = trend.Line();
  EXPECT_EQ(line.substr(0, 2), "6 ");
  EXPECT_NE(line.find(" 45 rpm\n"), std::string::npos);
}

TEST(TrendTest, HasNoLineWithoutAReadout) { EXPECT_EQ(TrendLine({}, kBars), ""); }

}  // namespace
