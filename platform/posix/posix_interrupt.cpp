// Ctrl-C and the session's end (SIGINT, SIGTERM) as an event, for a run that writes its
// summary before it ends (CatchInterrupts). The handler only notes the signal and writes a
// byte on a pipe of our own, which every source's wait watches (PollForInput): a signal that
// comes after the wait loop last looked, but before its poll() began, still wakes it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_console.h"
#include "platform/posix/posix_source.h"

namespace {

int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t caught = 0;  // the first signal that asked the run to end
HANDLE interrupted = nullptr;

void NoteInterrupt(int signal) {
  const int error = errno;
  if (caught == 0) caught = signal;
  const char byte = 0;
  // Non-blocking: a pipe that is full wakes the wait already.
  [[maybe_unused]] const ssize_t written = write(wakePipe[1], &byte, 1);
  errno = error;
}

constexpr int kInterrupts[] = {SIGINT, SIGTERM};

// A signal ignored by whoever started the program stays ignored.
void NoteUnlessIgnored(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction noting {};
  noting.sa_handler = NoteInterrupt;
  // The log's writes and the terminal's go on; poll() is never restarted, and returns.
  noting.sa_flags = SA_RESTART;
  // One at a time: of two that come together, the first delivered is the one noted.
  sigemptyset(&noting.sa_mask);
  for (const int other : kInterrupts) sigaddset(&noting.sa_mask, other);
  sigaction(signal, &noting, nullptr);
}

void EmptyWakePipe() {
  char bytes[64];
  while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

HANDLE CatchInterrupts(DWORD) {
  if (interrupted) return interrupted;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  interrupted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!interrupted) return nullptr;
  for (const int signal : kInterrupts) NoteUnlessIgnored(signal);
  return interrupted;
}

void SignalInterruptIfCaught() {
  if (caught != 0) SetEvent(interrupted);
}

int PollForInput(pollfd* fds, nfds_t count, int timeout) {
  if (wakePipe[0] < 0) return poll(fds, count, timeout);
  // Kept between waits, so that a wait allocates nothing once the set has its size.
  static std::vector<pollfd> watched;
  watched.assign(fds, fds + count);
  watched.push_back({wakePipe[0], POLLIN, 0});
  int ready = poll(watched.data(), watched.size(), timeout);
  for (nfds_t i = 0; i < count; ++i) fds[i].revents = watched[i].revents;
  if (ready <= 0 || watched.back().revents == 0) return ready;
  // The signal is noted before its byte is written: the wait loop finds it noted.
  EmptyWakePipe();
  if (--ready > 0) return ready;
  errno = EINTR;
  return -1;
}

void EndInterruptedRun() {
  GiveTitleBack();
  const int signal = caught != 0 ? caught : SIGTERM;
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the signal's default action ends the program
}
