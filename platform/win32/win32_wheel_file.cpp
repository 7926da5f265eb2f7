// The file of remembered wheels on Windows: in %APPDATA%, replaced whole through a temporary
// file and MoveFileExW, which no crash leaves half done. Paths are UTF-8 in the program and
// UTF-16 for the system, so a folder named in any language works.
#include <cerrno>
#include <string>

#include "platform/platform.h"

namespace {

// The size MultiByteToWideChar reports counts the terminating null, so "ab" gives 3 and leaves two
// characters after pop_back; a size of 0 (failure) or 1 (empty text) gives an empty string.
std::wstring Wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 1) return L"";
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
  wide.pop_back();  // the terminating null
  return wide;
}

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
  bytes.pop_back();
  return bytes;
}

// The system's error as the C library's, for the messages strerror writes.
int Errno(DWORD error) {
  // Errors without a case of their own become EIO.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// Returns false with errno set from the last system error, so callers can `return Fail();`; it
// must run before any call that could change that error.
bool Fail() {
  errno = Errno(GetLastError());
  return false;
}

// Creates only the last folder, and a folder already there counts as made.
bool MakeFolder(const std::wstring& folder) {
  return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// A short write counts as failure, and the flush puts the bytes on disk before the move puts them
// in place.
bool WriteAll(HANDLE file, std::string_view bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size() && FlushFileBuffers(file);
}

}  // namespace

std::string WheelFilePath(std::string* why) {
  wchar_t folder[MAX_PATH];
  const DWORD size = GetEnvironmentVariableW(L"APPDATA", folder, MAX_PATH);
  // 0 means APPDATA is unset or empty; a value too long for the buffer returns the size it needs,
  // which is at least MAX_PATH.
  if (size == 0 || size >= MAX_PATH) {
    *why = "APPDATA names no folder";
    return "";
  }
  return Utf8(folder) + "\\tachometer\\wheels";
}

bool ReadWholeFile(const std::string& path, std::string* text) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail();
  text->clear();
  char buffer[4096];
  DWORD got = 0;
  bool read = true;
  // The loop ends when ReadFile reads nothing at the end of the file or fails, and `read` records
  // which.
  while ((read = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
    text->append(buffer, got);
  if (!read) errno = Errno(GetLastError());
  CloseHandle(file);
  return read;
}

bool ReplaceFileWhole(const std::string& path, std::string_view bytes) {
  const std::wstring target = Wide(path);
  // For ...\tachometer\wheels this is ...\tachometer.
  const std::wstring folder = target.substr(0, target.rfind(L'\\'));
  if (!MakeFolder(folder)) return Fail();
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    errno = EACCES;
    return false;
  }
  // A name of this process's own in the same folder, e.g. wheels.1234.tmp.
  const std::wstring temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail();
  const bool written = WriteAll(file, bytes);
  // Saved before CloseHandle, which may change the last error.
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (written && MoveFileExW(temporary.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  // A failed write reports its saved error, and a failed move reports its own; either way the
  // temporary file is deleted.
  errno = Errno(written ? GetLastError() : error);
  DeleteFileW(temporary.c_str());
  return false;
}
