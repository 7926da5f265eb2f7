// The console on a terminal: the title and the frame's redrawing are the terminal's own
// sequences, and the frame is drawn with Unicode box characters. Redirected output gets
// neither sequence, nor does a terminal whose TERM is dumb or unset.
//
// A readout replaces the previous frame where it stands: the cursor goes up the rows that
// frame took and everything from there down is erased. Nothing above it is touched, so the
// user's history and the prompt stay, and the screen is never cleared.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_console.h"

namespace {

HANDLE const kStdHandles[] = {reinterpret_cast<HANDLE>(STDIN_FILENO + 1),
                              reinterpret_cast<HANDLE>(STDOUT_FILENO + 1),
                              reinterpret_cast<HANDLE>(STDERR_FILENO + 1)};

int DescriptorOf(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)) - 1;
}

// A terminal that calls itself dumb, or whose kind is not named at all, may not take the
// sequences that title it and redraw a frame: it is written to as a pipe is.
bool TakesSequences() {
  const char* kind = std::getenv("TERM");
  return kind && *kind && std::string_view(kind) != "dumb";
}

// Asked once, at start: a readout then costs one write and no other system call.
const bool kTerminalTakesSequences = TakesSequences();
const bool kOnTerminal[] = {isatty(STDIN_FILENO) == 1 && kTerminalTakesSequences,
                            isatty(STDOUT_FILENO) == 1 && kTerminalTakesSequences,
                            isatty(STDERR_FILENO) == 1 && kTerminalTakesSequences};

bool StdoutIsTerminal() { return kOnTerminal[STDOUT_FILENO]; }

// The last frame drawn on a terminal; empty when there is none to replace.
std::string lastFrame;
// Whether anything else reached a terminal since that frame: then the next one goes below it.
// Set by the stop and continue handlers too.
volatile std::sig_atomic_t textSinceFrame = true;

// Passes a standard stream's text on unchanged, noting when some of it reaches a terminal.
// Every message the program writes goes through std::cout or std::cerr, which PrepareConsole
// gives one each.
class NotingBuffer final : public std::streambuf {
 public:
  NotingBuffer(std::streambuf* inner, bool toTerminal) : inner_(inner), toTerminal_(toTerminal) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    Note();
    return inner_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (count > 0) Note();
    return inner_->sputn(text, count);
  }
  int sync() override { return inner_->pubsync(); }

 private:
  void Note() const {
    if (toTerminal_) textSinceFrame = true;
  }

  std::streambuf* inner_;
  bool toTerminal_;
};

NotingBuffer outBuffer(std::cout.rdbuf(), kOnTerminal[STDOUT_FILENO]);
NotingBuffer errBuffer(std::cerr.rdbuf(), kOnTerminal[STDERR_FILENO]);

// Rows `text` takes on a terminal `columns` wide: a line wider than the terminal wraps.
int RowsOf(std::string_view text, int columns) {
  int rows = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    int width = 0;  // one column for each character, which the frame's all are
    for (std::size_t i = start; i < end; ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++width;
    rows += width == 0 ? 1 : (width + columns - 1) / columns;
    start = end + 1;
  }
  return rows;
}

int ColumnsOf(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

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

// The terminal keeps a stack of titles: ours goes on top of its own, and comes off at exit.
constexpr std::string_view kPushTitle = "\x1b[22;0t";
constexpr std::string_view kPopTitle = "\x1b[23;0t";

// Whether ours is on the terminal's stack: pushed, and not given back since.
volatile std::sig_atomic_t titlePushed = 0;

// Safe in a signal handler: write and poll are.
void PopTitle() {
  if (titlePushed == 0) return;
  titlePushed = 0;
  const int error = errno;
  WriteAll(STDOUT_FILENO, kPopTitle);
  errno = error;
}

// Ours as the terminal sets it, for taking the title again after a stop.
std::string titleSequence;

// Safe in a signal handler: write and poll are.
void PushTitle() {
  if (titlePushed != 0) return;
  const int error = errno;
  WriteAll(STDOUT_FILENO, kPushTitle);
  WriteAll(STDOUT_FILENO, titleSequence);
  titlePushed = 1;
  errno = error;
}

void SetHandler(void (*handler)(int), int signal) {
  struct sigaction catching {};
  catching.sa_handler = handler;
  catching.sa_flags = SA_RESTART;
  sigemptyset(&catching.sa_mask);
  sigaction(signal, &catching, nullptr);
}

// After a stop, or a Ctrl-Z that could not stop the program (its process group has no shell
// to continue it): the shell has written below the frame ("[1]+ Stopped", "fg"), so the next
// frame goes below that, and the title is taken again unless the program now runs in the
// background, where the terminal's title belongs to the shell or to the job in front.
void Resume() {
  textSinceFrame = true;
  if (tcgetpgrp(STDOUT_FILENO) == getpgrp()) PushTitle();
}

// Ctrl-Z: the terminal's title goes back before the default action stops the program.
void StopWithoutTheTitle(int) {
  const int error = errno;
  PopTitle();
  SetHandler(SIG_DFL, SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  std::raise(SIGTSTP);  // stops here until continued (fg, bg), which SIGCONT's handler sees
  SetHandler(StopWithoutTheTitle, SIGTSTP);
  Resume();
  errno = error;
}

// SIGCONT, after Ctrl-Z or any other stop.
void ContinueWithTheTitle(int) {
  const int error = errno;
  Resume();
  errno = error;
}

// A signal ignored by whoever started the program stays ignored.
void CatchUnlessIgnored(void (*handler)(int), int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
    SetHandler(handler, signal);
}

// Ends the program as the signal would have, once the terminal has its title back.
void PopTitleAndEnd(int signal) {
  PopTitle();
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // delivered as the handler returns
}

// At exit, and on the signals that end a program from the keyboard (Ctrl-C) or the session.
// A signal ignored by whoever started the program stays ignored, and one the program
// catches already (CatchInterrupts) gives the title back itself.
void PopTitleOnEveryEnd() {
  std::atexit(PopTitle);
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction ending {};
    ending.sa_handler = PopTitleAndEnd;
    sigemptyset(&ending.sa_mask);
    sigaction(signal, &ending, nullptr);
  }
}

// A stream handed over non-blocking (some programs leave the pipes they pass on so) would
// make a write to a full pipe fail with EAGAIN, and stdio loses what it held. The pipe or
// terminal is opened anew, as a file of its own that blocks, so that the flag stays as it
// was for everyone else who writes to it; only where that cannot be done (a socket) is the
// flag taken off the one that is shared.
void WaitWhenFull(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  struct stat status {};
  if (flags < 0 || (flags & O_NONBLOCK) == 0 || fstat(fd, &status) != 0 || S_ISREG(status.st_mode))
    return;
  // Without O_NONBLOCK, opening a pipe whose reader has gone would wait for good.
  const int reopened = open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                            O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (reopened >= 0 && fcntl(reopened, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
      dup2(reopened, fd) == fd) {
    close(reopened);
    return;
  }
  if (reopened >= 0) close(reopened);
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

BOOL SetConsoleTitleA(LPCSTR title) {
  if (!title) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!StdoutIsTerminal()) return TRUE;
  static bool pushed = false;
  // After what standard output holds, so that the order stays as written.
  std::fflush(stdout);
  titleSequence = "\x1b]0;" + std::string(title) + "\x07";
  if (!pushed) {
    WriteAll(STDOUT_FILENO, kPushTitle);
    titlePushed = 1;
    PopTitleOnEveryEnd();
    CatchUnlessIgnored(StopWithoutTheTitle, SIGTSTP);
    CatchUnlessIgnored(ContinueWithTheTitle, SIGCONT);
    pushed = true;
  }
  WriteAll(STDOUT_FILENO, titleSequence);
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

void PrepareConsole() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as the ones below it are open.
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd && opened >= 0) close(opened);
  }
  WaitWhenFull(STDOUT_FILENO);
  WaitWhenFull(STDERR_FILENO);
  // So that `tachometer | tee log` shows each readout as it is drawn.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  std::cout.rdbuf(&outBuffer);
  std::cerr.rdbuf(&errBuffer);
}

bool ReplaceConsoleText(DWORD stream, std::string_view text) {
  const int fd = stream == STD_ERROR_HANDLE ? STDERR_FILENO : STDOUT_FILENO;
  // What the streams hold goes first, so that everything keeps the order it was written in.
  if (std::fflush(stdout) != 0 || std::fflush(stderr) != 0) return false;
  if (!kOnTerminal[fd]) return WriteAll(fd, text);
  // With the log on standard output, its lines come between the frames on the terminal.
  const bool logBetweenFrames = fd == STDERR_FILENO && kOnTerminal[STDOUT_FILENO];
  std::string screen;
  if (!lastFrame.empty() && !textSinceFrame && !logBetweenFrames)
    screen = "\x1b[" + std::to_string(RowsOf(lastFrame, ColumnsOf(fd))) + "A\x1b[J";
  screen += text;
  lastFrame = text;
  textSinceFrame = false;
  return WriteAll(fd, screen);
}

void GiveTitleBack() { PopTitle(); }

const FrameGlyphs FRAME_GLYPHS = {"╔", "═", "╗", "║", "╚", "╝"};
const TrendGlyphs TREND_GLYPHS = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};

bool ConsoleIsDisplay(DWORD stream) {
  return kOnTerminal[stream == STD_ERROR_HANDLE ? STDERR_FILENO : STDOUT_FILENO];
}

ConsoleSelectionOff::ConsoleSelectionOff() = default;
ConsoleSelectionOff::~ConsoleSelectionOff() = default;
