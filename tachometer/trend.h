// The speed's trend (--trend): the rpm of the latest readouts as one line of bars below the
// framed readout, so that steady, rising, falling or hunting shows at a glance.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

// The most readouts the line shows: the oldest go first.
constexpr std::size_t kTrendPoints = 40;

// The line for readouts whose rpm the readouts wrote as `rpmTexts` ("1180", "4.5", "2994.0"),
// oldest first; only the latest kTrendPoints count. Each is a bar of `glyphs`, the lowest
// first, scaled from the least to the greatest rpm shown, which stand at the line's ends as
// written: "1180 ▁▂▄▆█ 1250 rpm\n". All equal, the bars are the middle one, glyphs[3].
std::string TrendLine(std::span<const std::string> rpmTexts, const TrendGlyphs& glyphs);

// The readouts of a run as the trend shows them.
class Trend {
 public:
  // A readout's rpm as it wrote it: a point of the line.
  void Add(std::string rpmText);
  // The line, in the platform's glyphs.
  std::string Line() const { return TrendLine(points_, TREND_GLYPHS); }

 private:
  std::vector<std::string> points_;  // at most kTrendPoints, oldest first
};
