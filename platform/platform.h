// The one header the program includes for the operating system's services.
//
// On Windows these are the real ones from <windows.h>; everywhere else they are our own
// stand-ins with the same names and contracts. Beyond the Windows calls, each platform
// provides the two console details that differ between a Windows console and a terminal.
#pragma once

#if defined(_WIN32)
#include "platform/win32_platform.h"
#else
#include "platform/posix_platform.h"
#endif

// Clears the console window before a readout is drawn.
void ClearConsole();

// The six characters of the readout's double-line frame, each as the bytes to write.
struct FrameGlyphs {
  const char* topLeft;
  const char* horizontal;
  const char* topRight;
  const char* edge;
  const char* bottomLeft;
  const char* bottomRight;
};
extern const FrameGlyphs FRAME_GLYPHS;
