// Files on Windows, through the C runtime's own descriptors.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

std::FILE* OpenForAppending(const std::string& path, bool* created) {
  *created = false;
  // _O_EXCL fails with EEXIST on an existing file, which is then opened for appending with
  // *created false.
  const int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                       _S_IREAD | _S_IWRITE);
  if (fd < 0) return errno == EEXIST ? std::fopen(path.c_str(), "ab") : nullptr;
  std::FILE* file = _fdopen(fd, "ab");
  if (!file) {
    // The file just created is closed and removed, and _fdopen's errno is restored.
    const int error = errno;
    _close(fd);
    std::remove(path.c_str());
    errno = error;
    return nullptr;
  }
  *created = true;
  return file;
}
