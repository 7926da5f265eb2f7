// The console on a terminal: the title and clearing are the terminal's own sequences, and
// the frame is drawn with Unicode box characters. Redirected output gets neither sequence.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

namespace {

// So that `tachometer | tee log` shows each readout as it is drawn.
const bool kStdoutLineBuffered = [] {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  return true;
}();

HANDLE const kStdHandles[] = {reinterpret_cast<HANDLE>(STDIN_FILENO + 1),
                              reinterpret_cast<HANDLE>(STDOUT_FILENO + 1),
                              reinterpret_cast<HANDLE>(STDERR_FILENO + 1)};

int DescriptorOf(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)) - 1;
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace

BOOL SetConsoleTitleA(LPCSTR title) {
  if (!title) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (StdoutIsTerminal()) {
    std::printf("\x1b]0;%s\x07", title);
    std::fflush(stdout);
  }
  return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
  switch (which) {
    case STD_INPUT_HANDLE:
      return kStdHandles[0];
    case STD_OUTPUT_HANDLE:
      return kStdHandles[1];
    case STD_ERROR_HANDLE:
      return kStdHandles[2];
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return reinterpret_cast<HANDLE>(-1);
}

BOOL GetConsoleScreenBufferInfo(HANDLE console, CONSOLE_SCREEN_BUFFER_INFO* info) {
  winsize size{};
  if (!info || ioctl(DescriptorOf(console), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const auto columns = static_cast<SHORT>(size.ws_col);
  const auto rows = static_cast<SHORT>(size.ws_row);
  *info = CONSOLE_SCREEN_BUFFER_INFO{};
  info->dwSize = {columns, rows};
  info->srWindow = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  info->dwMaximumWindowSize = {columns, rows};
  return TRUE;
}

// A terminal's screen is its window already; there is no buffer to resize.
BOOL SetConsoleScreenBufferSize(HANDLE, COORD) { return TRUE; }

void ClearConsole() {
  if (StdoutIsTerminal()) std::fputs("\x1b[H\x1b[2J\x1b[3J", stdout);
}

const FrameGlyphs FRAME_GLYPHS = {"╔", "═", "╗", "║", "╚", "╝"};
