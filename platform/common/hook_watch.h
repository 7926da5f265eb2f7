// Whether the mouse hook looks dropped: the one decision behind installing it again.
//
// Windows removes a low-level hook that kept the desktop's input waiting too long, and does
// not tell the program. What still shows it: the system saw input well after the last
// notification the hook received.
#pragma once

#include "platform/platform.h"

// How much later than the hook's last notification the system's last input must be before
// the hook is taken for dropped. Input the hook never hears of (keys; any input while an
// elevated window is in front) also passes it, so a reinstall must be harmless.
constexpr DWORD HOOK_SILENCE_LIMIT_MS = 1000;

// The three times on one wrapping 32-bit millisecond clock (GetTickCount's); `now` is read
// last. Both other times are taken as earlier than `now`, so a wrap between them is no
// change.
bool HookLooksDropped(DWORD lastNotification, DWORD lastInput, DWORD now);
