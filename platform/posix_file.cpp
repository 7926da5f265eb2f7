// Files on a POSIX system.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

// Opens `path` for appending and sets *created only when this call made the file: an exclusive
// create tells a new file from an existing one, which is reopened with fopen instead. If wrapping
// the new descriptor fails, the file is removed again and open's or fdopen's errno is kept.
std::FILE* OpenForAppending(const std::string& path, bool* created) {
  *created = false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? std::fopen(path.c_str(), "ab") : nullptr;
  std::FILE* file = fdopen(fd, "ab");
  if (!file) {
    const int error = errno;
    close(fd);
    unlink(path.c_str());
    errno = error;
    return nullptr;
  }
  *created = true;
  return file;
}
