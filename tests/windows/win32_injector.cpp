// End-to-end check of the real tachometer.exe, run by CTest under Wine, or on a Windows
// desktop with TACHOMETER_DESKTOP_TESTS.
//
// Usage: win32_injector <path to tachometer.exe> [wheel delta] [--steps N]
//        win32_injector <path to tachometer.exe> --help | --version
//        win32_injector <path to tachometer.exe> --paced --object MM [--device SPEC]
//        win32_injector <path to tachometer.exe> --list-devices
//        win32_injector <path to tachometer.exe> --zero-after [--trend] | --average | --count
//        win32_injector <path to tachometer.exe> --interrupt | --console-mode
//        win32_injector <path to tachometer.exe> --calibrate   (Wine's mouse, 845e:0001)
//        win32_injector <path to tachometer.exe> --hook-removed [--average]   (Wine only)
//        win32_injector <path to tachometer.exe> --keys-only   (Wine only)
//
// Installs a low-level mouse hook of its own before starting the program, so the program's
// hook comes first in the chain. Then it drives the program with SendInput: wheel
// notifications of the given delta (120, one notch, unless given) up to one short of a turn
// of 24 notches (N, passed on to the program, with --steps N) show nothing, even with a move
// after them; the one that completes the turn shows the readout with no input after it, and
// so does a second turn, timed; and the left+right chord ends the program. It checks the exact
// bytes the program writes, its exit code, and that every notification sent also reached the
// earlier hook. With --help or --version the program must answer and end at once. With
// --paced it runs the program with --object MM --unit m/min, turns the wheel twice 600 ms
// apart and checks the second readout against the figures of the wheel turn's time as its own
// hook saw it; with --device SPEC as well, the program counts the wheel through Raw Input: the
// first turn must not show before its last notch, and the second is timed with the program's
// hook removed (Wine only), so only Raw Input can have counted it. --list-devices must list
// mice and end at once. With --hook-removed the program's hook is removed behind its back, as
// Windows removes a held-up one, and the next turn must only start the clock again (with
// --average as well, the program runs with --average 1); with --keys-only only keys follow the
// hook's last notification, so the program installs its hook again for nothing. With --zero-after
// it runs the program with --zero-after 1 and checks that the wheel is shown at rest a second after
// the last turn, with no input, and that the turn after the rest only starts the clock again; with
// --trend as well, the same bytes, as a pipe gets no trend. With --average it runs it with
// --average 1 and a log, turns the wheel every 100 ms and checks each averaged readout against the
// mean of the turns the log says it averages, as its own hook saw them end. With
// --count it runs it with --count and turns the wheel by whole notches, then by quarters forward
// and back, below zero: each count must come without input after it, whole until the first fraction
// and with two decimals from it. With
// --interrupt it runs the program in a console of its own, without --summary and with it, and
// ends each run with Ctrl-C after two turns: the summary must follow the readouts, without
// "Exiting...", and the exit code be the same. With --console-mode it runs the program on its
// own console's input, with QuickEdit on, and ends it with the chord: QuickEdit must be off
// while it runs, and the mode back as it was once it has ended (skipped where no console keeps
// its mode; under Wine only a terminal's does). With --calibrate it runs it with --calibrate
// 1000 --device 845e:0001 under an APPDATA of its own, rolls 332 notches and checks the wheel
// saved there, then that a run with the same --device says it uses it.
//
// On a real desktop it takes over the mouse of whoever is logged on: only where nobody is.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"  // the Windows API, which only the platform folder includes

namespace {

using namespace std::chrono_literals;

// Wine starts a process slowly, especially the first one of a session. Each step after
// that takes milliseconds; its limit only keeps a program that hangs from holding up the
// run, so that the failure names the step that did not happen.
constexpr auto kStartTimeout = 40s;
constexpr auto kStepTimeout = 15s;
constexpr auto kPollInterval = 50ms;
constexpr auto kWakeRetryInterval = 2s;  // before a move to wake the loop is sent again
constexpr auto kSettleTime = 500ms;      // for output the program would have written by now

// Carried in dwExtraInfo of everything we send, so only our own input is counted. Probes
// only find out whether the hook chain is live; they are counted apart.
constexpr ULONG_PTR kOurMark = 0x7ac0;
constexpr ULONG_PTR kProbeMark = 0x7ac1;
constexpr auto kProbeInterval = 250ms;

const std::string kPrompt = "Press both left and right mouse buttons to exit...\r\n";
const std::string kExiting = "Exiting...\r\n";

// A readout whose text between the edges is `inside`: code page 437 frame bytes.
std::string Framed(const std::string& inside) {
  const std::string border(inside.size(), '\xCD');  // as wide as the text between the edges
  return "\xC9" + border + "\xBB\r\n" + "\xBA" + inside + "\xBA\r\n" + "\xC8" + border + "\xBC\r\n";
}

// The readout of the first turn, which only starts the clock.
std::string FirstReadout(const std::string& unit = "m/s") {
  return Framed(" DIFF:0ms --> 0 rpm --> 0.00 " + unit + " ");
}

// With --average, the readout that says the clock started.
const std::string kAveragedClockStart = Framed(" DIFF:0.00ms --> 0.0 rpm --> 0.00 m/s ");

// Bytes as a C string literal would show them, so frame bytes and line ends are visible.
std::string Escaped(const std::string& bytes) {
  std::string text = "\"";
  char escape[8];
  for (unsigned char byte : bytes) {
    if (byte == '\r') {
      text += "\\r";
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') {
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text + "\"";
}

bool Fail(const std::string& message) {
  std::fprintf(stderr, "win32_injector: FAILED: %s\n", message.c_str());
  return false;
}

// ---- The earlier hook: counts what reaches it, per kind of notification.

struct Received {
  std::atomic<int> wheel{0};
  std::atomic<int> move{0};
  std::atomic<int> leftDown{0};
  std::atomic<int> rightDown{0};
  std::atomic<int> leftUp{0};
  std::atomic<int> rightUp{0};
  std::atomic<int> probes{0};
  std::atomic<DWORD> lastWheelTime{0};  // on the program's turn clock, as our hook saw it
};
Received received;

std::atomic<int>* CounterFor(WPARAM message) {
  switch (message) {
    case WM_MOUSEWHEEL:
      return &received.wheel;
    case WM_MOUSEMOVE:
      return &received.move;
    case WM_LBUTTONDOWN:
      return &received.leftDown;
    case WM_RBUTTONDOWN:
      return &received.rightDown;
    case WM_LBUTTONUP:
      return &received.leftUp;
    case WM_RBUTTONUP:
      return &received.rightUp;
    default:
      return nullptr;
  }
}

LRESULT CALLBACK CountingHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    std::atomic<int>* counter = CounterFor(wParam);
    if (counter && info->dwExtraInfo == kOurMark) {
      if (counter == &received.wheel) received.lastWheelTime = TurnClockNow();
      ++*counter;
    }
    if (info->dwExtraInfo == kProbeMark) ++received.probes;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A low-level hook is called on the thread that installed it, and only while that thread
// waits for messages; so it gets a thread of its own.
class EarlierHook {
 public:
  bool Install() {
    std::promise<bool> installed;
    auto result = installed.get_future();
    thread_ = std::thread([this, &installed] { Run(installed); });
    return result.get();
  }

  HHOOK Handle() const { return handle_; }

  ~EarlierHook() {
    if (!thread_.joinable()) return;
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }

 private:
  void Run(std::promise<bool>& installed) {
    threadId_ = GetCurrentThreadId();
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // gives the thread its message queue
    HHOOK hook = SetWindowsHookExA(WH_MOUSE_LL, CountingHook, GetModuleHandleA(nullptr), 0);
    if (!hook) std::fprintf(stderr, "SetWindowsHookEx failed, le = %lu\n", GetLastError());
    handle_ = hook;
    installed.set_value(hook != nullptr);
    if (!hook) return;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    UnhookWindowsHookEx(hook);
  }

  std::thread thread_;
  DWORD threadId_ = 0;
  std::atomic<HHOOK> handle_{nullptr};
};

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// ---- The program's standard output and error, read as they are written.

class Output {
 public:
  void Append(const char* bytes, DWORD size) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(bytes, size);
    changed_.notify_all();
  }

  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

  // The writer has gone: nothing more will come.
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  // Whether `wanted` has been written, `times` times; gives up early once the writer has gone.
  bool WaitFor(const std::string& wanted, std::chrono::milliseconds timeout, int times = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto found = [&] {
      int seen = 0;
      for (auto at = text_.find(wanted); at != std::string::npos; at = text_.find(wanted, at + 1))
        ++seen;
      return seen >= times;
    };
    changed_.wait_for(lock, timeout, [&] { return found() || closed_; });
    return found();
  }

  // Whether `wanted` has been written `times` times.
  bool WaitForTimes(const std::string& wanted, int times, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto enough = [&] { return Occurrences(wanted) >= times; };
    changed_.wait_for(lock, timeout, [&] { return enough() || closed_; });
    return enough();
  }

 private:
  int Occurrences(const std::string& wanted) const {
    int count = 0;
    for (auto at = text_.find(wanted); at != std::string::npos; at = text_.find(wanted, at + 1))
      ++count;
    return count;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  bool closed_ = false;
};

class Pipe {
 public:
  Pipe() {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (!CreatePipe(&read_, &write_, &inheritable, 0)) return;
    SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);  // only the child's end is inherited
  }
  ~Pipe() {
    CloseWriteEnd();
    FinishReading();
    if (read_) CloseHandle(read_);
  }

  bool Valid() const { return read_ && write_; }
  HANDLE WriteEnd() const { return write_; }

  // Once the child holds its copy, ours must go, or reading never sees the end.
  void CloseWriteEnd() {
    if (write_) CloseHandle(write_);
    write_ = nullptr;
  }

  // Returns once the writer's end is closed everywhere, so all output is in.
  void FinishReading() {
    if (reader_.joinable()) reader_.join();
  }

  void StartReading(Output& output) {
    reader_ = std::thread([this, &output] {
      char buffer[512];
      DWORD got = 0;
      while (ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.Append(buffer, got);
      output.Close();
    });
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
  std::thread reader_;
};

// ---- The program under test.

class Program {
 public:
  ~Program() {
    if (!info_.hProcess) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      std::fprintf(stderr, "win32_injector: ending the program, which is still running\n");
      TerminateProcess(info_.hProcess, 99);
      WaitForSingleObject(info_.hProcess, 10000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }

  // `creationFlags`: CreateProcess's, such as CREATE_NEW_CONSOLE. `input`, an inheritable
  // handle, is its standard input; the null device when there is none.
  bool Start(const std::string& path, const std::vector<std::string>& arguments, Pipe& out,
             Pipe& err, DWORD creationFlags = 0, HANDLE input = nullptr) {
    char fullPath[MAX_PATH];
    if (!GetFullPathNameA(path.c_str(), MAX_PATH, fullPath, nullptr))
      return Fail("cannot resolve " + path);
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input ? input : nul;
    startup.hStdOutput = out.WriteEnd();
    startup.hStdError = err.WriteEnd();
    std::string commandLine = "\"" + std::string(fullPath) + "\"";
    for (const std::string& argument : arguments) commandLine += " " + argument;
    const BOOL started = CreateProcessA(fullPath, commandLine.data(), nullptr, nullptr, TRUE,
                                        creationFlags, nullptr, nullptr, &startup, &info_);
    const DWORD error = GetLastError();
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started)
      return Fail("cannot start " + std::string(fullPath) + ", le = " + std::to_string(error));
    return true;
  }

  bool Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
  DWORD Id() const { return info_.dwProcessId; }

  // The exit code, or nothing if the program has not ended in time.
  bool WaitForExit(std::chrono::milliseconds timeout, DWORD& exitCode) {
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
      return false;
    return GetExitCodeProcess(info_.hProcess, &exitCode) != 0;
  }

 private:
  PROCESS_INFORMATION info_{};
};

// ---- Input.

INPUT Mouse(DWORD flags, DWORD data = 0, LONG dx = 0, ULONG_PTR mark = kOurMark) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = dx;
  input.mi.mouseData = data;
  input.mi.dwFlags = flags;
  input.mi.dwExtraInfo = mark;
  return input;
}

// One notification at a time, as a mouse would deliver them.
bool Send(INPUT input, const char* what) {
  if (SendInput(1, &input, sizeof input) == 1) return true;
  return Fail(std::string("SendInput of ") + what +
              " failed, le = " + std::to_string(GetLastError()));
}

// Wine calls no low-level hook at all while the first hook's thread has no message queue yet
// (until it first looks for messages) or seems hung (has not looked for several seconds):
// input sent then reaches nobody. The program's hook is first in the chain, so once a probe
// reaches ours, the program is pumping.
bool WaitForLiveHookChain(const char* when, std::chrono::milliseconds timeout) {
  const int before = received.probes;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Send(Mouse(MOUSEEVENTF_MOVE, 0, 0, kProbeMark), "a probe")) return false;
    if (WaitUntil([before] { return received.probes > before; }, kProbeInterval)) return true;
  }
  return Fail("no input reached the hooks within " + std::to_string(timeout.count() / 1000) +
              " s " + when + ": the program's hook, first in the chain, was not called, " +
              "or passed nothing on");
}

// The wheel notifications of one turn: as many as it takes to reach its notches, in steps of
// `delta` (negative: the wheel turned the other way).
struct WheelTurn {
  int delta = WHEEL_DELTA;
  int notches = 24;  // the build's wheel, or --steps
  int Notifications() const {
    const int step = delta < 0 ? -delta : delta;
    return (notches * WHEEL_DELTA + step - 1) / step;
  }
};

bool SendWheel(const WheelTurn& turn, int count) {
  for (int i = 0; i < count; ++i)
    if (!Send(Mouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(turn.delta)), "a wheel notification"))
      return false;
  return true;
}

// The program's hook runs first and passes each one on; once all have reached ours, the
// program has counted them.
bool WaitForWheelPassedOn(int sent) {
  if (WaitUntil([sent] { return received.wheel == sent; }, kStepTimeout)) return true;
  return Fail("the earlier hook received " + std::to_string(received.wheel) + " of " +
              std::to_string(sent) + " wheel notifications: the program did not pass them all on");
}

// One notification short of the turn is no turn: a move wakes the wait loop, and once the
// move has reached our hook the program has looked at its count.
bool SendAllButTheLastOfATurn(const WheelTurn& turn, Output& out) {
  const int count = turn.Notifications() - 1;
  if (!SendWheel(turn, count) || !WaitForWheelPassedOn(count)) return false;
  const int moves = received.move;
  if (!Send(Mouse(MOUSEEVENTF_MOVE, 0, 1), "a mouse move")) return false;
  if (!WaitUntil([moves] { return received.move > moves; }, kStepTimeout))
    return Fail("the move after the wheel did not reach the earlier hook");
  std::this_thread::sleep_for(kSettleTime);
  if (out.Text() != kPrompt)
    return Fail(std::to_string(count) + " notifications of " + std::to_string(turn.delta) +
                " fall short of a turn, but the program wrote " + Escaped(out.Text()));
  return true;
}

bool SendLastOfATurn(const WheelTurn& turn) {
  return SendWheel(turn, 1) && WaitForWheelPassedOn(turn.Notifications());
}

// The readout appears at the wake-up that brought the turn's last notification, with no
// input after it: the wheel may have stopped. It must come through the pipe while the
// program runs: a C runtime that buffers a pipe would hold it back until the program ends.
bool WaitForShown(const Program& program, Output& out, const std::string& shown) {
  if (!out.WaitFor(shown, kStepTimeout))
    return Fail("no readout of the first turn without a further input; output: " +
                Escaped(out.Text()));
  if (!program.Running()) return Fail("the readout came only as the program ended");
  return true;
}

// The readout of a later turn, with figures that fit the time it took: its three lines at
// the start of `text`, or "" when they are not such a readout.
std::string TimedReadoutAt(const std::string& text) {
  std::size_t end = 0;
  for (int line = 0; line < 3 && end != std::string::npos; ++line)
    end = text.find("\r\n", line == 0 ? 0 : end + 2);
  if (end == std::string::npos) return "";
  const std::string readout = text.substr(0, end + 2);
  unsigned diff = 0;
  int rpm = 0;
  float speed = 0;
  const std::size_t middle = readout.find("\r\n") + 2;
  if (std::sscanf(readout.c_str() + middle, "\xBA DIFF:%ums --> %d rpm --> %f m/s \xBA", &diff,
                  &rpm, &speed) != 3 ||
      diff == 0 || rpm != static_cast<int>(60000 / diff))
    return "";
  return readout;
}

// A second turn, sent at once: its readout follows the first, with no input after it.
bool SecondTurnShown(const Program& program, const WheelTurn& turn, Output& out,
                     const std::string& first) {
  if (!SendWheel(turn, turn.Notifications()) || !WaitForWheelPassedOn(2 * turn.Notifications()))
    return false;
  const auto deadline = std::chrono::steady_clock::now() + kStepTimeout;
  while (TimedReadoutAt(out.Text().substr(first.size())).empty()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return Fail("no readout of the second turn without a further input; output: " +
                  Escaped(out.Text()));
    std::this_thread::sleep_for(kPollInterval);
  }
  if (!program.Running()) return Fail("the second readout came only as the program ended");
  return true;
}

// A readout that a move may be needed to bring: the paced and the hook-watch runs send one
// and wait, repeating it, since input that arrives while the program is still pumping is
// handled without a new wake-up. It must come through the pipe while the program runs.
bool WakeForReadout(const Program& program, Output& out, const std::string& readout, int& movesSent,
                    int times = 1) {
  const auto deadline = std::chrono::steady_clock::now() + kStepTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Send(Mouse(MOUSEEVENTF_MOVE, 0, 1), "a mouse move")) return false;
    ++movesSent;
    if (out.WaitForTimes(readout, times, kWakeRetryInterval)) {
      if (!program.Running()) return Fail("the readout came only as the program ended");
      std::printf("win32_injector: readout after %d wake-up move(s)\n", movesSent);
      return true;
    }
  }
  return Fail("no readout " + Escaped(readout) +
              " through the pipe while the program runs; output: " + Escaped(out.Text()));
}

bool SendChord() {
  return Send(Mouse(MOUSEEVENTF_LEFTDOWN), "left button down") &&
         Send(Mouse(MOUSEEVENTF_RIGHTDOWN), "right button down");
}

bool ReleaseButtons() {
  return Send(Mouse(MOUSEEVENTF_LEFTUP), "left button up") &&
         Send(Mouse(MOUSEEVENTF_RIGHTUP), "right button up");
}

// ---- Checks on what the program wrote.

bool CheckTranscript(const std::string& out, const std::string& readout) {
  if (out.compare(0, kPrompt.size(), kPrompt) != 0)
    return Fail("output does not begin with the prompt: " + Escaped(out));
  // Off a console nothing is written to clear it: the readouts follow the prompt directly.
  const std::string first = kPrompt + readout;
  const std::string second = TimedReadoutAt(out.substr(std::min(first.size(), out.size())));
  if (out.compare(0, first.size(), first) != 0 || second.empty() ||
      out != first + second + kExiting)
    return Fail(
        "expected the prompt, the first readout, a timed second one, then \"Exiting...\": " +
        Escaped(out));
  return true;
}

bool CheckEverythingPassedOn(const WheelTurn& turn, int movesSent) {
  const auto all = [&turn, movesSent] {
    return received.wheel == 2 * turn.Notifications() && received.move == movesSent &&
           received.leftDown == 1 && received.rightDown == 1 && received.leftUp == 1 &&
           received.rightUp == 1;
  };
  if (WaitUntil(all, kStepTimeout)) return true;
  return Fail("the earlier hook received wheel " + std::to_string(received.wheel) + ", move " +
              std::to_string(received.move) + " of " + std::to_string(movesSent) + ", left down " +
              std::to_string(received.leftDown) + ", right down " +
              std::to_string(received.rightDown) + ", left up " + std::to_string(received.leftUp) +
              ", right up " + std::to_string(received.rightUp));
}

// The program's two output streams, read as it writes them.
class Streams {
 public:
  bool Valid() const { return outPipe_.Valid() && errPipe_.Valid(); }
  bool Start(Program& program, const std::string& path, const std::vector<std::string>& arguments,
             DWORD creationFlags = 0, HANDLE input = nullptr) {
    if (!program.Start(path, arguments, outPipe_, errPipe_, creationFlags, input)) return false;
    outPipe_.CloseWriteEnd();
    errPipe_.CloseWriteEnd();
    outPipe_.StartReading(out);
    errPipe_.StartReading(err);
    return true;
  }
  void FinishReading() {
    outPipe_.FinishReading();
    errPipe_.FinishReading();
  }

  Output out, err;  // outlive the pipes' readers, which fill them

 private:
  Pipe outPipe_, errPipe_;
};

// --help or --version: the answer on standard output, exit code 0, and no input needed.
bool Answer(const std::string& programPath, const std::string& question) {
  Streams streams;
  if (!streams.Valid()) return Fail("cannot create pipes");
  Program program;
  if (!streams.Start(program, programPath, {question})) return false;
  DWORD exitCode = 0;
  if (!program.WaitForExit(kStartTimeout, exitCode))
    return Fail(question + " did not end the program at once");
  streams.FinishReading();
  const std::string out = streams.out.Text();
  const std::string expected =
      question == "--version" ? "tachometer " TACHOMETER_VERSION
                                "\r\nBuilt for a wheel of 24 notches per turn, 23 mm across.\r\n"
                              : "Usage: tachometer [--steps N] [--diameter MM] [--log FILE]\r\n";
  bool ok = true;
  if (out.compare(0, expected.size(), expected) != 0)
    ok = Fail("expected " + Escaped(expected) + " from " + question + ", got " + Escaped(out));
  if (question == "--help" && out.find("  --steps N ") == std::string::npos)
    ok = Fail("the help names no --steps: " + Escaped(out));
  if (exitCode != 0) ok = Fail("exit code " + std::to_string(exitCode) + ", expected 0");
  if (!streams.err.Text().empty()) ok = Fail("unexpected stderr: " + Escaped(streams.err.Text()));
  return ok;
}

// ---- A hook that the system removed, and one installed again needlessly.

const std::string kHookRemoved =
    "tachometer: Windows had removed the mouse hook; it is installed again\r\n";
// More than the program's HOOK_SILENCE_LIMIT_MS (platform/common/hook_watch.h) between the
// hook's last notification and input it missed.
constexpr auto kPastSilenceLimit = 1200ms;
// The program looks at its hook after HOOK_WATCH_INTERVAL_MS without a wake-up
// (platform/win32/win32_hook_watch.cpp).
constexpr auto kPastHookWatch = 6500ms;

// Windows removes a held-up hook without a word to its program, whose handle then names
// nothing. Wine never removes one, but its server lets any thread remove any hook by its
// handle, and takes a handle's low word for the whole handle. With one test at a time in
// the prefix, every hook of the desktop but ours is the program's.
int RemoveEveryHookBut(HHOOK ours) {
  const ULONG_PTR ourIndex = reinterpret_cast<ULONG_PTR>(ours) & 0xFFFF;
  int removed = 0;
  for (ULONG_PTR index = 0x20; index <= 0xFFFE; index += 2)
    if (index != ourIndex && UnhookWindowsHookEx(reinterpret_cast<HHOOK>(index))) ++removed;
  return removed;
}

bool SendKey(WORD key) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  if (!Send(input, "a key down")) return false;
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  return Send(input, "a key up");
}

// Wheel notifications that the program counts, or, with its hook gone, only ours.
bool SendWheelPassedOn(const WheelTurn& turn, int count) {
  const int before = received.wheel;
  return SendWheel(turn, count) && WaitForWheelPassedOn(before + count);
}

// The program started with the earlier hook in place, its hook live, and a first turn shown,
// which starts the clock.
struct Session {
  EarlierHook hook;
  Streams streams;
  Program program;
  int movesSent = 0;
};

// The program started with `arguments`, the earlier hook in place, up to its live hook.
bool StartSession(Session& session, const std::string& programPath,
                  const std::vector<std::string>& arguments, DWORD creationFlags = 0,
                  HANDLE input = nullptr) {
  if (!session.hook.Install()) return Fail("cannot install the earlier low-level mouse hook");
  if (!session.streams.Valid()) return Fail("cannot create pipes");
  if (!session.streams.Start(session.program, programPath, arguments, creationFlags, input))
    return false;
  if (!session.streams.out.WaitFor(kPrompt, kStartTimeout))
    return Fail("no prompt; stderr: " + Escaped(session.streams.err.Text()));
  return WaitForLiveHookChain("after the prompt", kStepTimeout);
}

// `clockStarted`: the readout of a turn that starts the clock, with `arguments`.
bool StartWithClockRunning(Session& session, const std::string& programPath, const WheelTurn& turn,
                           const std::vector<std::string>& arguments = {},
                           const std::string& clockStarted = FirstReadout()) {
  return StartSession(session, programPath, arguments) &&
         SendWheelPassedOn(turn, turn.Notifications()) &&
         WakeForReadout(session.program, session.streams.out, clockStarted, session.movesSent);
}

bool EndWithChord(Session& session, const std::string& expectedErr) {
  if (!WaitForLiveHookChain("before the chord", kStepTimeout) || !SendChord()) return false;
  DWORD exitCode = 0;
  if (!session.program.WaitForExit(kStepTimeout, exitCode))
    return Fail("the program did not end on the chord; stdout: " +
                Escaped(session.streams.out.Text()));
  if (!ReleaseButtons()) return false;
  session.streams.FinishReading();
  bool ok = true;
  if (exitCode != 0) ok = Fail("exit code " + std::to_string(exitCode) + ", expected 0");
  if (session.streams.err.Text() != expectedErr)
    ok = Fail("expected on stderr " + Escaped(expectedErr) + ", got " +
              Escaped(session.streams.err.Text()));
  return ok;
}

// The program's hook removed as Windows removes a held-up one: within the program's watch
// it says so once, counts again, and the next turn only starts the clock again. With
// `averaged` the program runs with --average 1, where that turn shows zeros again too: timed
// from the turn before the hook went, it would be due at once, its window long closed.
bool RunWithHookRemoved(const std::string& programPath, bool averaged) {
  const WheelTurn turn;
  const std::vector<std::string> arguments =
      averaged ? std::vector<std::string>{"--average", "1"} : std::vector<std::string>{};
  const std::string clockStarted = averaged ? kAveragedClockStart : FirstReadout();
  Session session;
  if (!StartWithClockRunning(session, programPath, turn, arguments, clockStarted)) return false;
  const int removed = RemoveEveryHookBut(session.hook.Handle());
  std::printf("win32_injector: removed %d hook(s) besides ours\n", removed);
  if (removed < 1) return Fail("no hook of the program's could be removed");

  // Input the program cannot hear of, well after its hook's last notification.
  std::this_thread::sleep_for(kPastSilenceLimit);
  if (!SendWheelPassedOn(turn, 3)) return false;
  Output& err = session.streams.err;
  if (!err.WaitFor(kHookRemoved, kPastHookWatch + kStepTimeout))
    return Fail("the program did not notice its hook had gone; stderr: " + Escaped(err.Text()));

  // The turn that was running is no speed: the next one shows as the very first did, and
  // nothing after it, not even once an averaged readout's window has closed.
  if (!WaitForLiveHookChain("after the hook came back", kStepTimeout) ||
      !SendWheelPassedOn(turn, turn.Notifications()) ||
      !WakeForReadout(session.program, session.streams.out, clockStarted, session.movesSent, 2))
    return false;
  std::this_thread::sleep_for(1s + kSettleTime);
  bool ok = EndWithChord(session, kHookRemoved);
  const std::string expected = kPrompt + clockStarted + clockStarted + kExiting;
  if (session.streams.out.Text() != expected)
    ok = Fail("expected the clock started twice, then \"Exiting...\": " +
              Escaped(session.streams.out.Text()));
  return ok;
}

// Keys only after the hook's last notification: the hook is installed again for nothing,
// which must change no count, restart no clock and say nothing.
bool RunWithKeysOnly(const std::string& programPath) {
  const WheelTurn turn;
  Session session;
  if (!StartWithClockRunning(session, programPath, turn)) return false;
  Output& out = session.streams.out;
  const int half = turn.Notifications() / 2;
  if (!SendWheelPassedOn(turn, half)) return false;
  std::this_thread::sleep_for(kPastSilenceLimit);
  if (!SendKey(VK_SHIFT)) return false;
  std::this_thread::sleep_for(kPastHookWatch);

  // One short of the turn shows nothing; the last one shows the turn, timed.
  if (!SendWheelPassedOn(turn, turn.Notifications() - half - 1)) return false;
  const std::string shownSoFar = out.Text();
  if (!Send(Mouse(MOUSEEVENTF_MOVE, 0, 1), "a mouse move")) return false;
  ++session.movesSent;
  std::this_thread::sleep_for(kSettleTime);
  if (out.Text() != shownSoFar)
    return Fail("a turn was shown a notification early: " + Escaped(out.Text()));
  if (!SendWheelPassedOn(turn, 1) ||
      !WakeForReadout(session.program, out, "\xBA DIFF:", session.movesSent, 2))
    return false;
  const std::string shown = out.Text();
  if (shown.find(FirstReadout()) != shown.rfind(FirstReadout()))
    return Fail("the clock started again after the hook was installed again for nothing: " +
                Escaped(shown));
  return EndWithChord(session, "");
}

bool Run(const std::string& programPath, const WheelTurn& turn) {
  EarlierHook hook;
  if (!hook.Install()) return Fail("cannot install the earlier low-level mouse hook");

  Streams streams;
  if (!streams.Valid()) return Fail("cannot create pipes");
  Program program;
  std::vector<std::string> arguments;
  if (turn.notches != 24) arguments = {"--steps", std::to_string(turn.notches)};
  if (!streams.Start(program, programPath, arguments)) return false;
  Output& out = streams.out;
  Output& err = streams.err;

  if (!out.WaitFor(kPrompt, kStartTimeout))
    return Fail("no prompt; stdout: " + Escaped(out.Text()) + "; stderr: " + Escaped(err.Text()));

  const std::string readout = FirstReadout();
  const int movesSent = 1;  // the one after all but the last notification
  if (!WaitForLiveHookChain("after the prompt", kStepTimeout) ||
      !SendAllButTheLastOfATurn(turn, out) || !SendLastOfATurn(turn) ||
      !WaitForShown(program, out, kPrompt + readout) ||
      !SecondTurnShown(program, turn, out, kPrompt + readout))
    return false;

  if (!WaitForLiveHookChain("after the readout", kStepTimeout) || !SendChord()) return false;
  DWORD exitCode = 0;
  if (!program.WaitForExit(kStepTimeout, exitCode))
    return Fail("the program did not end on the left+right chord; stdout: " + Escaped(out.Text()));
  // Released after the program has gone: they only reach our own hook.
  if (!ReleaseButtons()) return false;

  streams.FinishReading();
  bool ok = CheckTranscript(out.Text(), readout);
  if (exitCode != 0) ok = Fail("exit code " + std::to_string(exitCode) + ", expected 0");
  if (!err.Text().empty()) ok = Fail("unexpected stderr: " + Escaped(err.Text()));
  return CheckEverythingPassedOn(turn, movesSent) && ok;
}

// ---- Ctrl-C, with --summary and without.

// Ctrl-C reaches every process of the console: ours only sends it.
BOOL WINAPI IgnoreCtrlC(DWORD) { return TRUE; }

// Ctrl-C in the program's console, as a user presses it there. Under Wine a program started
// with pipes has a console only when it gets one of its own (CREATE_NEW_CONSOLE): we join it
// to send the event, and leave it again.
bool PressCtrlC(const Program& program) {
  FreeConsole();
  if (!AttachConsole(program.Id()))
    return Fail("cannot join the program's console, le = " + std::to_string(GetLastError()));
  SetConsoleCtrlHandler(IgnoreCtrlC, TRUE);
  const BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  const DWORD error = GetLastError();
  FreeConsole();
  if (!sent) return Fail("GenerateConsoleCtrlEvent failed, le = " + std::to_string(error));
  return true;
}

struct Interrupted {
  DWORD exitCode = 0;
  std::string out;
};

// The program in a console of its own, with `arguments`: a turn that starts the clock, a timed
// turn, then Ctrl-C.
bool RunUntilCtrlC(const std::string& programPath, const std::vector<std::string>& arguments,
                   Interrupted& run) {
  const WheelTurn turn;
  Session session;
  if (!StartSession(session, programPath, arguments, CREATE_NEW_CONSOLE) ||
      !SendWheelPassedOn(turn, turn.Notifications()) ||
      !WakeForReadout(session.program, session.streams.out, FirstReadout(), session.movesSent))
    return false;
  std::this_thread::sleep_for(kSettleTime);  // a turn that takes time
  if (!SendWheelPassedOn(turn, turn.Notifications()) ||
      !WakeForReadout(session.program, session.streams.out, "\xBA DIFF:", session.movesSent, 2) ||
      !PressCtrlC(session.program))
    return false;
  if (!session.program.WaitForExit(kStepTimeout, run.exitCode))
    return Fail("the program did not end on Ctrl-C; stdout: " +
                Escaped(session.streams.out.Text()));
  session.streams.FinishReading();
  run.out = session.streams.out.Text();
  return true;
}

// With --summary Ctrl-C ends the run with its summary, after the readouts and without
// "Exiting...", then the program as Ctrl-C ends it without the option: with the same exit code
// (Windows' STATUS_CONTROL_C_EXIT; Wine's is 0).
bool RunInterrupted(const std::string& programPath) {
  Interrupted plain, summarised;
  if (!RunUntilCtrlC(programPath, {}, plain) ||
      !RunUntilCtrlC(programPath, {"--summary"}, summarised))
    return false;
  std::printf("win32_injector: Ctrl-C ended the program with exit code 0x%lX\n",
              static_cast<unsigned long>(plain.exitCode));
  bool ok = true;
  if (summarised.exitCode != plain.exitCode)
    ok = Fail("with --summary Ctrl-C ended the program with exit code " +
              std::to_string(summarised.exitCode) + ", without it " +
              std::to_string(plain.exitCode));
  if (plain.out.find(" turn in ") != std::string::npos ||
      plain.out.find(kExiting) != std::string::npos)
    ok = Fail("without --summary Ctrl-C must only end the program: " + Escaped(plain.out));
  const std::size_t summary = summarised.out.rfind("\r\n1 turn in ");
  if (summary == std::string::npos || !summarised.out.ends_with(" m/s mean\r\n") ||
      summarised.out.find(kExiting) != std::string::npos ||
      TimedReadoutAt(
          summarised.out.substr(summarised.out.find(FirstReadout()) + FirstReadout().size()))
          .empty())
    ok = Fail("expected the readouts, then the summary of one turn and no \"Exiting...\": " +
              Escaped(summarised.out));
  return ok;
}

// ---- The console's input mode after the chord.

constexpr int kSkipped = 77;  // CTest's SKIP_RETURN_CODE for these tests

// QuickEdit on, as a new console of Windows 10 has it, with ENABLE_EXTENDED_FLAGS, insert,
// echo, line and processed input; and the same with the QuickEdit bit (0x40) alone cleared,
// which is all a run may change.
constexpr DWORD kModeBefore = 0xE7;
constexpr DWORD kModeWhileRunning = 0xA7;

std::string Hex(DWORD mode) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(mode));
  return text;
}

// Our console's input, inheritable, when it keeps the mode it is given: Wine's console of a
// terminal does, a console it makes for a program without one does not.
HANDLE ConsoleInputThatKeepsItsMode(DWORD& original) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE input =
      CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inheritable, OPEN_EXISTING, 0, nullptr);
  DWORD kept = 0;
  if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &original) &&
      SetConsoleMode(input, kModeBefore) && GetConsoleMode(input, &kept) && kept == kModeBefore)
    return input;
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  return nullptr;
}

// The program on our console's input, ended by the chord: QuickEdit off while it runs, and
// the mode as it was once it has ended, as after Ctrl-C.
int RunConsoleMode(const std::string& programPath) {
  DWORD original = 0;
  HANDLE input = ConsoleInputThatKeepsItsMode(original);
  if (!input) {
    std::printf(
        "win32_injector: skipped: no console here keeps its input mode (under Wine, run this "
        "on a terminal: win32_on_a_terminal.sh)\n");
    return kSkipped;
  }
  bool ok = true;
  {
    Session session;
    ok = StartSession(session, programPath, {}, 0, input);
    DWORD mode = 0;
    if (ok && (!GetConsoleMode(input, &mode) || mode != kModeWhileRunning))
      ok = Fail("while the program runs the input mode is " + Hex(mode) + ", expected " +
                Hex(kModeWhileRunning) + ": QuickEdit off and every other bit as before");
    ok = ok && EndWithChord(session, "");
    if (ok && (!GetConsoleMode(input, &mode) || mode != kModeBefore))
      ok = Fail("after the chord the input mode is " + Hex(mode) + ", before the program ran " +
                Hex(kModeBefore));
  }
  SetConsoleMode(input, original);
  CloseHandle(input);
  return ok ? 0 : 1;
}

// ---- A paced wheel: two turns `pace` apart, read as an object's in m/min.

// What a wheel turn of `wheelMs` shows on an object `objectMm` across with the build's 23 mm
// wheel, worked out apart from the program: the object's turn time rounded to the nearest ms,
// 60000 × 23 / (wheelMs × object) rpm rounded to the nearest tenth below 100 and to the
// nearest whole one above, and the rim's π × 0.023 m a turn in m/min.
std::string ObjectReadoutInMetresPerMinute(DWORD wheelMs, unsigned objectMm) {
  const unsigned long long scaled = 2ull * wheelMs * objectMm;
  const unsigned long long objectMs = (scaled + 23) / 46;
  const unsigned long long tenths = (2 * 600000ull * 23 + scaled / 2) / scaled;
  const std::string rpm = tenths < 1000
                              ? std::to_string(tenths / 10) + "." + std::to_string(tenths % 10)
                              : std::to_string((2 * 60000ull * 23 + scaled / 2) / scaled);
  char speed[32];
  std::snprintf(speed, sizeof speed, "%.2f", 1000.0 / wheelMs * 3.14159265358979 * 0.023 * 60);
  return " DIFF:" + std::to_string(objectMs) + "ms --> " + rpm + " rpm --> " + speed + " m/min ";
}

// The program reads its clock in its hook, before ours is called: under Wine the call is
// passed on between the two processes, which took up to 13 ms longer for one notification
// than for another. So the turn it timed is within this of the one our hook saw, and its
// three figures must all be those of one wheel time in that window.
constexpr DWORD kClockSlack = 25;

// The first turn with --device: its notches come through Raw Input, and the hook must count
// none of them, or the turn would show at half of them.
bool SendFirstTurnThroughRawInput(const WheelTurn& turn, Output& out) {
  return SendAllButTheLastOfATurn(turn, out) && SendLastOfATurn(turn);
}

// With --device the program's hook is then removed, so only Raw Input can count the second
// turn; once the program has installed its hook again, the chord ends it.
bool LeaveOnlyRawInput(HHOOK ours) {
  const int removed = RemoveEveryHookBut(ours);
  std::printf("win32_injector: removed %d hook(s) besides ours\n", removed);
  if (removed < 1) return Fail("no hook of the program's could be removed");
  // The turn that follows is input the program's hook never hears of, well after its last.
  std::this_thread::sleep_for(kPastSilenceLimit);
  return true;
}

// With `deviceSpec`, the program runs with --device deviceSpec: the wheel counts through Raw
// Input alone.
bool RunPaced(const std::string& programPath, std::chrono::milliseconds pace, unsigned objectMm,
              const std::string& deviceSpec = "") {
  EarlierHook hook;
  if (!hook.Install()) return Fail("cannot install the earlier low-level mouse hook");
  Streams streams;
  if (!streams.Valid()) return Fail("cannot create pipes");
  Program program;
  std::vector<std::string> arguments = {"--object", std::to_string(objectMm), "--unit", "m/min"};
  if (!deviceSpec.empty()) arguments.insert(arguments.begin(), {"--device", deviceSpec});
  if (!streams.Start(program, programPath, arguments)) return false;
  Output& out = streams.out;
  if (!out.WaitFor(kPrompt, kStartTimeout))
    return Fail("no prompt; stdout: " + Escaped(out.Text()) +
                "; stderr: " + Escaped(streams.err.Text()));

  const WheelTurn turn;
  int movesSent = 0;  // only counted
  if (!WaitForLiveHookChain("after the prompt", kStepTimeout)) return false;
  if (deviceSpec.empty()
          ? !SendWheel(turn, turn.Notifications()) || !WaitForWheelPassedOn(turn.Notifications())
          : !SendFirstTurnThroughRawInput(turn, out))
    return false;
  const DWORD firstEnded = received.lastWheelTime;
  const auto firstSent = std::chrono::steady_clock::now();
  if (!WakeForReadout(program, out, kPrompt + FirstReadout("m/min"), movesSent)) return false;
  if (!deviceSpec.empty() && !LeaveOnlyRawInput(hook.Handle())) return false;

  std::this_thread::sleep_until(firstSent + pace);
  if (!SendWheel(turn, turn.Notifications()) || !WaitForWheelPassedOn(2 * turn.Notifications()))
    return false;
  const DWORD seen = received.lastWheelTime - firstEnded;
  std::printf("win32_injector: the paced turn took %lu ms\n", static_cast<unsigned long>(seen));
  // Whichever second readout comes, at a wake-up after the turn: each readout ends in the
  // frame's bottom right corner.
  const auto deadline = std::chrono::steady_clock::now() + kStepTimeout;
  do {
    if (std::chrono::steady_clock::now() > deadline)
      return Fail("no second readout: " + Escaped(out.Text()));
    if (!Send(Mouse(MOUSEEVENTF_MOVE, 0, 1), "a mouse move")) return false;
  } while (!out.WaitFor("\xBC\r\n", kWakeRetryInterval, 2));
  std::string expected;
  for (DWORD wheelMs = seen - kClockSlack; wheelMs <= seen + kClockSlack; ++wheelMs) {
    const std::string readout = Framed(ObjectReadoutInMetresPerMinute(wheelMs, objectMm));
    if (out.Text() != kPrompt + FirstReadout("m/min") + readout) continue;
    expected = readout;
    std::printf("win32_injector: the readout is that of a wheel turn of %lu ms\n",
                static_cast<unsigned long>(wheelMs));
  }
  if (expected.empty())
    return Fail("the second readout is none of an object of " + std::to_string(objectMm) +
                " mm turned by a wheel turn of " + std::to_string(seen) + " ms, +-" +
                std::to_string(kClockSlack) + " (" +
                Escaped(ObjectReadoutInMetresPerMinute(seen, objectMm)) +
                "): " + Escaped(out.Text()));

  const std::string expectedErr = deviceSpec.empty() ? "" : kHookRemoved;
  if (!deviceSpec.empty() && !streams.err.WaitFor(kHookRemoved, kPastHookWatch + kStepTimeout))
    return Fail("the program did not install its hook again; stderr: " +
                Escaped(streams.err.Text()));
  if (!WaitForLiveHookChain("after the readout", kStepTimeout) || !SendChord()) return false;
  DWORD exitCode = 0;
  if (!program.WaitForExit(kStepTimeout, exitCode))
    return Fail("the program did not end on the left+right chord; stdout: " + Escaped(out.Text()));
  if (!ReleaseButtons()) return false;
  streams.FinishReading();
  // Both readouts are known to the byte here, the second worked out from the turn's time.
  const std::string transcript = kPrompt + FirstReadout("m/min") + expected + kExiting;
  bool ok = out.Text() == transcript ||
            Fail("expected " + Escaped(transcript) + ", got " + Escaped(out.Text()));
  if (exitCode != 0) ok = Fail("exit code " + std::to_string(exitCode) + ", expected 0");
  if (streams.err.Text() != expectedErr)
    ok =
        Fail("expected on stderr " + Escaped(expectedErr) + ", got " + Escaped(streams.err.Text()));
  return ok;
}

// The device paths of what Raw Input lists, as the system gives them: its mice, and every
// other device (Wine's keyboard; a desktop's keyboards, game pads and pens).
struct RawInputPaths {
  std::vector<std::string> mice;
  std::vector<std::string> others;
};

std::string RawInputPath(HANDLE device) {
  UINT size = 0;
  if (GetRawInputDeviceInfoA(device, RIDI_DEVICENAME, nullptr, &size) != 0 || size == 0) return "";
  std::string path(size, '\0');
  if (GetRawInputDeviceInfoA(device, RIDI_DEVICENAME, path.data(), &size) == UINT(-1)) return "";
  path.resize(std::strlen(path.c_str()));
  return path;
}

RawInputPaths ListRawInputPaths() {
  RawInputPaths paths;
  UINT count = 0;
  if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) == UINT(-1)) return paths;
  std::vector<RAWINPUTDEVICELIST> devices(count);
  count = GetRawInputDeviceList(devices.data(), &count, sizeof(RAWINPUTDEVICELIST));
  if (count == UINT(-1)) return paths;
  devices.resize(count);
  for (const RAWINPUTDEVICELIST& device : devices)
    (device.dwType == RIM_TYPEMOUSE ? paths.mice : paths.others)
        .push_back(RawInputPath(device.hDevice));
  return paths;
}

// The first word of each line: a listed device's path.
std::vector<std::string> ListedPaths(const std::string& out) {
  std::vector<std::string> paths;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find("\r\n", at);
    const std::string line = out.substr(at, end == std::string::npos ? end : end - at);
    paths.push_back(line.substr(0, line.find(' ')));
    at = end == std::string::npos ? out.size() : end + 2;
  }
  return paths;
}

std::string Joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += (text.empty() ? "" : ", ") + path;
  return "[" + text + "]";
}

// --list-devices: every mouse Raw Input lists and nothing else (not Wine's keyboard), each on
// a line of its own with its vendor:product, a note on standard error, exit code 0, and no
// input needed.
bool CheckListDevices(const std::string& programPath) {
  Streams streams;
  if (!streams.Valid()) return Fail("cannot create pipes");
  Program program;
  if (!streams.Start(program, programPath, {"--list-devices"})) return false;
  DWORD exitCode = 0;
  if (!program.WaitForExit(kStartTimeout, exitCode))
    return Fail("--list-devices did not end the program at once");
  streams.FinishReading();
  const std::string out = streams.out.Text();
  std::printf("win32_injector: --list-devices wrote %s\n", Escaped(out).c_str());
  bool ok = true;
  unsigned vendor = 0, product = 0;
  char quote = 0;
  if (out.rfind("\\\\?\\", 0) != 0 || out.size() < 2 || out.substr(out.size() - 2) != "\r\n" ||
      std::sscanf(out.c_str() + out.find(' '), " %4x:%4x %c", &vendor, &product, &quote) != 3 ||
      quote != '"')
    ok = Fail("expected lines of a device path, vendor:product and a name: " + Escaped(out));
  const RawInputPaths system = ListRawInputPaths();
  std::printf("win32_injector: Raw Input lists the mice %s and the other devices %s\n",
              Joined(system.mice).c_str(), Joined(system.others).c_str());
  if (ListedPaths(out) != system.mice)
    ok = Fail("expected the mice Raw Input lists, " + Joined(system.mice) +
              ", and no other of its devices, got " + Joined(ListedPaths(out)));
  if (streams.err.Text().find("SendInput") == std::string::npos)
    ok = Fail("no note that injected input comes from no mouse: " + Escaped(streams.err.Text()));
  if (exitCode != 0) ok = Fail("exit code " + std::to_string(exitCode) + ", expected 0");
  return ok;
}

// ---- --zero-after 1: the wheel shown at rest a second after its last turn, with no input.

const std::string kRestReadout = Framed(" DIFF:>1000ms --> 0 rpm --> 0.00 m/s ");
constexpr auto kRestAfter = 1000ms;

// A timed readout after the first `shownBefore` bytes, as the program shows it with no input
// after the turn.
bool WaitForTimedReadoutAfter(const Program& program, Output& out, std::size_t shownBefore) {
  const auto deadline = std::chrono::steady_clock::now() + kStepTimeout;
  while (TimedReadoutAt(out.Text().substr(shownBefore)).empty()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return Fail("no timed readout without a further input; output: " + Escaped(out.Text()));
    std::this_thread::sleep_for(kPollInterval);
  }
  if (!program.Running()) return Fail("the readout came only as the program ended");
  return true;
}

// The rest readout comes by the program's own time-out, a second after the turn it last
// timed ended, with no input to wake it: not before (give or take the time between its hook
// and ours) and not much later.
bool WaitForRestOnTime(const Program& program, Output& out) {
  if (!out.WaitFor(kRestReadout, kRestAfter + kStepTimeout))
    return Fail("no rest readout without input; output: " + Escaped(out.Text()));
  // On the program's clock, from when the turn's last notification reached our hook.
  const auto after = std::chrono::milliseconds(TurnClockNow() - received.lastWheelTime);
  std::printf("win32_injector: the rest readout came %lld ms after the last turn\n",
              static_cast<long long>(after.count()));
  if (after < kRestAfter - std::chrono::milliseconds(kClockSlack) || after > kRestAfter + 700ms)
    return Fail("the rest readout came " + std::to_string(after.count()) +
                " ms after the last turn, not after 1000 ms");
  if (!program.Running()) return Fail("the rest readout came only as the program ended");
  return true;
}

// A turn, a timed turn, the wheel at rest by itself, a turn that only starts the clock again
// (the rest stays), and a timed turn. With --trend the same bytes: the pipe gets no trend.
bool RunZeroAfter(const std::string& programPath, bool trend) {
  Session session;
  std::vector<std::string> options = {"--zero-after", "1"};
  if (trend) options.push_back("--trend");
  if (!StartSession(session, programPath, options)) return false;
  const Program& program = session.program;
  Output& out = session.streams.out;

  const WheelTurn turn;
  const std::string first = kPrompt + FirstReadout();
  if (!SendWheelPassedOn(turn, turn.Notifications()) || !WaitForShown(program, out, first))
    return false;
  std::this_thread::sleep_for(300ms);
  if (!SendWheelPassedOn(turn, turn.Notifications()) ||
      !WaitForTimedReadoutAfter(program, out, first.size()) || !WaitForRestOnTime(program, out))
    return false;

  const std::string atRest = out.Text();
  if (!SendWheelPassedOn(turn, turn.Notifications())) return false;
  std::this_thread::sleep_for(kSettleTime);
  if (out.Text() != atRest)
    return Fail("the turn after a rest only starts the clock, but the program showed " +
                Escaped(out.Text().substr(atRest.size())));
  if (!SendWheelPassedOn(turn, turn.Notifications()) ||
      !WaitForTimedReadoutAfter(program, out, atRest.size()))
    return false;

  bool ok = EndWithChord(session, "");
  const std::string text = out.Text();
  const std::string timedFirst = TimedReadoutAt(text.substr(first.size()));
  const std::string timedAfterRest = TimedReadoutAt(text.substr(atRest.size()));
  if (text != first + timedFirst + kRestReadout + timedAfterRest + kExiting)
    ok = Fail(
        "expected the first readout, a timed one, the rest readout, a timed one and "
        "\"Exiting...\": " +
        Escaped(text));
  return ok;
}

// ---- --average 1: a wheel paced at 100 ms a turn, its turns of each second averaged.

constexpr auto kAveragedPace = 100ms;
constexpr int kAveragedTurns = 24;  // timed, after the one that starts the clock
const char kAverageLog[] = "tachometer_exe_average.csv";

// The turns each readout averages: the log's last column, its header left out.
std::vector<int> TurnsPerLogLine(const char* path) {
  std::vector<int> turns;
  std::FILE* log = std::fopen(path, "rb");
  if (!log) return turns;
  char line[256];
  for (bool header = true; std::fgets(line, sizeof line, log); header = false) {
    const char* last = std::strrchr(line, ',');
    if (!header && last) turns.push_back(std::atoi(last + 1));
  }
  std::fclose(log);
  return turns;
}

struct AveragedReadout {
  double turnMs = 0;
  double rpm = 0;
};

// The averaged readouts in `out`, in order; false when one is not of that form.
bool ReadAveragedReadouts(const std::string& out, std::vector<AveragedReadout>& readouts) {
  for (std::size_t at = out.find("\xBA DIFF:"); at != std::string::npos;
       at = out.find("\xBA DIFF:", at + 1)) {
    AveragedReadout readout;
    float speed = 0;
    if (std::sscanf(out.c_str() + at, "\xBA DIFF:%lfms --> %lf rpm --> %f m/s \xBA",
                    &readout.turnMs, &readout.rpm, &speed) != 3)
      return false;
    readouts.push_back(readout);
    at = out.find("\xBA\r\n", at + 1);  // past the right edge of the same line
    if (at == std::string::npos) break;
  }
  return true;
}

// Each averaged readout against the mean of the same turns as our hook saw them end, which
// the program's clock read within kClockSlack of ours at either end of the span.
bool CheckAverages(const std::vector<AveragedReadout>& readouts, const std::vector<int>& turns,
                   const std::vector<DWORD>& endsSeen) {
  if (readouts.size() != turns.size() || readouts.size() < 3 || turns[0] != 0)
    return Fail(std::to_string(readouts.size()) + " readouts and " + std::to_string(turns.size()) +
                " log lines: expected as many, the first of 0 turns");
  std::size_t first = 0;
  for (std::size_t i = 1; i < readouts.size(); ++i) {
    const std::size_t last = first + static_cast<std::size_t>(turns[i]);
    if (turns[i] < 1 || last >= endsSeen.size()) return Fail("more turns averaged than sent");
    const double seen = static_cast<double>(endsSeen[last] - endsSeen[first]) / turns[i];
    std::printf("win32_injector: readout %zu: %.2f ms, %.1f rpm over %d turns; %.2f ms seen\n", i,
                readouts[i].turnMs, readouts[i].rpm, turns[i], seen);
    if (std::abs(readouts[i].turnMs - seen) > static_cast<double>(kClockSlack) / turns[i])
      return Fail("readout " + std::to_string(i) + " is no mean of the turns it averages");
    // The rpm is rounded to 0.1 from the time before that was rounded to 0.01 ms.
    const double rpmSlack = 0.05 + 60000 * 0.005 / (readouts[i].turnMs * readouts[i].turnMs);
    if (std::abs(readouts[i].rpm - 60000 / readouts[i].turnMs) > rpmSlack + 1e-9)
      return Fail("readout " + std::to_string(i) + " has an rpm that is not its time's");
    first = last;
  }
  if (first != endsSeen.size() - 1) return Fail("not every turn was averaged into a readout");
  return true;
}

// The readout that starts the clock, then one at most every second, the last when its second
// closes after the wheel has stopped, each the mean of its turns.
bool RunAveraged(const std::string& programPath) {
  std::remove(kAverageLog);
  Session session;
  if (!StartSession(session, programPath, {"--average", "1", "--log", kAverageLog})) return false;

  const WheelTurn turn;
  std::vector<DWORD> endsSeen;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i <= kAveragedTurns; ++i) {
    std::this_thread::sleep_until(start + i * kAveragedPace);
    if (!SendWheelPassedOn(turn, turn.Notifications())) return false;
    endsSeen.push_back(received.lastWheelTime);
  }
  // The turns of the last second are shown when it closes, with no input after them.
  std::this_thread::sleep_for(1500ms);

  bool ok = EndWithChord(session, "");
  const std::string text = session.streams.out.Text();
  std::vector<AveragedReadout> readouts;
  const std::string first = kPrompt + kAveragedClockStart;
  if (text.compare(0, first.size(), first) != 0)
    ok = Fail("expected the prompt and the readout that starts the clock: " + Escaped(text));
  else if (!ReadAveragedReadouts(text, readouts))
    ok = Fail("a readout is not an averaged one: " + Escaped(text));
  else if (!CheckAverages(readouts, TurnsPerLogLine(kAverageLog), endsSeen))
    ok = false;
  std::remove(kAverageLog);
  return ok;
}

// ---- --count: the wheel's travel each way, fractions of a notch included.

// Between the edges of the count's readout on the build's wheel of 24 notches and 23 mm.
std::string CountShown(const std::string& notches, const std::string& turns,
                       const std::string& metres) {
  return " COUNT:" + notches + " notches --> " + turns + " turns --> " + metres + " m ";
}

// The program redraws a count at most every 100 ms, so the latest comes at most 100 ms after
// the wheel stops; beyond that, Wine's time to pass input and output on.
constexpr DWORD kCountRedrawMs = 100;
constexpr DWORD kCountSlackMs = 400;

// The count shown after the wheel stops, by the program's own time-out: with no input after
// it, and soon after the last notch as our hook saw it (not at the hook watch's 5 s).
bool WaitForCount(const Program& program, Output& out, const std::string& shown) {
  if (!out.WaitFor(Framed(shown), kStepTimeout))
    return Fail("no readout \"" + shown +
                "\" without a further input; output: " + Escaped(out.Text()));
  const DWORD after = TurnClockNow() - received.lastWheelTime;
  std::printf("win32_injector: \"%s\" came %lu ms after the last notch\n", shown.c_str(),
              static_cast<unsigned long>(after));
  if (after > kCountRedrawMs + kCountSlackMs)
    return Fail("the count came " + std::to_string(after) +
                " ms after the last notch, not within " + std::to_string(kCountRedrawMs) + " ms");
  if (!program.Running()) return Fail("the count came only as the program ended");
  return true;
}

// The count from zero at once after the prompt; two notches; three quarters forward; fourteen
// back, below zero; and four forward with the chord right after them, while their redraw is
// still due, which the chord must bring before "Exiting...". A notch is 1/24 turn and
// π × 23 mm / 24 of rim: 2.75 notches are 0.11 turns and 8.3 mm, -0.75 notches -0.03 turns
// and -2.3 mm, 3.25 notches 0.14 turns and 9.8 mm.
bool RunCount(const std::string& programPath) {
  Session session;
  if (!StartSession(session, programPath, {"--count"})) return false;
  const Program& program = session.program;
  Output& out = session.streams.out;
  const std::string zero = kPrompt + Framed(CountShown("0", "0.00", "0.000"));
  const std::string last = CountShown("3.25", "0.14", "0.010");
  if (!out.WaitFor(zero, kStepTimeout))
    return Fail("no count of 0 after the prompt: " + Escaped(out.Text()));
  if (!SendWheelPassedOn(WheelTurn{}, 2) ||
      !WaitForCount(program, out, CountShown("2", "0.08", "0.006")) ||
      !SendWheelPassedOn(WheelTurn{30}, 3) ||
      !WaitForCount(program, out, CountShown("2.75", "0.11", "0.008")) ||
      !SendWheelPassedOn(WheelTurn{-30}, 14) ||
      !WaitForCount(program, out, CountShown("-0.75", "-0.03", "-0.002")) ||
      !SendWheel(WheelTurn{}, 4))
    return false;
  bool ok = EndWithChord(session, "");
  const std::string text = out.Text();
  if (!text.starts_with(zero) || !text.ends_with(Framed(last) + kExiting))
    ok = Fail("expected the count of 0, counts, and 3.25 notches before \"Exiting...\": " +
              Escaped(text));
  for (std::size_t at = text.find("\xBA "); at != std::string::npos;
       at = text.find("\xBA ", at + 1)) {
    if (text.compare(at, 8, "\xBA COUNT:") != 0)
      ok = Fail("a readout that is no count: " + Escaped(text));
    at = text.find("\xBA\r\n", at + 1);  // past the right edge of the same line
    if (at == std::string::npos) break;
  }
  return ok;
}

// ---- --calibrate with --device: the wheel saved under %APPDATA% and used again.

std::string FileText(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[512];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

// 332 notches through Raw Input from Wine's one mouse, 845e:0001, whose device path's instance
// is 0&0000&0&0 (the probe below shows it), along 1000 mm: 3.012 mm a notch, saved for it in a
// folder of its own named by APPDATA; then a run that chooses it again says it uses them.
bool RunCalibrate(const std::string& programPath) {
  char temporary[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, temporary)) return Fail("no temporary folder");
  const std::string appData =
      std::string(temporary) + "tachometer-appdata-" + std::to_string(GetCurrentProcessId());
  const std::string folder = appData + "\\tachometer";
  const std::string file = folder + "\\wheels";
  if (!CreateDirectoryA(appData.c_str(), nullptr) ||
      !SetEnvironmentVariableA("APPDATA", appData.c_str()))
    return Fail("cannot make a folder for APPDATA");
  // The program writes the path as it writes any name from outside, a backslash doubled.
  std::string shownFile;
  for (char c : file) shownFile += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::string key = "845e:0001 0&0000&0&0";
  const std::string figures = ": 3.012 mm a notch, 24 notches a turn\r\n";
  bool ok = true;
  {
    Session session;
    if (!StartSession(session, programPath, {"--calibrate", "1000", "--device", "845e:0001"}) ||
        !SendWheelPassedOn(WheelTurn{}, 332) ||
        !WaitForCount(session.program, session.streams.out, CountShown("332", "13.83", "1.000")))
      return false;
    ok = EndWithChord(session,
                      "tachometer: saved for this mouse (" + key + ") in " + shownFile + figures +
                          "tachometer: this mouse gives no serial number, so mice that look the "
                          "same to the system (two of one model, mice behind one receiver) share "
                          "what is saved for it\r\n");
    const std::string line =
        "1000 mm in 332 notches: 3.012 mm a notch; with 24 notches a turn the wheel rolls as "
        "23.01 mm across: --diameter 23.01\r\n";
    if (!session.streams.out.Text().ends_with(kExiting + line))
      ok = Fail("expected the calibration after \"Exiting...\": " +
                Escaped(session.streams.out.Text()));
  }
  if (FileText(file) != "3.012 24 default " + key + "\n")
    ok = Fail("expected the wheel saved in " + file + ", found " + Escaped(FileText(file)));
  {
    Session session;
    ok = StartSession(session, programPath, {"--device", "845e:0001"}) &&
         EndWithChord(session, "tachometer: using the wheel remembered for this mouse in " +
                                   shownFile + figures) &&
         ok;
  }
  DeleteFileA(file.c_str());
  RemoveDirectoryA(folder.c_str());
  RemoveDirectoryA(appData.c_str());
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> arguments(argv + std::min(argc, 2), argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "--version")) {
    if (!Answer(argv[1], arguments[0])) return 1;
    std::printf("win32_injector: tachometer.exe passed\n");
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--list-devices") {
    if (!CheckListDevices(argv[1])) return 1;
    std::printf("win32_injector: tachometer.exe passed\n");
    return 0;
  }
  const bool onDevice = arguments.size() == 5 && arguments[3] == "--device";
  if ((arguments.size() == 3 || onDevice) && arguments[0] == "--paced" &&
      arguments[1] == "--object") {
    // Two turns 600 ms apart: far longer than Wine takes to pass input on.
    if (!RunPaced(argv[1], 600ms, static_cast<unsigned>(std::atoi(arguments[2].c_str())),
                  onDevice ? arguments[4] : ""))
      return 1;
    std::printf("win32_injector: tachometer.exe passed\n");
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--calibrate") {
    if (!RunCalibrate(argv[1])) return 1;
    std::printf("win32_injector: tachometer.exe passed\n");
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--count") {
    if (!RunCount(argv[1])) return 1;
    std::printf("win32_injector: tachometer.exe passed\n");
    return 0;
  }
  const bool trend = arguments.size() == 2 && arguments[1] == "--trend";
  if ((arguments.size() == 1 || trend) &&
      (arguments[0] == "--zero-after" || arguments[0] == "--average")) {
    if (!(arguments[0] == "--average" ? RunAveraged(argv[1]) : RunZeroAfter(argv[1], trend)))
      return 1;
    std::printf("win32_injector: tachometer.exe passed\n");
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--console-mode") {
    const int result = RunConsoleMode(argv[1]);
    if (result == 0) std::printf("win32_injector: tachometer.exe passed\n");
    return result;
  }
  if (arguments.size() == 1 && arguments[0] == "--interrupt") {
    if (!RunInterrupted(argv[1])) return 1;
    std::printf("win32_injector: tachometer.exe passed\n");
    return 0;
  }
  const bool averaged = arguments.size() == 2 && arguments[1] == "--average";
  if ((arguments.size() == 1 && arguments[0] == "--keys-only") ||
      ((arguments.size() == 1 || averaged) && arguments[0] == "--hook-removed")) {
    const bool passed = arguments[0] == "--hook-removed" ? RunWithHookRemoved(argv[1], averaged)
                                                         : RunWithKeysOnly(argv[1]);
    if (!passed) return 1;
    std::printf("win32_injector: tachometer.exe passed\n");
    return 0;
  }
  WheelTurn turn;
  if (arguments.size() >= 2 && arguments[arguments.size() - 2] == "--steps") {
    turn.notches = std::atoi(arguments.back().c_str());
    arguments.resize(arguments.size() - 2);
  }
  if (arguments.size() == 1) turn.delta = std::atoi(arguments[0].c_str());
  if (argc < 2 || arguments.size() > 1 || turn.delta == 0 || turn.delta < -32768 ||
      turn.delta > 32767 || turn.notches < 1) {
    std::fprintf(stderr,
                 "usage: win32_injector <path to tachometer.exe> [wheel delta] [--steps N]\n"
                 "       win32_injector <path to tachometer.exe> --help | --version\n"
                 "       win32_injector <path to tachometer.exe> --paced --object MM "
                 "[--device SPEC]\n"
                 "       win32_injector <path to tachometer.exe> --list-devices\n"
                 "       win32_injector <path to tachometer.exe> --zero-after [--trend] | "
                 "--average | --count\n"
                 "       win32_injector <path to tachometer.exe> --interrupt | --console-mode\n"
                 "       win32_injector <path to tachometer.exe> --calibrate\n");
    return 2;
  }
  if (!Run(argv[1], turn)) return 1;
  std::printf("win32_injector: tachometer.exe passed\n");
  return 0;
}
