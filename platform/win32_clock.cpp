// The clock that times the turns on Windows.
//
// The hook record's own time follows GetTickCount, which moves in steps of about 15.6 ms on
// a default system: at 600 rpm that alone would make readings jump by 8 %. The performance
// counter has a resolution far below a millisecond, so the hook reads it as each
// notification arrives.
#include "platform/platform.h"

namespace {

const LONGLONG kCounterFrequency = [] {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}();

}  // namespace

DWORD TurnClockNow() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  // Whole seconds and the rest apart, so the product never overflows.
  const auto seconds = static_cast<ULONGLONG>(now.QuadPart / kCounterFrequency);
  const auto rest = static_cast<ULONGLONG>(now.QuadPart % kCounterFrequency);
  const ULONGLONG frequency = static_cast<ULONGLONG>(kCounterFrequency);
  return static_cast<DWORD>(seconds * 1000u + rest * 1000u / frequency);
}

DWORD NotificationTime(const MSLLHOOKSTRUCT&) { return TurnClockNow(); }

DWORD NotificationTurnClockTime(const MSLLHOOKSTRUCT& info) { return NotificationTime(info); }
