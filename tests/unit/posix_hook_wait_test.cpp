// The stand-in's wait reports input only when a wake-up queued a notification or a
// message, as on Windows, where every wake-up of the loop comes with one; and an interrupt
// (CatchInterrupts) wakes it with its event, however late in the wait it came.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/platform.h"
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
InputSource* platformSource = &waking;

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

// ---- Interrupts.

// When Ctrl-C comes while the wait sleeps in a source with nothing to read.
enum class InterruptAt { kJustBeforeThePoll, kDuringThePoll };

// Sleeps in PollForInput for the whole time-out, as a source that nothing wakes does.
class QuietSource final : public InputSource {
 public:
  InterruptAt at = InterruptAt::kDuringThePoll;
  bool Start(DWORD*) override { return true; }
  void Stop() override {}
  void Drain() override {}
  WaitOutcome Wait(DWORD milliseconds, DWORD*) override {
    // After the platform's wait last looked for an interrupt: only the pipe can tell it.
    if (at == InterruptAt::kJustBeforeThePoll) raise(SIGINT);
    return PollForInput(nullptr, 0, PollTimeout(milliseconds)) == 0 ? WaitOutcome::kTimeout
                                                                    : WaitOutcome::kInput;
  }
};
QuietSource quiet;

// What the wait answers, given both events: the exit chord's and the interrupt's.
DWORD WaitInterruptedAt(InterruptAt at) {
  quiet.at = at;
  platformSource = &quiet;
  const HANDLE events[] = {CreateEventA(nullptr, TRUE, FALSE, nullptr),
                           CatchInterrupts(STD_OUTPUT_HANDLE)};
  const HHOOK hook = SetWindowsHookExA(WH_MOUSE_LL, Count, GetModuleHandleA(nullptr), 0);
  DWORD status = WAIT_FAILED;
  if (events[0] && events[1] && hook) {
    std::thread interrupter;
    if (at == InterruptAt::kDuringThePoll)
      interrupter = std::thread([main = pthread_self()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(main, SIGINT);
      });
    status = MsgWaitForMultipleObjects(2, events, FALSE, 3000, QS_ALLINPUT);
    if (interrupter.joinable()) interrupter.join();
  }
  if (hook) UnhookWindowsHookEx(hook);
  if (events[0]) CloseHandle(events[0]);
  return status;
}

class InterruptedWait : public ::testing::TestWithParam<InterruptAt> {};

// Each in a process of its own, started afresh: an interrupt, once caught, is caught for good.
TEST_P(InterruptedWait, EndsWithTheInterruptsEvent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(WaitInterruptedAt(GetParam()) == WAIT_OBJECT_0 + 1 ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(When, InterruptedWait,
                         ::testing::Values(InterruptAt::kJustBeforeThePoll,
                                           InterruptAt::kDuringThePoll),
                         [](const ::testing::TestParamInfo<InterruptAt>& param) {
                           return param.param == InterruptAt::kJustBeforeThePoll
                                      ? "JustBeforeThePoll"
                                      : "DuringThePoll";
                         });

}  // namespace

InputSource& PlatformInputSource() { return *platformSource; }
