// The Windows console: cleared through the console's own calls, as cls does it, and the
// frame drawn with code page 437/850 box bytes.
#include <io.h>

#include <cstdio>

#include "platform/platform.h"

namespace {

bool IsConsole(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

// Asked once, at start, like everything else about the console.
const bool kOutputIsConsole = IsConsole(STD_OUTPUT_HANDLE);
const bool kErrorIsConsole = IsConsole(STD_ERROR_HANDLE);

// Blanks in the current colours over the whole buffer, and the cursor home. No command
// processor is started, so the hook is held up for no longer than the write itself.
void ClearConsoleScreen(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home{0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterA(console, ' ', cells, home, &done);
  FillConsoleOutputAttribute(console, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(console, home);
}

}  // namespace

void PrepareConsole() {
  // Windows gives a process without a stream no handle, and hands that slot to nothing else,
  // so there is nothing to keep open. A console shows every write at once; a pipe or file
  // would hold the readout in the C runtime's buffer until exit, so `tachometer | tee log`
  // would show nothing while it runs.
  if (!_isatty(_fileno(stdout))) std::setvbuf(stdout, nullptr, _IONBF, 0);
}

bool ReplaceConsoleText(DWORD stream, std::string_view text) {
  const bool toError = stream == STD_ERROR_HANDLE;
  FILE* file = toError ? stderr : stdout;
  // What the streams hold goes first, so that everything keeps the order it was written in.
  if (std::fflush(stdout) != 0 || std::fflush(stderr) != 0) return false;
  if (toError ? kErrorIsConsole : kOutputIsConsole) ClearConsoleScreen(GetStdHandle(stream));
  // One write of the whole frame, line ends translated by the runtime as on any text stream.
  const int written = _write(_fileno(file), text.data(), static_cast<unsigned>(text.size()));
  return written == static_cast<int>(text.size());
}

const FrameGlyphs FRAME_GLYPHS = {"\xC9", "\xCD", "\xBB", "\xBA", "\xC8", "\xBC"};
