// The console on a terminal: the title and clearing are the terminal's own sequences, and
// the frame is drawn with Unicode box characters. Redirected output gets neither sequence.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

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

// Asked once, at start: a readout then costs one write and no other system call.
const bool kOnTerminal[] = {isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1,
                            isatty(STDERR_FILENO) == 1};

bool StdoutIsTerminal() { return kOnTerminal[STDOUT_FILENO]; }

// All of `text`, however the descriptor takes it: a full pipe or an interrupted write waits
// and goes on.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
    } else if (errno == EAGAIN) {
      pollfd writable{fd, POLLOUT, 0};
      poll(&writable, 1, -1);
    } else if (written == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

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

void KeepStandardStreamsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as the ones below it are open.
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd && opened >= 0) close(opened);
  }
}

bool ReplaceConsoleText(DWORD stream, std::string_view text) {
  const int fd = stream == STD_ERROR_HANDLE ? STDERR_FILENO : STDOUT_FILENO;
  // What the streams hold goes first, so that everything keeps the order it was written in.
  if (std::fflush(stdout) != 0 || std::fflush(stderr) != 0) return false;
  if (!kOnTerminal[fd]) return WriteAll(fd, text);
  std::string screen = "\x1b[H\x1b[2J\x1b[3J";
  screen += text;
  return WriteAll(fd, screen);
}

const FrameGlyphs FRAME_GLYPHS = {"╔", "═", "╗", "║", "╚", "╝"};

ConsoleSelectionOff::ConsoleSelectionOff() = default;
ConsoleSelectionOff::~ConsoleSelectionOff() = default;
