// Where the line is drawn: the console becomes a one-line display, refreshed every turn.
#include <cstdio>

#include "tachometer/tachometer.h"

namespace {

std::string Border(const char* leftCorner, const char* rightCorner, int width) {
  std::string line = leftCorner;
  for (int i = 0; i < width; ++i) line += FRAME_GLYPHS.horizontal;
  return line + rightCorner + "\n";
}

}  // namespace

std::string FormatReadout(DWORD diffTime, std::int32_t rpm, float speed) {
  // The text between the two edges. The frame is as wide as the line in characters,
  // whatever number of bytes the platform's frame glyphs take.
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, " DIFF:%ums --> %i rpm --> %.2f m/s ",
                              static_cast<unsigned>(diffTime), static_cast<int>(rpm),
                              static_cast<double>(speed));
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return {};  // cannot happen for any figures

  return Border(FRAME_GLYPHS.topLeft, FRAME_GLYPHS.topRight, n) + FRAME_GLYPHS.edge + buffer +
         FRAME_GLYPHS.edge + "\n" + Border(FRAME_GLYPHS.bottomLeft, FRAME_GLYPHS.bottomRight, n);
}

bool ShowReadout(DWORD diffTime, std::int32_t rpm, float speed, DWORD stream) {
  // One write, clearing included, so a half-drawn frame is never on the screen.
  return ReplaceConsoleText(stream, FormatReadout(diffTime, rpm, speed));
}
