#include "tests/support/syscall_counter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> PerfStat(const std::string& output) {
  return {"perf",
          "stat",
          "-x,",
          "-o",
          output,
          "-e",
          "raw_syscalls:sys_enter",
          "-e",
          "raw_syscalls:sys_exit",
          "--filter",
          "ret < 0"};
}

// perf must see the real machine, also from a test that runs in a umockdev testbed, whose
// preload library would show it the testbed's /sys in place of the kernel's tracepoints.
std::vector<char*> RealMachineEnvironment() {
  std::vector<char*> kept;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view variable(*entry);
    if (variable.rfind("LD_PRELOAD=", 0) != 0 && variable.rfind("UMOCKDEV_", 0) != 0)
      kept.push_back(*entry);
  }
  kept.push_back(nullptr);
  return kept;
}

pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  std::vector<char*> environment = RealMachineEnvironment();
  if (posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environment.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  return pid;
}

int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CountFile() { return "/tmp/tachometer-syscalls-" + std::to_string(getpid()); }

}  // namespace

std::string SyscallCounterMissing(const std::vector<std::string>& named) {
  // Counting a bare `true` shows whether perf is there and the kernel lets it count.
  std::vector<std::string> args = PerfStat(CountFile());
  for (const std::string& name : named)
    args.insert(args.end(), {"-e", "syscalls:sys_enter_" + name});
  args.insert(args.end(), {"--", "true"});
  const pid_t perf = Spawn(args);
  if (perf < 0) return "perf is not installed";
  const bool counted = Reap(perf) == 0;
  std::remove(CountFile().c_str());
  if (counted) return "";
  return named.empty() ? "perf cannot count system calls here"
                       : "perf cannot count single system calls here (no syscalls:sys_enter_*)";
}

std::string SyscallCounterMissing() {
  static const std::string missing = SyscallCounterMissing({});
  return missing;
}

SyscallCounter::SyscallCounter(pid_t pid, std::vector<std::string> named)
    : named_(std::move(named)), file_(CountFile()) {
  std::vector<std::string> args = PerfStat(file_);
  for (const std::string& name : named_)
    args.insert(args.end(), {"-e", "syscalls:sys_enter_" + name});
  args.insert(args.end(), {"-p", std::to_string(pid)});
  perf_ = Spawn(args);
  // perf gives no sign once its counters are open; this is ample. Callers count a process
  // that is idle meanwhile, and idle makes no calls.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

SyscallCounter::~SyscallCounter() {
  if (perf_ > 0) Finish();
}

SyscallCounter::Counts SyscallCounter::Finish() {
  Counts counts;
  if (perf_ < 0) return counts;
  kill(perf_, SIGINT);
  Reap(perf_);
  perf_ = -1;
  std::ifstream lines(file_);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("raw_syscalls:sys_enter") != std::string::npos) counts.calls = std::stod(line);
    if (line.find("raw_syscalls:sys_exit") != std::string::npos) counts.failed = std::stod(line);
    for (const std::string& name : named_)
      if (line.find("syscalls:sys_enter_" + name + ",") != std::string::npos)
        counts.named[name] = std::stod(line);
  }
  std::remove(file_.c_str());
  return counts;
}
