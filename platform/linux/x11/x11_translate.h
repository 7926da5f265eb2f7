// What one XInput 2 raw event means to the low-level mouse hooks.
//
// Kept apart from the connection to the X server so that it can be checked without one.
// X numbers the pointer's buttons 1 left, 2 middle, 3 right, 4/5 wheel up/down, 6/7 wheel
// left/right and 8/9 back/forward; a wheel notch arrives as a press and a release.
#pragma once

#include <vector>

#include "platform/posix/posix_source.h"

enum class RawEventKind { kButtonPress, kButtonRelease, kMotion };

// One raw event: its kind, its button number (ignored for motion) and the X server's time
// in milliseconds.
struct RawPointerEvent {
  RawEventKind kind = RawEventKind::kMotion;
  int button = 0;
  unsigned long serverTime = 0;
};

// The notifications Windows would deliver for the event: none for a button it has no
// message for, or for the release of a wheel notch.
std::vector<MouseNotification> TranslateRawEvent(const RawPointerEvent& event);
