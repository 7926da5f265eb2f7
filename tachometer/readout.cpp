// Where the line is drawn: the console becomes a one-line display, refreshed every turn.
#include <cinttypes>
#include <cstdio>

#include "tachometer/reading.h"
#include "tachometer/tachometer.h"
#include "tachometer/trend.h"

namespace {

// With --trend, the readout's rpm joins the trend, whose line goes below the frame in the same
// write where a person reads the console; a pipe or a file gets the frame of today.
bool ShowFrame(std::string frame, std::string rpmText, Trend* trend, DWORD stream) {
  if (trend) {
    trend->Add(std::move(rpmText));
    if (ConsoleIsDisplay(stream)) frame += trend->Line();
  }
  return ReplaceConsoleText(stream, frame);
}

std::string AveragedRpmText(const AveragedReading& reading) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", reading.rpm);
  return text;
}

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
  const int n = std::snprintf(buffer, sizeof buffer, " DIFF:%.2fms --> %s rpm --> %.2f %.*s ",
                              reading.turnMs, AveragedRpmText(reading).c_str(), reading.speed,
                              static_cast<int>(unit.symbol.size()), unit.symbol.data());
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return {};  // cannot happen for any figures
  return Framed(buffer, n);
}

bool ShowAveragedReading(const AveragedReading& reading, const SpeedUnit& unit, DWORD stream,
                         Trend* trend) {
  return ShowFrame(FormatAveragedReading(reading, unit), AveragedRpmText(reading), trend, stream);
}

std::string FormatRestReading(std::uint32_t restMs, const SpeedUnit& unit) {
  char buffer[96];
  const int n =
      std::snprintf(buffer, sizeof buffer, " DIFF:>%" PRIu32 "ms --> 0 rpm --> 0.00 %.*s ", restMs,
                    static_cast<int>(unit.symbol.size()), unit.symbol.data());
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return {};  // cannot happen for any figures
  return Framed(buffer, n);
}

bool ShowRestReading(std::uint32_t restMs, const SpeedUnit& unit, DWORD stream, Trend* trend) {
  return ShowFrame(FormatRestReading(restMs, unit), "0", trend, stream);
}

std::string FormatReadout(DWORD diffTime, std::int32_t rpm, float speed) {
  return FormatReading({diffTime, rpm, speed, std::nullopt}, kMetresPerSecond);
}

bool ShowReading(const Reading& reading, const SpeedUnit& unit, DWORD stream, Trend* trend) {
  // One write, clearing included, so a half-drawn frame is never on the screen.
  return ShowFrame(FormatReading(reading, unit), RpmText(reading), trend, stream);
}

bool ShowReadout(DWORD diffTime, std::int32_t rpm, float speed, DWORD stream) {
  return ShowReading({diffTime, rpm, speed, std::nullopt}, kMetresPerSecond, stream);
}
