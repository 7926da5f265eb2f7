/*
 * Starts a test's program as a child, either on a pseudo-terminal of its own or with standard
 * output and error on pipes and input from /dev/null, and gathers what it writes. Program's
 * constructor starts it; ReadUntil is the one reader, and WaitForOut, WaitForErr and WaitForExit
 * loop over it, appending to out_ and err_. WaitForExit reaps the child and sets pid_ to -1, so
 * the destructor kills and reaps only a child still running. RunProgram chains those steps, and
 * TempFile and NewFile unlink their path when destroyed.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Without '=', the whole entry is the name: "TERM=xterm" gives "TERM", "HOME" gives "HOME".
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// This process's environment with the entries of `changes` put in or taken out.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  // Changes apply in order, so a later one wins: {"A=1", "A"} removes A, and {"A=1", "A=2"} leaves
  // A=2.
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
  for (const std::string& change : changes) {
    const std::string name = NameOf(change);
    // Removes every entry with the name, duplicates in environ included, before any new value goes
    // in.
    std::erase_if(env, [&](const std::string& entry) { return NameOf(entry) == name; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

// Pointers into `strings` for execve, ending with a null.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  // The pointers stay valid only while `strings` is neither resized nor destroyed, so callers keep
  // their vectors alive until the program is started.
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Pipes whose ends are closed in every child unless handed over explicitly.
void MakePipe(int ends[2]) {
  // Close-on-exec keeps these ends out of children started later; the ends dup2'd onto 1 and 2
  // lose the flag and stay open in the child.
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
}

// Fills the pipe that `writeEnd` feeds; how many bytes that took.
std::size_t Fill(int writeEnd) {
  // Non-blocking makes a write into a full pipe fail at once instead of hanging; the old flags
  // come back before the child is started.
  const int flags = fcntl(writeEnd, F_GETFL);
  fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
  std::size_t filled = 0;
  // NUL bytes, which ReadUntil later drops by count through filler_.
  const char chunk[4096] = {};
  // Then byte by byte, so that not even a short write fits.
  for (std::size_t size : {sizeof chunk, std::size_t{1}}) {
    ssize_t wrote = 0;
    while ((wrote = write(writeEnd, chunk, size)) > 0) filled += static_cast<std::size_t>(wrote);
  }
  fcntl(writeEnd, F_SETFL, flags);
  return filled;
}

ExitStatus StatusOf(const std::string& name, int status) {
  // A normal exit gives its code with no trouble text; otherwise the code is -1 and the text names
  // the signal, as "prog was ended by signal 9 (...)".
  if (WIFEXITED(status)) return {WEXITSTATUS(status), ""};
  const int signal = WTERMSIG(status);
  return {-1,
          name + " was ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")"};
}

// Reaps `pid` if it ends before the deadline; its wait status, or nothing.
std::optional<int> Reap(pid_t pid, Clock::time_point deadline) {
  // waitpid has no time-out, so this polls with WNOHANG every 10 ms; 0 means still running, and
  // any error but EINTR gives up.
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// pid is always one child's: -1 or 0 would signal and reap every process we may.
void KillAndReap(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  // SIGKILL cannot be caught, so this blocking wait returns once the child is gone; EINTR retries.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

int MillisecondsLeft(Clock::time_point deadline) {
  // A passed deadline gives 0, so poll returns at once; the clamp fits poll's int argument.
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// On a terminal of its own (forkpty, so that it is the program's controlling terminal);
// the terminal's side for the test.
pid_t StartOnTerminal(const std::string& path, std::vector<std::string>& argv,
                      std::vector<std::string>& env, int* terminal) {
  std::vector<char*> args = NullTerminated(argv), envp = NullTerminated(env);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  const pid_t pid = forkpty(terminal, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  // execve returns only on failure; _exit with 127 skips the forked copy's atexit handlers and
  // stdio buffers.
  if (pid == 0) {
    execve(path.c_str(), args.data(), envp.data());
    _exit(127);
  }
  return pid;
}

pid_t StartOnPipes(const std::string& path, std::vector<std::string>& argv,
                   std::vector<std::string>& env, int out[2], int err[2]) {
  std::vector<char*> args = NullTerminated(argv), envp = NullTerminated(env);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The child reads end of file instead of the test's own input.
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files, err[1], STDERR_FILENO);
  pid_t pid = -1;
  // posix_spawn reports failure in its return value, not in errno.
  const int failed = posix_spawn(&pid, path.c_str(), &files, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (failed) throw std::runtime_error("cannot start " + path);
  return pid;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  if (!status.trouble.empty()) return out << status.trouble;
  return out << "exit code " << status.code;
}

Program::Program(const std::string& path, const ProgramOptions& options)
    : name_(path.substr(path.rfind('/') + 1)) {
  std::vector<std::string> argv = options.arguments;
  argv.insert(argv.begin(), path);
  std::vector<std::string> changes = options.environment;
  // Put first, so a TERM entry in options.environment, applied later, wins.
  if (options.onTerminal) changes.insert(changes.begin(), "TERM=xterm");
  std::vector<std::string> env = EnvironmentWith(changes);
  if (options.onTerminal) {
    // The terminal's side carries everything the program writes, so errPipe_ is not set on this
    // path.
    pid_ = StartOnTerminal(path, argv, env, &outPipe_);
    return;
  }
  int out[2], err[2];
  MakePipe(out);
  MakePipe(err);
  // Filled before the child starts, so its first write to standard output meets a full pipe.
  if (options.fullOutputPipe) filler_ = Fill(out[1]);
  // The flag belongs to the open pipe shared with the child's standard output, so its writes fail
  // with EAGAIN once the pipe is full.
  if (options.nonBlockingOutput) fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
  pid_ = StartOnPipes(path, argv, env, out, err);
  // Once the child is the only writer, a read returns 0 when it exits.
  close(out[1]);
  close(err[1]);
  outPipe_ = out[0];
  errPipe_ = err[0];
}

Program::~Program() {
  if (pid_ > 0) KillAndReap(pid_);
  if (outPipe_ >= 0) close(outPipe_);
  if (errPipe_ >= 0) close(errPipe_);
}

bool Program::ReadUntil(Clock::time_point deadline) {
  // False only when both streams have ended; the wait loops take that as nothing more to come.
  if (outPipe_ < 0 && errPipe_ < 0) return false;
  pollfd fds[2] = {{outPipe_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
  // A time-out or failed poll reads nothing yet returns true; the callers' deadline checks end
  // their loops.
  if (poll(fds, 2, MillisecondsLeft(deadline)) <= 0) return true;
  int* pipes[2] = {&outPipe_, &errPipe_};
  std::string* texts[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    if (*pipes[i] < 0 || fds[i].revents == 0) continue;
    char chunk[65536];
    const ssize_t got = read(*pipes[i], chunk, sizeof chunk);
    if (got > 0) {
      // The filler entered the pipe first, so it leads standard output: with filler_ 70000, a read
      // of 65536 keeps nothing and leaves 4464, and the next read drops 4464 bytes.
      const std::size_t filler = i == 0 ? std::min(filler_, static_cast<std::size_t>(got)) : 0;
      if (i == 0) filler_ -= filler;
      texts[i]->append(chunk + filler, static_cast<std::size_t>(got) - filler);
    } else if (got == 0 || errno != EINTR) {  // end, or EIO once a terminal is closed
      close(*pipes[i]);
      *pipes[i] = -1;
    }
  }
  return true;
}

bool Program::WaitForOut(const std::string& text, milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  // Searches everything gathered so far without consuming it, so waiting again for the same text
  // succeeds at once.
  while (out_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline || !ReadUntil(deadline)) return false;
  }
  return true;
}

bool Program::WaitForErr(const std::string& text, milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (err_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline || !ReadUntil(deadline)) return false;
  }
  return true;
}

ExitStatus Program::WaitForExit(milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  // Drains output until both streams end or time runs out, so a child blocked on a full pipe can
  // go on and exit.
  while (Clock::now() < deadline && ReadUntil(deadline)) {
  }
  // A second wait finds pid_ already -1.
  if (pid_ <= 0) return {-1, name_ + " was already waited for"};
  std::optional<int> status = Reap(pid_, deadline);
  // Reap gives nothing on a time-out or a waitpid error; either way the child is killed.
  if (!status) {
    KillAndReap(pid_);
    pid_ = -1;
    return {-1, name_ + " was still running after " + std::to_string(limit.count()) +
                    " ms, so it was killed"};
  }
  pid_ = -1;
  return StatusOf(name_, *status);
}

ExitStatus Program::Terminate(milliseconds limit) {
  // The signal goes only to a child still running; WaitForExit then kills it if it outlasts the
  // limit.
  if (pid_ > 0) kill(pid_, SIGTERM);
  return WaitForExit(limit);
}

// Output is copied after the exit; the Program's destructor then closes the descriptors.
ProgramRun RunProgram(const std::string& path, const ProgramOptions& options, milliseconds limit) {
  Program program(path, options);
  ProgramRun run;
  run.exitCode = program.WaitForExit(limit);
  run.out = program.out();
  run.err = program.err();
  return run;
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  std::size_t start = 0;
  // `<=` visits an empty last field, as after a trailing ':'; empty fields are skipped by end >
  // start: "/bin::/usr/bin" tries /bin and /usr/bin. No PATH, or no match, gives "".
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

TempFile::TempFile(const std::string& contents) {
  const char* folder = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkstemp replaces the XXXXXX in place and creates
  // the file itself.
  std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/tachometer-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  path_ = pattern;
  const char* data = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const ssize_t wrote = write(fd, data, left);
    if (wrote <= 0) break;
    data += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
  close(fd);
}

// The path must stay valid while a child reads it; Play and PlayCountingWaits hold their TempFile
// until RunProgram has waited for the exit.
TempFile::~TempFile() { unlink(path_.c_str()); }

NewFile::~NewFile() { unlink(path_.c_str()); }

std::string Contents(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
