// The clock that times the turns on Windows, sampled as the hook reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "tachometer/tachometer.h"

namespace {

// GetTickCount and the hook record's own time move in steps of about 15.6 ms on a default
// system (and of 16 to 17 ms under Wine), which would make readings at speed jump by tens of
// percent. The median, so that a test preempted now and then still passes.
TEST(TurnClock, AdvancesInStepsOfAMillisecond) {
  MSLLHOOKSTRUCT record{};
  std::vector<DWORD> steps;
  DWORD last = NotificationTime(record);
  // Bounded by another clock: a clock under test that never moves must fail, not hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (steps.size() < 200 && std::chrono::steady_clock::now() < deadline) {
    const DWORD now = NotificationTime(record);
    if (now != last) steps.push_back(now - last);
    last = now;
  }
  ASSERT_GE(steps.size(), 20u) << "the clock hardly moved in 2 s";
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  EXPECT_LE(steps[steps.size() / 2], 1u) << "median step of " << steps.size() << " steps";
}

// The fine clock that times averaged turns (--average) steps by far less than a millisecond,
// read as the notification is, so that a record made up on the spot is timed too.
TEST(TurnClock, FineTimeStepsByLessThanAMillisecond) {
  MSLLHOOKSTRUCT record{};
  std::vector<std::uint64_t> steps;
  std::uint64_t last = NotificationTimeUs(record);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (steps.size() < 200 && std::chrono::steady_clock::now() < deadline) {
    const std::uint64_t now = NotificationTimeUs(record);
    ASSERT_GE(now, last) << "the fine clock stepped back";
    if (now != last) steps.push_back(now - last);
    last = now;
  }
  ASSERT_GE(steps.size(), 20u) << "the fine clock hardly moved in 2 s";
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  EXPECT_LT(steps[steps.size() / 2], 1000u) << "median step of " << steps.size() << " steps";
}

// The same counter as the turn clock's, in microseconds: a thousand of them to its ms.
TEST(TurnClock, FineTimeIsTheTurnClockInMicroseconds) {
  MSLLHOOKSTRUCT record{};
  const DWORD before = TurnClockNow();
  const std::uint64_t fine = NotificationTimeUs(record);
  const DWORD after = TurnClockNow();
  const auto fineMs = static_cast<DWORD>(fine / 1000);
  EXPECT_LE(fineMs - before, after - before) << fine;
}

TEST(TurnClock, IsTheClockOfTurnClockNow) {
  MSLLHOOKSTRUCT record{};
  const DWORD before = TurnClockNow();
  const DWORD stamped = NotificationTime(record);
  const DWORD after = TurnClockNow();
  EXPECT_LE(stamped - before, after - before);
}

}  // namespace
