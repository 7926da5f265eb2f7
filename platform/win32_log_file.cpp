// The log's file on Windows: no signals end a writer there, and no pipe waits at opening.
#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

std::FILE* OpenLogForAppending(const char* path) {
  // Binary: the same bytes on every platform, whatever reads them.
  return std::fopen(path, "ab");
}

bool WriteLogBytes(std::FILE* file, std::string_view bytes) {
  errno = 0;
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
}

void IgnoreFileSizeLimitSignal() {}
