// The program's life: prepare the console, hook the mouse, run the wait loop, clean up.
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

// Low-level hook calls happen inside PeekMessageA: this is where `counts` rises.
void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Sleeps until input arrives; after each wake-up registers a turn if one has been counted.
// Ends when the exit event is signalled or the wait fails.
void RunWaitLoop(Revolution& revolution) {
  for (;;) {
    PumpMessages();
    const DWORD status =
        MsgWaitForMultipleObjects(1, &g_evExit, FALSE, INFINITE, WAKE_ON_ANY_INPUT);
    if (status != WAIT_OBJECT_0 + 1) return;
    if (counts < COUNTS_PER_REVOLUTION) continue;
    MeasureRevolution(revolution);
    ShowReadout(revolution.diffTime, revolution.rpm, revolution.speed);
    // Steps beyond the turn are dropped: carried over, they would show as turns of their own
    // at later inputs while the wheel stands still.
    counts = 0;
  }
}

}  // namespace

int main(int, char*[]) {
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

  std::cout << "Press both left and right mouse buttons to exit..." << std::endl;
  RunWaitLoop(revolution);
  std::cout << "Exiting..." << std::endl;

  UnhookWindowsHookEx(g_Hook);
  CloseHandle(g_evExit);
  return 0;
}
