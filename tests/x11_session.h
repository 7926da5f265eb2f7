// A private X server for a test, a program run under it, and xdotool to drive it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using std::chrono::milliseconds;

// The full path of an executable found on PATH, or an empty string.
std::string FindOnPath(const std::string& name);

// Xvfb on a display number that no other server uses, ended with this object.
class PrivateXServer {
 public:
  PrivateXServer() = default;
  ~PrivateXServer() { Stop(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // Starts the server and waits until it accepts clients; on failure says why.
  bool Start(std::string* why);
  // Ends the server, as when a desktop session closes, and waits for it to be gone.
  void Stop();
  const std::string& display() const { return display_; }  // such as ":3"
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A program whose output the test reads while it runs. DISPLAY is set to `display`, or
// removed from its environment when there is none. Killed if still running at the end.
class LiveProgram {
 public:
  // kFull: the program's first write to standard output blocks until the test reads it,
  // which holds the program just after it has set itself up.
  enum class OutputPipe { kEmpty, kFull };

  LiveProgram(const std::string& path, const std::optional<std::string>& display,
              OutputPipe start = OutputPipe::kEmpty);
  ~LiveProgram();
  LiveProgram(const LiveProgram&) = delete;
  LiveProgram& operator=(const LiveProgram&) = delete;

  // Waits until standard output, or error, holds `text`; false when time runs out first.
  bool WaitForOut(const std::string& text, milliseconds limit);
  bool WaitForErr(const std::string& text, milliseconds limit);
  // Waits for the program to end; its exit code, or -1 when it was killed by a signal or
  // had to be killed after the time-out.
  int WaitForExit(milliseconds limit);

  pid_t pid() const { return pid_; }
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Reads what has arrived, waiting at most until `deadline`; false once both are closed.
  bool ReadUntil(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int outPipe_ = -1;
  int errPipe_ = -1;
  std::size_t filler_ = 0;  // what filled the output pipe, dropped as it is read
  std::string out_;
  std::string err_;
};

// Runs xdotool with `arguments` on `display` to its end; its exit code.
int Xdotool(const std::string& display, const std::vector<std::string>& arguments);
