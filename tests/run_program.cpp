/*
 * Runs a program to its end in one of two ways: under forkpty, reading the pseudo-terminal until
 * the child closes it, or under posix_spawn with standard output and error sent to temporary files
 * that are read back once it has exited. Both hand the child this process's environment followed
 * by the added entries, and both collect the exit code with waitpid. On a terminal both streams
 * arrive mixed in `out`, and `err` stays empty.
 */
#include "tests/run_program.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A signal that interrupts read is retried, so output is not cut short by it.
std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return text;  // end, or EIO once the child has closed the terminal
    }
  }
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal yields -1, as ProgramRun documents.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The result points into environ and into `added` without copying, so `added` must outlive it;
// that is why RunProgram copies the options into a local first.
std::vector<char*> Environment(std::vector<std::string>& added) {
  std::vector<char*> env;
  for (char** entry = environ; *entry; ++entry) env.push_back(*entry);
  for (std::string& entry : added) env.push_back(entry.data());
  env.push_back(nullptr);
  return env;
}

ProgramRun RunOnTerminal(const std::string& path, std::vector<std::string> added) {
  std::vector<char*> env = Environment(added);
  int terminal = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    execve(path.c_str(), argv, env.data());
    // 127 when execve fails, the code shells use for a command that could not run.
    _exit(127);
  }
  ProgramRun run;
  // Read to the end before waiting, so a child with much output never stalls on a full terminal.
  run.out = ReadAll(terminal);
  close(terminal);
  run.exitCode = ExitCodeOf(pid);
  return run;
}

}  // namespace

ProgramRun RunProgram(const std::string& path, const ProgramOptions& options) {
  if (options.onTerminal) return RunOnTerminal(path, options.environment);
  TempFile out(""), err("");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.path().c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.path().c_str(), O_WRONLY, 0);
  std::vector<std::string> added = options.environment;
  std::vector<char*> env = Environment(added);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + path);
  ProgramRun run;
  // Files never fill, so waiting first is fine here.
  run.exitCode = ExitCodeOf(pid);
  run.out = ReadAll(out.path());
  run.err = ReadAll(err.path());
  return run;
}

TempFile::TempFile(const std::string& contents) {
  const char* folder = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkstemp rewrites the six X characters in place.
  std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/tachometer-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  path_ = pattern;
  const char* data = contents.data();
  std::size_t left = contents.size();
  // Loops because write may take only part of the data.
  while (left > 0) {
    const ssize_t wrote = write(fd, data, left);
    if (wrote <= 0) break;
    data += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
  close(fd);
}

TempFile::~TempFile() { unlink(path_.c_str()); }
