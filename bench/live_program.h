// The shipped program measured while input streams into it at a steady rate: its system
// calls, processor time and memory, and what the input's own driver cost.
//
// A variant brings its own input through FrameSource (X11 through XTest, an event device
// through a fake node); the pacing and the measuring are shared.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

// Sends one input frame at a time: a wheel notch or a pointer motion.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Sends frame number `index` and makes sure it has left this process.
  virtual void Send(long index) = 0;
  // Holds both main buttons down: the program ends.
  virtual void Chord() = 0;
};

// What the program cost over one stream of frames.
struct StreamFigures {
  long frames = 0;
  double seconds = 0;          // from the first frame sent to the last
  double syscalls = 0;         // entries into the kernel, counted by perf
  double failedSyscalls = 0;   // of those, the ones that returned an error (EAGAIN ...)
  double foreignSyscalls = 0;  // made in the program by a library standing in for the machine
  double wakeups = 0;          // voluntary context switches: sleeps that ended
  double programCpuUs = 0;     // utime + stime from /proc/PID/stat
  double driverCpuUs = 0;      // the sending thread's own processor time
  double helperCpuUs = 0;      // a process that passes the frames on, e.g. the X server
};

// Resident, proportional and private memory from /proc/PID/smaps_rollup, in KiB.
struct MemoryFigures {
  double rssKib = 0;
  double pssKib = 0;
  double privateKib = 0;  // Private_Clean + Private_Dirty
};

// Sends `frames_per_second` frames to `program` for `duration`, then waits until it has
// taken them all in. `helper` (or -1) is a process whose processor time is also reported.
// `foreign` names calls the program never makes itself, made in it by a library that
// stands in for the machine: they are counted apart and left out of `syscalls`.
StreamFigures Stream(FrameSource& source, pid_t program, pid_t helper, int framesPerSecond,
                     std::chrono::milliseconds duration,
                     const std::vector<std::string>& foreign = {});

MemoryFigures MemoryOf(pid_t program);

// Sleeps until `when` on the monotonic clock.
void SleepUntil(const timespec& when);
// `nanoseconds` after `start`.
timespec After(const timespec& start, long long nanoseconds);

// The program measured: the one built here, or another named by TACHOMETER_BENCH_PROGRAM
// (an earlier build, for figures before and after a change).
std::string MeasuredProgram();

// The figures as the benchmark's counters, per frame where that is what they mean.
void Report(benchmark::State& state, const StreamFigures& stream, const MemoryFigures& memory);

// The whole measurement of one benchmark: streams state.range(0) frames per second into
// `program`, which already watches `source`'s input, for `duration` while reading its output;
// then ends it with the chord and reports. `helper` and `foreign` are as for Stream.
void MeasureLiveProgram(benchmark::State& state, FrameSource& source, Program& program,
                        pid_t helper, std::chrono::milliseconds duration,
                        const std::vector<std::string>& foreign = {});

// Reads the program's output while frames stream, so its readouts never fill the pipe.
class OutputReader {
 public:
  explicit OutputReader(Program& program);
  ~OutputReader();
  OutputReader(const OutputReader&) = delete;
  OutputReader& operator=(const OutputReader&) = delete;

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};
