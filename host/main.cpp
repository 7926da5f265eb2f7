// The program's life: prepare the console, hook the mouse, run the wait loop, clean up.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "tachometer/tachometer.h"

namespace {

// Wake for any input or message: QS_ALLINPUT as it was before newer SDKs widened it.
constexpr DWORD WAKE_ON_ANY_INPUT = 0x04FF;

// The buffer gets the window's size, so the console keeps no scroll-back below a readout.
void FitBufferToWindow() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle, &info)) return;  // not a console: nothing to fit
  COORD new_size;
  new_size.X = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  new_size.Y = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  SetConsoleScreenBufferSize(handle, new_size);
}

// A line on standard output; false when it could not be written.
bool WriteLine(const char* text) {
  std::cout << text << std::endl;
  return !std::cout.fail();
}

// Readouts that cannot be written are lost: the program says why once and ends, as a
// command-line tool does, instead of measuring for nobody.
void ReportOutputFailure(int error) {
  std::cerr << "tachometer: cannot write to standard output: " << std::strerror(error) << std::endl;
}

// Low-level hook calls happen inside PeekMessageA: this is where `counts` rises.
void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Sleeps until input arrives; after each wake-up registers a turn if one has been counted.
// Ends when the exit event is signalled or the wait fails (true), or when a readout could not
// be written (false).
bool RunWaitLoop(Revolution& revolution) {
  for (;;) {
    PumpMessages();
    const DWORD status =
        MsgWaitForMultipleObjects(1, &g_evExit, FALSE, INFINITE, WAKE_ON_ANY_INPUT);
    if (status != WAIT_OBJECT_0 + 1) return true;
    if (counts < wheel.CountsPerTurn()) continue;
    MeasureRevolution(revolution, lastTurn, wheel);
    if (!ShowReadout(revolution.diffTime, revolution.rpm, revolution.speed)) return false;
    // What went past the end of the turn is the start of the next one.
    counts %= wheel.CountsPerTurn();
  }
}

}  // namespace

int main(int, char*[]) {
  KeepStandardStreamsOpen();
  Revolution revolution;

  SetConsoleTitleA("Vantrel - Quillomar");
  FitBufferToWindow();

  g_evExit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!g_evExit) {
    const DWORD le = GetLastError();
    std::cerr << "CreateEvent failed, le = " << le << std::endl;
    return 1;
  }

  g_Hook = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, GetModuleHandleA(nullptr), 0);
  if (!g_Hook) {
    const DWORD le = GetLastError();
    std::cerr << "SetWindowsHookEx() failed, le = " << le << std::endl;
    return 1;
  }

  bool written = WriteLine("Press both left and right mouse buttons to exit...") &&
                 RunWaitLoop(revolution) && WriteLine("Exiting...");
  const int error = errno;

  UnhookWindowsHookEx(g_Hook);
  CloseHandle(g_evExit);
  if (written) return 0;
  ReportOutputFailure(error);
  return 1;
}
