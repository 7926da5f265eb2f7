// The file of remembered wheels on POSIX systems: found by the XDG base directory rules, and
// replaced whole through a temporary file and rename(), which no crash leaves half done.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace {

// Makes the folder and any missing above it, private as the XDG rules ask. False, with errno.
bool MakeFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// A file no one may write is one the user keeps as it is, even from root, whom access()
// lets write anything.
bool ReadOnly(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) != 0) {
    errno = EACCES;
    return true;
  }
  return false;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::string WheelFilePath(std::string* why) {
  const std::string path = XdgWheelFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (path.empty()) *why = "neither XDG_CONFIG_HOME nor HOME names an absolute folder";
  return path;
}

bool ReadWholeFile(const std::string& path, std::string* text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text->clear();
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return got == 0;
    }
    text->append(buffer, static_cast<std::size_t>(got));
  }
}

bool ReplaceFileWhole(const std::string& path, std::string_view bytes) {
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!MakeFolders(folder) || ReadOnly(path)) return false;
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return false;
  // mkstemp makes it 0600; the file gets what the umask gives any new file.
  const mode_t mask = umask(0);
  umask(mask);
  const bool written = fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  const int error = errno;
  if (close(fd) == 0 && written && rename(temporary.c_str(), path.c_str()) == 0) return true;
  const int failure = written ? errno : error;
  unlink(temporary.c_str());
  errno = failure;
  return false;
}
