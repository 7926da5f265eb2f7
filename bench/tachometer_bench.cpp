// What the program's hot paths cost: the hook call, the pump, and drawing a readout.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tachometer/tachometer.h"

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

void BM_HookNotification(benchmark::State& state) {
  InstalledHook hook;
  MSLLHOOKSTRUCT record{};
  record.mouseData = static_cast<DWORD>(WHEEL_DELTA) << 16;
  const auto lParam = reinterpret_cast<LPARAM>(&record);
  for (auto _ : state) {
    benchmark::DoNotOptimize(LowLevelMouseProc(HC_ACTION, WM_MOUSEWHEEL, lParam));
  }
  counts = 0;
}
BENCHMARK(BM_HookNotification);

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

}  // namespace

BENCHMARK_MAIN();
