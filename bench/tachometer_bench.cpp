// What the program's hot paths cost: the hook call, the pump, and drawing a readout.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/evdev/evdev_translate.h"
#include "tachometer/tachometer.h"
#include "tests/support/run_program.h"

namespace {

// Points standard output at /dev/null while a benchmark runs, so the results table,
// written between benchmarks, still reaches the terminal.
class StdoutToDevNull {
 public:
  StdoutToDevNull() : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(sink, STDOUT_FILENO);
    close(sink);
  }
  ~StdoutToDevNull() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutToDevNull(const StdoutToDevNull&) = delete;
  StdoutToDevNull& operator=(const StdoutToDevNull&) = delete;

 private:
  int saved_;
};

// The program's own hook installed alone, so the next-hook call finds nothing to call.
class InstalledHook {
 public:
  InstalledHook() {
    g_evExit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_Hook = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, GetModuleHandleA(nullptr), 0);
  }
  ~InstalledHook() {
    UnhookWindowsHookEx(g_Hook);
    CloseHandle(g_evExit);
  }
  InstalledHook(const InstalledHook&) = delete;
  InstalledHook& operator=(const InstalledHook&) = delete;
};

void HookNotifications(benchmark::State& state) {
  InstalledHook hook;
  MSLLHOOKSTRUCT record{};
  record.mouseData = static_cast<DWORD>(WHEEL_DELTA) << 16;
  const auto lParam = reinterpret_cast<LPARAM>(&record);
  for (auto _ : state) {
    benchmark::DoNotOptimize(LowLevelMouseProc(HC_ACTION, WM_MOUSEWHEEL, lParam));
  }
  counts = 0;
}

void BM_HookNotification(benchmark::State& state) { HookNotifications(state); }
BENCHMARK(BM_HookNotification);

// The same with --average, whose fit takes every report of the wheel (WheelReports).
void BM_HookNotificationAveraged(benchmark::State& state) {
  shared.wheelReports.gathered = true;
  HookNotifications(state);
  ResetSharedState();
}
BENCHMARK(BM_HookNotificationAveraged);

// A fast wheel as the kernel reports it: each notch a frame of its own.
std::vector<input_event> WheelFrames(int frames) {
  std::vector<input_event> events;
  for (int i = 0; i < frames; ++i) {
    input_event step{};
    step.time.tv_usec = i * 125;  // an 8 kHz mouse
    step.type = EV_REL;
    step.code = REL_WHEEL;
    step.value = 1;
    input_event report = step;
    report.type = EV_SYN;
    report.code = SYN_REPORT;
    report.value = 0;
    events.push_back(step);
    events.push_back(report);
  }
  return events;
}

// From kernel events in memory to the hook: translation, the queue, and the pump.
void BM_PumpNotifications(benchmark::State& state) {
  constexpr int kFrames = 64;
  InstalledHook hook;
  const std::vector<input_event> events = WheelFrames(kFrames);
  EvdevFrame frame;
  std::vector<MouseNotification> notifications;
  notifications.reserve(kFrames);
  MSG msg;
  for (auto _ : state) {
    for (const input_event& event : events) TranslateEvent(frame, event, notifications);
    for (const MouseNotification& notification : notifications)
      QueueMouseNotification(notification);
    notifications.clear();
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  counts = 0;
}
BENCHMARK(BM_PumpNotifications);

// The readout of a typical turn, as the wait loop draws it.
void DrawTypicalReadout() { ShowReadout(600, 100, 0.12f); }

void BM_Readout(benchmark::State& state) {
  StdoutToDevNull sink;
  for (auto _ : state) DrawTypicalReadout();
}
BENCHMARK(BM_Readout);

// The same readout cleared the way a command processor would: by running a program.
void BM_SystemClear(benchmark::State& state) {
  setenv("TERM", "xterm", 0);
  StdoutToDevNull sink;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::system("clear"));
    DrawTypicalReadout();
  }
}
BENCHMARK(BM_SystemClear)->Unit(benchmark::kMicrosecond);

// The peak resident memory of `program` run to its end, in KiB, or -1. Read from its own
// VmHWM when it exits: the rusage figure would also count the memory of the process that
// started it, which the child shares or copies until exec.
long PeakRssKib(char* program, char** argv, char** environment) {
  const pid_t pid = fork();
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    const int sink = open("/dev/null", O_WRONLY);
    dup2(sink, STDOUT_FILENO);
    execve(program, argv, environment);
    _exit(127);
  }
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);  // stopped at its exec
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  long peakKib = -1;
  int signal = 0;
  for (;;) {
    ptrace(PTRACE_CONT, pid, nullptr, signal);
    if (waitpid(pid, &status, 0) < 0 || !WIFSTOPPED(status)) break;
    signal = WSTOPSIG(status);
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream figures("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(figures, line);)
        if (line.rfind("VmHWM:", 0) == 0) peakKib = std::stol(line.substr(6));
      signal = 0;
    }
  }
  return peakKib;
}

// The whole program's resident memory at its peak, over a scripted run of 100,000 steps.
void BM_ProgramPeakRss(benchmark::State& state) {
  std::ostringstream steps;
  for (int turn = 0; turn < 100000 / 24 + 1; ++turn) steps << turn * 50 << " wheel*24\n";
  steps << 10000000 << " ldown\n" << 10000000 << " rdown\n";
  const TempFile script(steps.str());
  std::string variable = "TACHOMETER_SCRIPT=" + script.path();
  char* environment[] = {variable.data(), nullptr};
  char program[] = TACHOMETER_NULL;
  char* argv[] = {program, nullptr};
  long peakKib = 0;
  for (auto _ : state) {
    const long kib = PeakRssKib(program, argv, environment);
    if (kib < 0) {
      state.SkipWithError("cannot run the program");
      break;
    }
    peakKib = std::max(peakKib, kib);
  }
  state.counters["peak_rss_KiB"] = static_cast<double>(peakKib);
}
BENCHMARK(BM_ProgramPeakRss)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
