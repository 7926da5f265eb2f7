// Windows removes a low-level hook that kept the desktop's input waiting longer than
// LowLevelHooksTimeout (at most 1 s from Windows 10 1709 on), without telling the program.
// The wait loop wakes every few seconds to install it again when it looks dropped.
#include "platform/common/hook_watch.h"
#include "platform/platform.h"

const DWORD HOOK_WATCH_INTERVAL_MS = 5000;

HookWatch WatchMouseHook(HHOOK& hook, HOOKPROC procedure, DWORD& lastNotification) {
  LASTINPUTINFO lastInput{};
  lastInput.cbSize = sizeof lastInput;
  if (!GetLastInputInfo(&lastInput)) return HookWatch::kUntouched;
  const DWORD now = GetTickCount();
  if (!HookLooksDropped(lastNotification, lastInput.dwTime, now)) return HookWatch::kUntouched;
  // The new hook first, so that there is no moment without one. Hook calls run only while
  // the thread pumps, which it does not do in between: no notification reaches both.
  HHOOK fresh = SetWindowsHookExA(WH_MOUSE_LL, procedure, GetModuleHandleA(nullptr), 0);
  if (!fresh) return HookWatch::kUntouched;  // tried again at the next watch
  const bool oldWasInstalled = UnhookWindowsHookEx(hook) != 0;
  hook = fresh;
  lastNotification = now;
  return oldWasInstalled ? HookWatch::kReinstalled : HookWatch::kRemovedBySystem;
}
