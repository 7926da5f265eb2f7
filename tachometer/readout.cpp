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

std::string FormatReading(const Reading& reading, const SpeedUnit& unit) {
  // The text between the two edges. The frame is as wide as the line in characters,
  // whatever number of bytes the platform's frame glyphs take.
  char buffer[96];
  const int n =
      std::snprintf(buffer, sizeof buffer, " DIFF:%" PRIu64 "ms --> %i rpm --> %.2f %.*s ",
                    reading.turnMs, static_cast<int>(reading.rpm), reading.speed,
                    static_cast<int>(unit.symbol.size()), unit.symbol.data());
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return {};  // cannot happen for any figures

  return Border(FRAME_GLYPHS.topLeft, FRAME_GLYPHS.topRight, n) + FRAME_GLYPHS.edge + buffer +
         FRAME_GLYPHS.edge + "\n" + Border(FRAME_GLYPHS.bottomLeft, FRAME_GLYPHS.bottomRight, n);
}

std::string FormatReadout(DWORD diffTime, std::int32_t rpm, float speed) {
  return FormatReading({diffTime, rpm, speed}, kMetresPerSecond);
}

bool ShowReading(const Reading& reading, const SpeedUnit& unit, DWORD stream) {
  // One write, clearing included, so a half-drawn frame is never on the screen.
  return ReplaceConsoleText(stream, FormatReading(reading, unit));
}

bool ShowReadout(DWORD diffTime, std::int32_t rpm, float speed, DWORD stream) {
  return ShowReading({diffTime, rpm, speed}, kMetresPerSecond, stream);
}
