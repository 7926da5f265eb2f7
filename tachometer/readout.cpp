// Where the line is drawn: the console becomes a one-line display, refreshed every turn.
#include <cstdio>

#include "tachometer/tachometer.h"

namespace {

void DrawBorder(const char* leftCorner, const char* rightCorner, int width) {
  std::fputs(leftCorner, stdout);
  for (int i = 0; i < width; ++i) std::fputs(FRAME_GLYPHS.horizontal, stdout);
  std::printf("%s\n", rightCorner);
}

}  // namespace

void ShowReadout(DWORD diffTime, std::int32_t rpm, float speed) {
  ClearConsole();

  // The text between the two edges. The frame is as wide as the line in characters,
  // whatever number of bytes the platform's frame glyphs take.
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, " DIFF:%ums --> %i rpm --> %.2f m/s ",
                              static_cast<unsigned>(diffTime), static_cast<int>(rpm),
                              static_cast<double>(speed));
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return;  // cannot happen for any figures

  DrawBorder(FRAME_GLYPHS.topLeft, FRAME_GLYPHS.topRight, n);
  std::printf("%s%s%s\n", FRAME_GLYPHS.edge, buffer, FRAME_GLYPHS.edge);
  DrawBorder(FRAME_GLYPHS.bottomLeft, FRAME_GLYPHS.bottomRight, n);
}
