// Runs a program for a test: to its end, keeping what it wrote, or live, with the test
// reading its output while it runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

using std::chrono::milliseconds;

// How long a test waits for a program that should end by itself: far beyond what any of
// them takes, and short enough that one that hangs fails its test at once.
inline constexpr milliseconds kProgramLimit(5000);

// How a program ended: its exit code, or what kept it from exiting with one. Compares equal
// only to the code it exited with, and prints as what happened, so that a test's failure
// says that a program hung or crashed.
struct ExitStatus {
  int code = -1;
  std::string trouble;  // empty when it exited: "tachometer_null was ended by signal 11 (...)"
};
inline bool operator==(const ExitStatus& status, int code) {
  return status.trouble.empty() && status.code == code;
}
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

struct ProgramOptions {
  std::vector<std::string> arguments{};
  // NAME=value replaces NAME in this process's environment; a bare NAME removes it.
  std::vector<std::string> environment{};
  // Standard output and error on a pseudo-terminal of 80 x 24, with TERM=xterm unless
  // `environment` says otherwise: the terminal's sequences then never depend on where the
  // tests run.
  bool onTerminal = false;
  // The program's first write to standard output blocks until the test reads it, which
  // holds the program just after it has set itself up.
  bool fullOutputPipe = false;
  // Standard output's pipe is handed over non-blocking, as some programs leave the pipes they
  // pass on: a write to it that finds it full fails with EAGAIN instead of waiting.
  bool nonBlockingOutput = false;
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
  // Waits for the program to end, reading all it writes; kills it when time runs out first.
  ExitStatus WaitForExit(milliseconds limit);
  // Asks the program to end (SIGTERM), as when a session closes, then waits as above.
  ExitStatus Terminate(milliseconds limit);

  pid_t pid() const { return pid_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Reads what has arrived, waiting at most until `deadline`; false once both are closed.
  bool ReadUntil(std::chrono::steady_clock::time_point deadline);

  std::string name_;  // the program's file name, for what is said of it
  pid_t pid_ = -1;
  int outPipe_ = -1;  // on a terminal: the terminal, which carries standard error too
  int errPipe_ = -1;
  std::size_t filler_ = 0;  // what filled the output pipe, dropped as it is read
  std::string out_;
  std::string err_;
};

struct ProgramRun {
  ExitStatus exitCode;
  std::string out;
  std::string err;
};

// Runs the program to its end, killing it if it is still running after `limit`.
ProgramRun RunProgram(const std::string& path, const ProgramOptions& options = {},
                      milliseconds limit = kProgramLimit);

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

// A path where nothing is yet, and nothing is left after the test.
class NewFile {
 public:
  NewFile() : path_(placeholder_.path() + ".csv") {}
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  TempFile placeholder_{""};
  std::string path_;
};

// The whole of a file, as bytes; empty when it cannot be read.
std::string Contents(const std::string& path);
