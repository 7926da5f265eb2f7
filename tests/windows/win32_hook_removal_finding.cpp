// What UnhookWindowsHookEx answers for a low-level hook that Windows removed: printed by the
// Windows desktop jobs, where a held-up hook is removed as on any desktop. The program takes
// a failure there for "Windows had removed the mouse hook".
//
// A thread installs a low-level mouse hook whose procedure holds up its first call for 3 s,
// past LowLevelHooksTimeout (at most 1 s from Windows 10 1709 on); input is sent meanwhile.
// Then more input shows whether the hook is still called, and the thread removes it.
// Takes over the mouse for a few seconds: only where nobody is.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/platform.h"  // the Windows API, which only the platform folder includes

namespace {

using namespace std::chrono_literals;

std::atomic<int> calls{0};

LRESULT CALLBACK SlowOnceHook(int code, WPARAM wParam, LPARAM lParam) {
  if (calls++ == 0) Sleep(3000);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void SendMoves(int count) {
  for (int i = 0; i < count; ++i) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    input.mi.dx = 1;
    SendInput(1, &input, sizeof input);
    std::this_thread::sleep_for(100ms);
  }
}

}  // namespace

int main() {
  std::atomic<DWORD> threadId{0};
  std::atomic<bool> installed{false};
  BOOL unhooked = FALSE;
  DWORD error = 0;
  std::thread hookThread([&] {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    HHOOK hook = SetWindowsHookExA(WH_MOUSE_LL, SlowOnceHook, GetModuleHandleA(nullptr), 0);
    installed = hook != nullptr;
    threadId = GetCurrentThreadId();
    while (hook && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    if (!hook) return;
    SetLastError(0);
    unhooked = UnhookWindowsHookEx(hook);
    error = GetLastError();
  });
  while (!threadId) std::this_thread::sleep_for(10ms);
  if (!installed) {
    hookThread.join();
    std::fprintf(stderr, "hook_removal_finding: cannot install a hook, le = %lu\n", GetLastError());
    return 1;
  }
  SendMoves(50);  // 5 s: the first call is held up 3 s
  const int before = calls;
  SendMoves(10);
  const int after = calls;
  PostThreadMessageA(threadId, WM_QUIT, 0, 0);
  hookThread.join();
  std::printf(
      "hook_removal_finding: after one call held up 3 s the hook was %s (%d calls of 10 moves); "
      "UnhookWindowsHookEx then answered %s, le = %lu\n",
      after > before ? "still called" : "no longer called", after - before,
      unhooked ? "TRUE" : "FALSE", error);
  return 0;
}
