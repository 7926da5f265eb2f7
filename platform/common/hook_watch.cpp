// Whether the mouse hook looks dropped (hook_watch.h).
#include "platform/common/hook_watch.h"

bool HookLooksDropped(DWORD lastNotification, DWORD lastInput, DWORD now) {
  // As ages before `now`, which stay right across a wrap of the clock.
  const DWORD notificationAge = now - lastNotification;
  const DWORD inputAge = now - lastInput;
  return inputAge < notificationAge && notificationAge - inputAge > HOOK_SILENCE_LIMIT_MS;
}
