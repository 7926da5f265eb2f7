#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <io.h>

namespace {

// A console shows every write at once; a pipe or file would hold the readout in the C
// runtime's buffer until exit, so `tachometer | tee log` would show nothing while it runs.
const bool kOutputUnbufferedOffConsole = [] {
  if (!_isatty(_fileno(stdout))) std::setvbuf(stdout, nullptr, _IONBF, 0);
  return true;
}();

}  // namespace

void ClearConsole() { std::system("cls"); }

// Code page 437/850 box-drawing bytes, written as they are whatever the console's code page.
const FrameGlyphs FRAME_GLYPHS = {"\xC9", "\xCD", "\xBB", "\xBA", "\xC8", "\xBC"};
