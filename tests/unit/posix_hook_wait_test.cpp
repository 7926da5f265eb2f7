// The stand-in's wait reports input only when a wake-up queued a notification or a
// message, as on Windows, where every wake-up of the loop comes with one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/posix/posix_source.h"

namespace {

constexpr DWORD kInput = WAIT_OBJECT_0 + 1;

// Wakes `emptyWakes` times with nothing for the hook (an X event, a hi-res wheel frame,
// a hotplug change, a signal), then brings one wheel notch.
class WakingSource final : public InputSource {
 public:
  int emptyWakes = 0;
  int waits = 0;
  bool Start(DWORD*) override { return true; }
  void Stop() override {}
  void Drain() override {
    if (waits > emptyWakes) {
      MouseNotification wheel;
      wheel.message = WM_MOUSEWHEEL;
      QueueMouseNotification(wheel);
      waits = 0;
      emptyWakes = 0;
    }
  }
  WaitOutcome Wait(DWORD milliseconds, DWORD*) override {
    ++waits;
    if (milliseconds == 0) return WaitOutcome::kTimeout;  // nothing is ready right now
    if (milliseconds != INFINITE) usleep(std::min<DWORD>(milliseconds, 10) * 1000);
    return WaitOutcome::kInput;
  }
};
WakingSource waking;

int notifications = 0;
LRESULT CALLBACK Count(int, WPARAM, LPARAM) {
  ++notifications;
  return 0;
}

class StandInWait : public ::testing::Test {
 protected:
  void SetUp() override {
    notifications = 0;
    waking.waits = 0;
    exit_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    hook_ = SetWindowsHookExA(WH_MOUSE_LL, Count, GetModuleHandleA(nullptr), 0);
    ASSERT_NE(hook_, nullptr);
  }
  void TearDown() override {
    UnhookWindowsHookEx(hook_);
    CloseHandle(exit_);
  }
  DWORD Wait(DWORD milliseconds) {
    return MsgWaitForMultipleObjects(1, &exit_, FALSE, milliseconds, QS_ALLINPUT);
  }

  HANDLE exit_ = nullptr;
  HHOOK hook_ = nullptr;
};

TEST_F(StandInWait, WakeUpsWithoutInputAreSleptThrough) {
  waking.emptyWakes = 3;
  EXPECT_EQ(Wait(INFINITE), kInput);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(notifications, 1);
}

TEST_F(StandInWait, WakeUpsWithoutInputDoNotEndATimedWaitEarly) {
  waking.emptyWakes = 1000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Wait(50), static_cast<DWORD>(WAIT_TIMEOUT));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(notifications, 0);
  // Each wake-up sleeps at most 10 ms, so a wait that stops at the first one ends early.
  EXPECT_GT(waking.waits, 1);
  EXPECT_GE(waited, std::chrono::milliseconds(25));
}

TEST_F(StandInWait, PostedMessageIsInput) {
  waking.emptyWakes = 1000;
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0));
  EXPECT_EQ(Wait(200), kInput);
}

}  // namespace

InputSource& PlatformInputSource() { return waking; }
