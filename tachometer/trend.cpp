// The speed's trend as a line of bars.
#include "tachometer/trend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

double ValueOf(const std::string& rpmText) { return std::strtod(rpmText.c_str(), nullptr); }

}  // namespace

std::string TrendLine(std::span<const std::string> rpmTexts, const TrendGlyphs& glyphs) {
  if (rpmTexts.size() > kTrendPoints) rpmTexts = rpmTexts.last(kTrendPoints);

  if (rpmTexts.empty()) return {};
  // Scaled by the figures as written, so that two readouts that read the same stand level.
  const auto byValue = [](const std::string& a, const std::string& b) {
    return ValueOf(a) < ValueOf(b);
  };
  const auto [least, greatest] = std::minmax_element(rpmTexts.begin(), rpmTexts.end(), byValue);
  const double low = ValueOf(*least);
  const double span = ValueOf(*greatest) - low;
  const long top = static_cast<long>(glyphs.size()) - 1;
  std::string line = *least + ' ';
  for (const std::string& text : rpmTexts) {
    const long level =
        span > 0 ? std::lround((ValueOf(text) - low) / span * static_cast<double>(top)) : 3;
    line += glyphs[static_cast<std::size_t>(std::clamp(level, 0L, top))];
  }
  return line + ' ' + *greatest + " rpm\n";
}

void Trend::Add(std::string rpmText) {
  if (points_.size() == kTrendPoints) points_.erase(points_.begin());

  points_.push_back(std::move(rpmText));
}
