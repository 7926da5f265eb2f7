// The log's file on Windows, through the C runtime's own descriptors: no signals end a writer
// there, and no pipe waits at opening.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

std::FILE* OpenLogForAppending(const std::string& path, bool* created) {
  *created = false;
  // The exclusive create tells a file this run made from one that was there before.
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                       _S_IREAD | _S_IWRITE);
  // Binary: the same bytes on every platform, whatever reads them.
  if (fd < 0) return errno == EEXIST ? std::fopen(path.c_str(), "ab") : nullptr;
  std::FILE* file = _fdopen(fd, "ab");
  if (!file) {
    const int error = errno;
    _close(fd);
    std::remove(path.c_str());
    errno = error;
    return nullptr;
  }
  *created = true;
  return file;
}

bool WriteLogBytes(std::FILE* file, std::string_view bytes) {
  errno = 0;
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
}

void IgnoreFileSizeLimitSignal() {}
