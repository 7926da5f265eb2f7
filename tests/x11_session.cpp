/*
 * Starts helper processes for tests that need an X display: a private Xvfb server, a program whose
 * output is collected, and xdotool. Each child is started with posix_spawn, with stdin from
 * /dev/null, its descriptors rearranged through SpawnFiles, and an environment whose DISPLAY is
 * replaced. LiveProgram polls its child's stdout and stderr until a text appears or a deadline
 * passes. WaitForExit reaps the child and kills it if it outlives the limit, and the destructor
 * kills any child still running. display_ is set only when Start succeeds, and Stop does nothing
 * once pid_ is -1.
 */
#include "tests/x11_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// This process's environment with DISPLAY replaced, or dropped when there is none.
std::vector<std::string> EnvironmentWith(const std::optional<std::string>& display) {
  std::vector<std::string> env;
  // Entries are matched on the whole "DISPLAY=" prefix, so a variable such as DISPLAY_X is kept.
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "DISPLAY=", 8) != 0) env.emplace_back(*entry);
  if (display) env.push_back("DISPLAY=" + *display);
  return env;
}

// Copying is deleted because each object's destructor destroys the actions its constructor
// initialised.
class SpawnFiles {
 public:
  SpawnFiles() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnFiles() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnFiles(const SpawnFiles&) = delete;
  SpawnFiles& operator=(const SpawnFiles&) = delete;
  // The child runs the actions in the order they were added, so a later Dup onto the same
  // descriptor replaces an earlier Open.
  void Open(int fd, const char* path, int flags) {
    posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0);
  }
  void Dup(int from, int to) { posix_spawn_file_actions_adddup2(&actions_, from, to); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// argv[0] is the path itself. The strings are copied into local vectors so that data() yields
// writable pointers that live until posix_spawn returns.
pid_t Spawn(const std::string& path, const std::vector<std::string>& arguments,
            const SpawnFiles& files, std::vector<std::string> env) {
  std::vector<std::string> args = arguments;
  args.insert(args.begin(), path);
  std::vector<char*> argv, envp;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno, and any failure throws.
  if (posix_spawn(&pid, path.c_str(), files.get(), nullptr, argv.data(), envp.data()) != 0)
    throw std::runtime_error("cannot start " + path);
  return pid;
}

// Pipes whose ends are closed in every child unless handed over explicitly.
void MakePipe(int ends[2]) {
  // O_CLOEXEC keeps an end out of every child unless a Dup hands it over, so a reader sees end of
  // file once its real writers exit.
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
}

// Fills the pipe that `writeEnd` feeds; how many bytes that took.
std::size_t Fill(int writeEnd) {
  // Non-blocking mode makes write fail once the pipe is full instead of waiting, and the old flags
  // are put back afterwards. For example, a 65536-byte pipe takes 16 chunks and then no single
  // bytes.
  const int flags = fcntl(writeEnd, F_GETFL);
  fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
  std::size_t filled = 0;
  const char chunk[4096] = {};
  // Then byte by byte, so that not even a short write fits.
  for (std::size_t size : {sizeof chunk, std::size_t{1}}) {
    ssize_t wrote = 0;
    while ((wrote = write(writeEnd, chunk, size)) > 0) filled += static_cast<std::size_t>(wrote);
  }
  fcntl(writeEnd, F_SETFL, flags);
  return filled;
}

// A child ended by a signal gives -1.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Reaps `pid` if it ends before the deadline; its wait status, or nothing.
std::optional<int> Reap(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    // WNOHANG returns 0 while the child runs, so the loop checks every 10 ms. EINTR is retried,
    // and other errors give nothing.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

void KillAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  // A deadline in the past gives 0, so poll returns at once instead of taking a negative timeout
  // as "wait forever".
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  std::size_t start = 0;
  // The `<=` test lets the folder after the last colon be tried, and `end > start` skips empty
  // entries. For example, "/a::/b" tries /a, skips the empty entry, tries /b, and stops at start
  // 7.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

bool PrivateXServer::Start(std::string* why) {
  const std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) {
    *why = "Xvfb is not installed";
    return false;
  }
  // With -displayfd the server picks a free number itself and writes it once it is ready.
  int ready[2];
  MakePipe(ready);
  SpawnFiles files;
  files.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
  files.Open(STDOUT_FILENO, "/dev/null", O_WRONLY);
  files.Open(STDERR_FILENO, "/dev/null", O_WRONLY);
  // The copy on descriptor 3 matches "-displayfd 3" and stays open in Xvfb.
  files.Dup(ready[1], 3);
  pid_ = Spawn(xvfb, {"-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "320x240x24"}, files,
               EnvironmentWith(std::nullopt));
  // With the parent's write end closed, read gets end of file if Xvfb exits without writing.
  close(ready[1]);
  std::string number;
  const Clock::time_point deadline = Clock::now() + milliseconds(10000);
  char c = 0;
  while (number.find('\n') == std::string::npos) {
    pollfd fd{ready[0], POLLIN, 0};
    // A timeout, an error or end of file stops the loop before a newline arrives, and that counts
    // as failure.
    if (poll(&fd, 1, MillisecondsLeft(deadline)) <= 0 || read(ready[0], &c, 1) != 1) break;
    number += c;
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    *why = "Xvfb did not become ready";
    Stop();
    return false;
  }
  // For example, "1\n" gives the display ":1".
  number.pop_back();
  display_ = ":" + number;
  return true;
}

void PrivateXServer::Stop() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  if (!Reap(pid_, Clock::now() + milliseconds(5000))) KillAndReap(pid_);
  pid_ = -1;
}

LiveProgram::LiveProgram(const std::string& path, const std::optional<std::string>& display,
                         OutputPipe start) {
  int out[2], err[2];
  MakePipe(out);
  MakePipe(err);
  // The child's first writes to stdout block until the reader drains the pipe. filler_ counts the
  // bytes that reads must discard.
  if (start == OutputPipe::kFull) filler_ = Fill(out[1]);
  SpawnFiles files;
  files.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
  files.Dup(out[1], STDOUT_FILENO);
  files.Dup(err[1], STDERR_FILENO);
  pid_ = Spawn(path, {}, files, EnvironmentWith(display));
  // Closing the parent's write ends lets reads reach end of file once the child exits.
  close(out[1]);
  close(err[1]);
  outPipe_ = out[0];
  errPipe_ = err[0];
}

LiveProgram::~LiveProgram() {
  if (pid_ > 0) KillAndReap(pid_);
  if (outPipe_ >= 0) close(outPipe_);
  if (errPipe_ >= 0) close(errPipe_);
}

bool LiveProgram::ReadUntil(Clock::time_point deadline) {
  pollfd fds[2] = {{outPipe_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
  if (outPipe_ < 0 && errPipe_ < 0) return false;
  // A timeout or a poll error still returns true, so callers check their own deadline. The result
  // is false only when both pipes are closed.
  if (poll(fds, 2, MillisecondsLeft(deadline)) <= 0) return true;
  int* pipes[2] = {&outPipe_, &errPipe_};
  std::string* texts[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    if (*pipes[i] < 0 || fds[i].revents == 0) continue;
    char chunk[4096];
    const ssize_t got = read(*pipes[i], chunk, sizeof chunk);
    if (got > 0) {
      // The filler bytes come first on stdout, so each read drops them from its front. For
      // example, with filler_ at 65536, a read of 4096 bytes is all dropped and leaves 61440.
      const std::size_t filler = i == 0 ? std::min(filler_, static_cast<std::size_t>(got)) : 0;
      if (i == 0) filler_ -= filler;
      texts[i]->append(chunk + filler, static_cast<std::size_t>(got) - filler);
    } else if (got == 0 || errno != EINTR) {
      close(*pipes[i]);
      *pipes[i] = -1;
    }
  }
  return true;
}

bool LiveProgram::WaitForOut(const std::string& text, milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (out_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline || !ReadUntil(deadline)) return false;
  }
  return true;
}

bool LiveProgram::WaitForErr(const std::string& text, milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (err_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline || !ReadUntil(deadline)) return false;
  }
  return true;
}

int LiveProgram::WaitForExit(milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  // Draining both pipes lets a child that is blocked on a full pipe finish before the deadline.
  while (Clock::now() < deadline && ReadUntil(deadline)) {
  }
  // After the deadline has passed, Reap still checks once before the child is killed.
  std::optional<int> status = Reap(pid_, deadline);
  if (!status) {
    KillAndReap(pid_);
    pid_ = -1;
    return -1;
  }
  pid_ = -1;
  return ExitCode(*status);
}

int Xdotool(const std::string& display, const std::vector<std::string>& arguments) {
  const std::string xdotool = FindOnPath("xdotool");
  // 127 is the code that shells use for a command that is not found.
  if (xdotool.empty()) return 127;
  SpawnFiles files;
  files.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
  const pid_t pid = Spawn(xdotool, arguments, files, EnvironmentWith(display));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ExitCode(status);
}
