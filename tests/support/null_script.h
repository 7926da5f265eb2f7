// Scripts of notifications for the null source (platform/testing/null_source.cpp), played in
// virtual time by a program built on it, and the waits the program made on them.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

// Both buttons down: the exit chord.
inline const std::string kChord = "ldown\nrdown\n";

// Each line of a script is "TICK what"; this prefixes one tick to several lines.
inline std::string At(int tick, const std::string& lines) {
  std::string out;
  std::size_t start = 0;
  while (start < lines.size()) {
    const std::size_t end = lines.find('\n', start);
    out += std::to_string(tick) + " " + lines.substr(start, end - start) + "\n";
    start = end == std::string::npos ? lines.size() : end + 1;
  }
  return out;
}

inline ProgramRun Play(const std::string& script, const char* program,
                       const std::vector<std::string>& arguments = {}) {
  TempFile file(script);
  return RunProgram(program,
                    {.arguments = arguments, .environment = {"TACHOMETER_SCRIPT=" + file.path()}});
}

// The program's waits on the script, one "TICK TIMEOUT" line each ("forever" for none).
struct WaitedRun {
  ProgramRun run;
  std::vector<std::string> waits;
};

inline WaitedRun PlayCountingWaits(const char* program, const std::string& script,
                                   const std::vector<std::string>& arguments) {
  TempFile file(script);
  TempFile waits("");
  WaitedRun result{RunProgram(program, {.arguments = arguments,
                                        .environment = {"TACHOMETER_SCRIPT=" + file.path(),
                                                        "TACHOMETER_WAIT_LOG=" + waits.path()}}),
                   {}};
  std::istringstream lines(Contents(waits.path()));
  for (std::string line; std::getline(lines, line);) result.waits.push_back(line);
  return result;
}

// The waits that had a time-out.
inline std::vector<std::string> TimedWaits(const std::vector<std::string>& waits) {
  std::vector<std::string> timed;
  for (const std::string& wait : waits)
    if (!wait.ends_with(" forever")) timed.push_back(wait);
  return timed;
}
