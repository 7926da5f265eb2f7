#include "tests/support/syscall_counter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// Far beyond the moment perf takes to start on a busy machine.
constexpr int kPerfPatienceMs = 20000;

std::string CountFile() { return "/tmp/tachometer-syscalls-" + std::to_string(getpid()); }
std::string ControlFifo() { return CountFile() + ".control"; }
std::string AckFifo() { return CountFile() + ".ack"; }

// Counting starts disabled, and begins and ends at the commands on the control fifo.
std::vector<std::string> PerfStat(const std::string& output) {
  return {"perf",      "stat",
          "-x,",       "-o",
          output,      "--delay=-1",
          "--control", "fifo:" + ControlFifo() + "," + AckFifo(),
          "-e",        "raw_syscalls:sys_enter",
          "-e",        "raw_syscalls:sys_exit",
          "--filter",  "ret < 0"};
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

void MakeFifos() {
  for (const std::string& fifo : {ControlFifo(), AckFifo()}) {
    std::remove(fifo.c_str());
    mkfifo(fifo.c_str(), 0600);
  }
}

void RemoveFifos() {
  for (const std::string& fifo : {ControlFifo(), AckFifo()}) std::remove(fifo.c_str());
}

}  // namespace

std::string SyscallCounterMissing(const std::vector<std::string>& named) {
  // Counting a bare `true` shows whether perf is there and the kernel lets it count.
  std::vector<std::string> args = PerfStat(CountFile());
  for (const std::string& name : named)
    args.insert(args.end(), {"-e", "syscalls:sys_enter_" + name});
  args.insert(args.end(), {"--", "true"});
  MakeFifos();
  const pid_t perf = Spawn(args);
  if (perf < 0) return "perf is not installed";
  const bool counted = Reap(perf) == 0;
  std::remove(CountFile().c_str());
  RemoveFifos();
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
  MakeFifos();
  // Opened so that neither end waits for perf: a command waits in the fifo until perf reads it.
  control_ = open(ControlFifo().c_str(), O_RDWR | O_CLOEXEC);
  ack_ = open(AckFifo().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  perf_ = Spawn(args);
  counting_ = perf_ > 0 && Tell("enable");
}

// Sends perf a command and waits for its ack.
bool SyscallCounter::Tell(const char* command) {
  const std::string line = std::string(command) + "\n";
  if (write(control_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kPerfPatienceMs);
  std::string heard;
  while (heard.find("ack\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ack{ack_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ack, 1, static_cast<int>(left.count())) <= 0) return false;
    char bytes[64];
    const ssize_t got = read(ack_, bytes, sizeof bytes);
    if (got == 0) return false;  // perf has closed its end: it has gone
    if (got > 0) heard.append(bytes, static_cast<std::size_t>(got));
  }
  return true;
}

SyscallCounter::~SyscallCounter() {
  if (perf_ > 0) Finish();
}

SyscallCounter::Counts SyscallCounter::Finish() {
  Counts counts;
  if (perf_ < 0) return counts;
  if (counting_) counting_ = Tell("disable");
  kill(perf_, SIGINT);
  Reap(perf_);
  perf_ = -1;
  close(control_);
  close(ack_);
  RemoveFifos();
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
