// Where the line is drawn: the console becomes a one-line display, refreshed every turn.
#include <cinttypes>
#include <cstdio>

#include "tachometer/reading.h"
#include "tachometer/tachometer.h"

namespace {

std::string Border(const char* leftCorner, const char* rightCorner, int width) {
  std::string line = leftCorner;
  for (int i = 0; i < width; ++i) line += FRAME_GLYPHS.horizontal;
  return line + rightCorner + "\n";
}

}  // namespace

// The frame is as wide as the line in characters, whatever number of bytes the platform's
// frame glyphs take.
std::string Framed(const char* text, int n) {
  return Border(FRAME_GLYPHS.topLeft, FRAME_GLYPHS.topRight, n) + FRAME_GLYPHS.edge + text +
         FRAME_GLYPHS.edge + "\n" + Border(FRAME_GLYPHS.bottomLeft, FRAME_GLYPHS.bottomRight, n);
}

std::string FormatReading(const Reading& reading, const SpeedUnit& unit) {
  char buffer[96];
  const int n =
      std::snprintf(buffer, sizeof buffer, " DIFF:%" PRIu64 "ms --> %s rpm --> %.2f %.*s ",
                    reading.turnMs, RpmText(reading).c_str(), reading.speed,
                    static_cast<int>(unit.symbol.size()), unit.symbol.data());
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return {};  // cannot happen for any figures
  return Framed(buffer, n);
}

std::string FormatAveragedReading(const AveragedReading& reading, const SpeedUnit& unit) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, " DIFF:%.2fms --> %.1f rpm --> %.2f %.*s ",
                              reading.turnMs, reading.rpm, reading.speed,
                              static_cast<int>(unit.symbol.size()), unit.symbol.data());
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return {};  // cannot happen for any figures
  return Framed(buffer, n);
}

bool ShowAveragedReading(const AveragedReading& reading, const SpeedUnit& unit, DWORD stream) {
  return ReplaceConsoleText(stream, FormatAveragedReading(reading, unit));
}

std::string FormatRestReading(std::uint32_t restMs, const SpeedUnit& unit) {
  char buffer[96];
  const int n =
      std::snprintf(buffer, sizeof buffer, " DIFF:>%" PRIu32 "ms --> 0 rpm --> 0.00 %.*s ", restMs,
                    static_cast<int>(unit.symbol.size()), unit.symbol.data());
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return {};  // cannot happen for any figures
  return Framed(buffer, n);
}

bool ShowRestReading(std::uint32_t restMs, const SpeedUnit& unit, DWORD stream) {
  return ReplaceConsoleText(stream, FormatRestReading(restMs, unit));
}

std::string FormatReadout(DWORD diffTime, std::int32_t rpm, float speed) {
  return FormatReading({diffTime, rpm, speed, std::nullopt}, kMetresPerSecond);
}

bool ShowReading(const Reading& reading, const SpeedUnit& unit, DWORD stream) {
  // One write, clearing included, so a half-drawn frame is never on the screen.
  return ReplaceConsoleText(stream, FormatReading(reading, unit));
}

bool ShowReadout(DWORD diffTime, std::int32_t rpm, float speed, DWORD stream) {
  return ShowReading({diffTime, rpm, speed, std::nullopt}, kMetresPerSecond, stream);
}
