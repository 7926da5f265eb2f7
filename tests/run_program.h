// Runs a program for a test: to its end, keeping what it wrote, or live, with the test
// reading its output while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using std::chrono::milliseconds;

struct ProgramOptions {
  std::vector<std::string> arguments{};
  // NAME=value replaces NAME in this process's environment; a bare NAME removes it.
  std::vector<std::string> environment{};
  bool onTerminal = false;  // standard output and error on a pseudo-terminal of 80 x 24
  // The program's first write to standard output blocks until the test reads it, which
  // holds the program just after it has set itself up.
  bool fullOutputPipe = false;
};

// A program started by the test and killed if still running at the end.
class Program {
 public:
  explicit Program(const std::string& path, const ProgramOptions& options = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Waits until standard output, or error, holds `text`; false when time runs out first.
  bool WaitForOut(const std::string& text, milliseconds limit);
  bool WaitForErr(const std::string& text, milliseconds limit);
  // Waits for the program to end, reading all it writes; its exit code, or -1 when it was
  // killed by a signal or had to be killed after the time-out.
  int WaitForExit(milliseconds limit);
  // Asks the program to end (SIGTERM), as when a session closes, then waits as above.
  int Terminate(milliseconds limit);

  pid_t pid() const { return pid_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Reads what has arrived, waiting at most until `deadline`; false once both are closed.
  bool ReadUntil(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int outPipe_ = -1;  // on a terminal: the terminal, which carries standard error too
  int errPipe_ = -1;
  std::size_t filler_ = 0;  // what filled the output pipe, dropped as it is read
  std::string out_;
  std::string err_;
};

struct ProgramRun {
  int exitCode = -1;  // -1: it did not exit normally
  std::string out;
  std::string err;
};

// Runs the program to its end, however long that takes.
ProgramRun RunProgram(const std::string& path, const ProgramOptions& options = {});

// The full path of an executable found on PATH, or an empty string.
std::string FindOnPath(const std::string& name);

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
