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

// The counter now in `perSecond` units. Whole seconds and the rest apart, so the product
// never overflows.
ULONGLONG CounterNow(ULONGLONG perSecond) {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const auto seconds = static_cast<ULONGLONG>(now.QuadPart / kCounterFrequency);
  const auto rest = static_cast<ULONGLONG>(now.QuadPart % kCounterFrequency);
  const ULONGLONG frequency = static_cast<ULONGLONG>(kCounterFrequency);
  return seconds * perSecond + rest * perSecond / frequency;
}

}  // namespace

DWORD TurnClockNow() { return static_cast<DWORD>(CounterNow(1000u)); }

DWORD NotificationTime(const MSLLHOOKSTRUCT&) { return TurnClockNow(); }

// Read at the call too, so a record made up on the spot is timed as it is counted.
std::uint64_t NotificationTimeUs(const MSLLHOOKSTRUCT&) { return CounterNow(1000000u); }

DWORD NotificationTurnClockTime(const MSLLHOOKSTRUCT& info) { return NotificationTime(info); }
