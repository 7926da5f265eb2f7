/*
 * Paces frames from a FrameSource against fixed deadlines on the monotonic clock, and reads the
 * program's figures from /proc and a syscall counter before and after the stream. It waits for the
 * program's processor time to stop rising, then turns the totals into per-frame counters.
 * MeasureLiveProgram wraps the stream in an OutputReader thread that drains the program's output,
 * then ends the program with the chord and reports.
 */
#include "bench/live_program.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/syscall_counter.h"

namespace {

using std::chrono::milliseconds;

double ToUs(const timespec& t) {
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Covers only the calling thread, so driverCpuUs leaves out the OutputReader thread and the rest
// of this process.
double ThreadCpuUs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return ToUs(now);
}

std::string ProcFile(pid_t pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// utime + stime, fields 14 and 15 of /proc/PID/stat, counted after the command's last ')'.
double ProcessCpuUs(pid_t pid) {
  // A helper of -1 gives 0, so its difference in Stream is 0.
  if (pid < 0) return 0;
  const std::string stat = ProcFile(pid, "stat");
  // The command name in parentheses may hold spaces or ')', so fields are counted from the last
  // ')'.
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  // Skips ") ", so the first field read is number 3; fields 14 and 15 are summed in ticks. For
  // example, 250 ticks at 100 ticks a second give 2,500,000 µs.
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  double ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number)
    if (number >= 14) ticks += std::stod(field);
  return ticks * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The value of "name:" in a /proc file of "name: value [kB]" lines.
double Field(const std::string& text, const std::string& name) {
  // Returns 0 when no line matches; stod skips leading spaces and stops before " kB".
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1));
  return 0;
}

double VoluntarySwitches(pid_t pid) {
  return Field(ProcFile(pid, "status"), "voluntary_ctxt_switches");
}

// Waits until the program's processor time stands still: it has taken in everything.
void WaitUntilIdle(pid_t pid) {
  // Starts at -1 so the first sample never matches. It returns after two equal samples 100 ms
  // apart, or after 50 samples (about 5 s) without that.
  double last = -1;
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(milliseconds(100));
    const double now = ProcessCpuUs(pid);
    if (now == last) return;
    last = now;
  }
}

}  // namespace

void SleepUntil(const timespec& when) {
  // The deadline is absolute, so a sleep broken by a signal resumes toward the same time;
  // clock_nanosleep returns the error number rather than setting errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
  }
}

// Carries whole seconds out of tv_nsec: 900,000,000 ns plus 250,000,000 gives one more second and
// 150,000,000 ns.
timespec After(const timespec& start, long long nanoseconds) {
  timespec t = start;
  nanoseconds += t.tv_nsec;
  t.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
  t.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  return t;
}

StreamFigures Stream(FrameSource& source, pid_t program, pid_t helper, int framesPerSecond,
                     std::chrono::milliseconds duration, const std::vector<std::string>& foreign) {
  StreamFigures figures;
  // For example, 3000 ms at 8000 frames a second is 24,000 frames.
  figures.frames = duration.count() * framesPerSecond / 1000;
  SyscallCounter counter(program, foreign);
  const double programBefore = ProcessCpuUs(program);
  const double helperBefore = ProcessCpuUs(helper);
  const double wakeupsBefore = VoluntarySwitches(program);
  const double driverBefore = ThreadCpuUs();
  // Each deadline counts from start, not from the previous send, so one late send does not delay
  // the rest: at 8000 frames a second it is start + i × 125,000 ns.
  const long long period = 1000000000LL / framesPerSecond;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (long i = 0; i < figures.frames; ++i) {
    SleepUntil(After(start, i * period));
    source.Send(i);
  }
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  figures.driverCpuUs = ThreadCpuUs() - driverBefore;
  figures.seconds = (ToUs(end) - ToUs(start)) / 1e6;
  // Elapsed seconds are taken before this wait; processor time and switches after it, so frames
  // still queued are counted.
  WaitUntilIdle(program);
  figures.programCpuUs = ProcessCpuUs(program) - programBefore;
  figures.helperCpuUs = ProcessCpuUs(helper) - helperBefore;
  figures.wakeups = VoluntarySwitches(program) - wakeupsBefore;
  const SyscallCounter::Counts calls = counter.Finish();
  for (const auto& [name, count] : calls.named) figures.foreignSyscalls += count;
  // Foreign calls are subtracted so syscalls holds only the program's own.
  figures.syscalls = calls.calls - figures.foreignSyscalls;
  figures.failedSyscalls = calls.failed;
  return figures;
}

MemoryFigures MemoryOf(pid_t program) {
  const std::string rollup = ProcFile(program, "smaps_rollup");
  MemoryFigures memory;
  memory.rssKib = Field(rollup, "Rss");
  memory.pssKib = Field(rollup, "Pss");
  memory.privateKib = Field(rollup, "Private_Clean") + Field(rollup, "Private_Dirty");
  return memory;
}

void Report(benchmark::State& state, const StreamFigures& stream, const MemoryFigures& memory) {
  const double frames = static_cast<double>(stream.frames);
  state.counters["frames_per_s"] = frames / stream.seconds;
  state.counters["syscalls_per_frame"] = stream.syscalls / frames;
  state.counters["failed_syscalls_per_frame"] = stream.failedSyscalls / frames;
  if (stream.foreignSyscalls)
    state.counters["foreign_syscalls_per_frame"] = stream.foreignSyscalls / frames;
  state.counters["wakeups_per_frame"] = stream.wakeups / frames;
  // No wakeups would divide by zero, so the counter is 0.
  state.counters["syscalls_per_wakeup"] = stream.wakeups ? stream.syscalls / stream.wakeups : 0;
  state.counters["program_cpu_us_per_frame"] = stream.programCpuUs / frames;
  state.counters["driver_cpu_us_per_frame"] = stream.driverCpuUs / frames;
  state.counters["server_cpu_us_per_frame"] = stream.helperCpuUs / frames;
  state.counters["program_cpu_share"] = stream.programCpuUs / (stream.seconds * 1e6);
  state.counters["rss_KiB"] = memory.rssKib;
  state.counters["pss_KiB"] = memory.pssKib;
  state.counters["private_KiB"] = memory.privateKib;
}

void MeasureLiveProgram(benchmark::State& state, FrameSource& source, Program& program,
                        pid_t helper, std::chrono::milliseconds duration,
                        const std::vector<std::string>& foreign) {
  StreamFigures stream;
  MemoryFigures memory;
  {
    // The reader's thread is joined at the end of this block, before the chord is sent.
    OutputReader reader(program);
    // With several iterations, only the last one's figures are reported.
    for (auto _ : state) {
      stream = Stream(source, program.pid(), helper, static_cast<int>(state.range(0)), duration,
                      foreign);
      memory = MemoryOf(program.pid());
    }
  }
  source.Chord();
  // Report still runs after the skip, with the figures already gathered.
  if (program.WaitForExit(milliseconds(5000)) != 0)
    state.SkipWithError("the program did not end cleanly");
  Report(state, stream, memory);
}

std::string MeasuredProgram() {
  const char* other = std::getenv("TACHOMETER_BENCH_PROGRAM");
  // An unset or empty variable falls back to the program built here.
  return other && *other ? other : TACHOMETER;
}

OutputReader::OutputReader(Program& program)
    : thread_([this, &program] {
        // Each call reads output for up to 50 ms while waiting for "\x01". done_ is checked only
        // between calls, so destruction can take about that long.
        while (!done_)
          if (!program.WaitForOut("\x01", milliseconds(50)))
            std::this_thread::sleep_for(milliseconds(1));
      }) {}

OutputReader::~OutputReader() {
  // Set before the join; without it the thread never leaves its loop.
  done_ = true;
  thread_.join();
}
