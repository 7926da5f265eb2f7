// The system calls a running process makes, counted exactly by perf at the kernel's
// tracepoints: the process runs at its own pace, where strace would stop it at each call.
// perf counts from the moment it says it has begun to the moment it says it has stopped,
// however long a busy machine makes it take to start.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// Why this machine cannot count system calls, or an empty string when it can.
std::string SyscallCounterMissing();
// The same, where the calls `named` are to be counted on their own too.
std::string SyscallCounterMissing(const std::vector<std::string>& named);

// Counts the calls of `pid` from construction until Finish(): all of them, and each of the
// calls `named` ("poll", "read") on its own. Construction returns once perf counts, or once
// it has given up waiting for that (counting() says which).
class SyscallCounter {
 public:
  explicit SyscallCounter(pid_t pid, std::vector<std::string> named = {});
  ~SyscallCounter();
  SyscallCounter(const SyscallCounter&) = delete;
  SyscallCounter& operator=(const SyscallCounter&) = delete;

  struct Counts {
    double calls = 0;
    double failed = 0;  // returned an error, such as EAGAIN
    std::map<std::string, double> named;
  };
  Counts Finish();
  bool counting() const { return counting_; }

 private:
  bool Tell(const char* command);

  pid_t perf_ = -1;
  int control_ = -1;  // perf's commands, "enable" and "disable"
  int ack_ = -1;      // perf's "ack" of each
  bool counting_ = false;
  std::vector<std::string> named_;
  std::string file_;
};
