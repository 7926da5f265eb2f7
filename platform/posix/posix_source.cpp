/*
 * Shared helpers and the refusing defaults that input sources build on. Ticks come from the
 * monotonic clock. A source without real mice fails device listing and choice with status 2. Poll
 * time-outs and wheel amounts are converted to the forms poll() and MSLLHOOKSTRUCT take.
 */
#include "platform/posix/posix_source.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <iostream>

// Kept to 32 bits, so it wraps like GetTickCount, about every 49.7 days.
DWORD MonotonicTick() { return static_cast<DWORD>(MonotonicMilliseconds()); }

std::uint64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

DWORD InputSource::Tick() { return MonotonicTick(); }

int InputSource::ListDevices() {
  std::cerr << "tachometer: --list-devices: this build of the program watches no real mouse"
            << std::endl;
  return 2;
}

int InputSource::ChooseDevices(const DeviceChoice& choice) {
  // No --device given is not an error here.
  if (choice.spec.empty()) return 0;
  std::cerr << "tachometer: --device: this build of the program watches no real mouse" << std::endl;
  return 2;
}

bool IsWheelMessage(WPARAM message) {
  return message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL;
}

DWORD TurnClockTime(DWORD stamp, bool stampedOnTurnClock, DWORD readTick) {
  return stampedOnTurnClock ? stamp : readTick;
}

int PollTimeout(DWORD milliseconds) {
  if (milliseconds == INFINITE) return -1;
  // poll() takes an int, and -1 means no time-out.
  return static_cast<int>(std::min<DWORD>(milliseconds, INT_MAX));
}

DWORD MouseDataHighWord(std::int64_t value) {
  // The value is clamped so it cannot wrap: 40000 gives 0x7FFF0000, and -120 gives 0xFF880000.
  const auto clamped = std::clamp<std::int64_t>(value, INT16_MIN, INT16_MAX);
  return static_cast<DWORD>(static_cast<WORD>(static_cast<SHORT>(clamped))) << 16;
}
