// How long a readout holds up every mouse event of the desktop: the hook only runs while
// the program pumps, and it does not pump while it draws. Run on a Windows desktop, and
// under Wine with a display; it prints the figure and checks that the console was cleared.
//
// Usage: win32_readout_holdup [--child RESULT_FILE]
//
// The parent starts itself again in a console of its own, so the readouts clear a real
// console whatever this process's output is. The child draws 20 readouts over a screen of
// text, times each, and times the command processor's "cls", which clearing used to take.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tachometer/tachometer.h"
#include "win32_own_console.h"

namespace {

constexpr int kSkipped = 77;
constexpr int kRounds = 20;
constexpr DWORD kChildTimeoutMs = 120000;

using Clock = std::chrono::steady_clock;

double MedianMilliseconds(std::vector<Clock::duration> times) {
  std::sort(times.begin(), times.end());
  return std::chrono::duration<double, std::milli>(times[times.size() / 2]).count();
}

template <typename Action>
double MedianOf(Action action) {
  std::vector<Clock::duration> times;
  for (int round = 0; round < kRounds; ++round) {
    std::printf("text that the next readout must clear away\n");
    std::fflush(stdout);
    const auto start = Clock::now();
    action();
    times.push_back(Clock::now() - start);
  }
  return MedianMilliseconds(times);
}

// The console's line `row`, without the blanks that pad it.
std::string ConsoleLine(HANDLE console, SHORT row, SHORT width) {
  std::string line(static_cast<std::size_t>(width), ' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterA(console, line.data(), static_cast<DWORD>(width), COORD{0, row},
                              &read);
  line.resize(read);
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

int RunChild(const char* resultPath) {
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console, &info)) return kSkipped;
  const double readout = MedianOf([] { ShowReadout(600, 100, 0.12f); });
  // As readouts were drawn before: the command processor's cls, then the frame.
  const std::string frame = FormatReadout(600, 100, 0.12f);
  const double cls = MedianOf([&frame] {
    std::system("cls");
    std::fwrite(frame.data(), 1, frame.size(), stdout);
    std::fflush(stdout);
  });
  ShowReadout(600, 100, 0.12f);
  // The frame on the first three lines, and nothing of the text written before it below.
  const std::string frameLine = ConsoleLine(console, 1, info.dwSize.X);
  const std::string below = ConsoleLine(console, 3, info.dwSize.X);
  const bool cleared =
      frameLine.find("DIFF:600ms --> 100 rpm --> 0.12 m/s") != std::string::npos && below.empty();
  FILE* result = std::fopen(resultPath, "w");
  if (!result) return 1;
  std::fprintf(result,
               "a readout holds the hook up for %.2f ms (median of %d); cleared by running cls, "
               "%.2f ms\n",
               readout, kRounds, cls);
  if (!cleared)
    std::fprintf(result, "FAILED: the console shows \"%s\" on line 2 and \"%s\" on line 4\n",
                 frameLine.c_str(), below.c_str());
  std::fclose(result);
  return cleared ? 0 : 1;
}

int RunParent(const char* self) {
  const int code = RunChildInOwnConsole(self, "win32_readout_holdup", kChildTimeoutMs);
  if (code == kSkipped)
    std::printf("win32_readout_holdup: a new console has no screen buffer here; skipped\n");
  return code;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 3 && std::string(argv[1]) == "--child") return RunChild(argv[2]);
  return RunParent(argv[0]);
}
