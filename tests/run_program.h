// Runs a program to its end and keeps what it wrote.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  int exitCode = -1;  // -1: it did not exit normally
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::vector<std::string> environment;  // NAME=value, added to this process's own
  bool onTerminal = false;               // standard output (and error) on a pseudo-terminal
};

ProgramRun RunProgram(const std::string& path, const ProgramOptions& options = {});

// A file in the temporary folder that is removed with this object.
class TempFile {
 public:
  explicit TempFile(const std::string& contents);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
