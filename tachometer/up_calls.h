// What the platform calls in the core by name. Mouse notifications otherwise reach the core
// only through the hook procedure the host installs (LowLevelMouseProc or LowLevelChordProc).
#pragma once

#include "platform/platform.h"

// Counts one wheel notification that reached the platform apart from the hook, as the hook
// counts one: Raw Input's WM_INPUT from the mouse chosen by --device on Windows, where the
// hook cannot tell one mouse from another (HookCountsWheel). `record` carries the delta in
// mouseData's high word, as a hook record does.
void CountWheelNotification(const MSLLHOOKSTRUCT& record);
