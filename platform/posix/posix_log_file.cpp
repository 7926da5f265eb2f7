// The log's file on POSIX systems: a pipe's reader that goes away, a pipe nobody reads and a
// file-size limit each end in a message, never in a signal that kills the program unheard.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace {

// Closes `fd`, and removes the file if this run made it, keeping the errno of what failed.
std::FILE* Abandon(int fd, const std::string& path, bool* created) {
  const int error = errno;
  close(fd);
  if (*created) unlink(path.c_str());
  *created = false;
  errno = error;
  return nullptr;
}

}  // namespace

std::FILE* OpenLogForAppending(const std::string& path, bool* created) {
  // Without O_NONBLOCK, opening a FIFO waits for a reader, for good if none comes; with it,
  // a FIFO nobody reads fails at once with ENXIO.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
  // The exclusive create tells a file this run made from one that was there before.
  int fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
  *created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), kFlags);
  if (fd < 0) return nullptr;
  // Writes wait again once it is open, so that a full pipe holds a line back instead of
  // losing it.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return Abandon(fd, path, created);
  // Binary: the same bytes on every platform, whatever reads them.
  std::FILE* file = fdopen(fd, "ab");
  return file ? file : Abandon(fd, path, created);
}

bool WriteLogBytes(std::FILE* file, std::string_view bytes) {
  // A reader that has gone raises SIGPIPE, which would end the program: held back while the
  // log writes, so that the write fails with EPIPE instead, and taken away if it came.
  sigset_t brokenPipe, before;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  sigprocmask(SIG_BLOCK, &brokenPipe, &before);
  errno = 0;
  // A line-buffered stream (standard output, for --log -) has glibc report a failed write
  // only in its error flag: fwrite returns the full count and fflush 0.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                       std::fflush(file) == 0 && !std::ferror(file);
  const int error = errno;
  sigset_t pending;
  if (!sigismember(&before, SIGPIPE) && sigpending(&pending) == 0 &&
      sigismember(&pending, SIGPIPE)) {
    const timespec now{};
    sigtimedwait(&brokenPipe, nullptr, &now);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return written;
}

// A write beyond the limit (ulimit -f) raises SIGXFSZ, which would end the program in the
// middle of a frame; ignored, the write fails with EFBIG and is reported like any other.
void IgnoreFileSizeLimitSignal() { signal(SIGXFSZ, SIG_IGN); }
