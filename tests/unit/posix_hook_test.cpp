// The stand-in platform keeps Windows' contract: hooks run inside PeekMessageA, newest
// first, each passing on with CallNextHookEx; the wait reports the event before input and
// clears only an auto-reset event; GetTickCount counts milliseconds of the monotonic clock;
// the input source runs while any hook is installed.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <vector>

#include "platform/posix/posix_source.h"
#include "tachometer/tachometer.h"

namespace {

// Stands for the real sources: counts what the platform asks of it, and nothing arrives
// but what a test queues itself.
class RecordingSource final : public InputSource {
 public:
  // Counts each start so the StandInSource test can check that the first hook starts the source
  // and that a hook installed after all were removed starts it again.
  bool Start(DWORD*) override {
    ++starts;
    return true;
  }
  void Stop() override { ++stops; }
  void Drain() override {}
  // A finite wait, zero included, times out at once, so any input the platform's wait reports must
  // come from what a test queued.
  WaitOutcome Wait(DWORD milliseconds, DWORD* error) override {
    if (milliseconds != INFINITE) return WaitOutcome::kTimeout;
    *error = ERROR_INVALID_PARAMETER;  // nothing would ever come: fail rather than hang
    return WaitOutcome::kFailed;
  }

  int starts = 0;
  int stops = 0;
};

// Its counters outlive each test, so StandInSource resets them before counting.
RecordingSource recording_source;

}  // namespace

// The platform takes its input source from this function, so this definition puts the recording
// source behind every hook installed in this test binary.
InputSource& PlatformInputSource() { return recording_source; }

namespace {

// A result LowLevelMouseProc cannot make itself: seeing it returned shows the downstream hook's
// answer came back unchanged.
constexpr LRESULT kNextHookResult = 0x5A5A;

struct Seen {
  int code;
  WPARAM message;
  LPARAM record;
};
// Cleared in SetUp and again where a test needs it, so its size counts calls to DownstreamHook
// since then.
std::vector<Seen> seen_downstream;

// Stands for whatever hook was installed before ours.
LRESULT CALLBACK DownstreamHook(int code, WPARAM wParam, LPARAM lParam) {
  seen_downstream.push_back({code, wParam, lParam});
  return kNextHookResult;
}

class HookChain : public ::testing::Test {
 protected:
  // Install order matters: hooks run newest first, so installing DownstreamHook before
  // LowLevelMouseProc makes ours run first and its CallNextHookEx land in DownstreamHook. g_evExit
  // starts as a manual-reset event that is not signalled.
  void SetUp() override {
    ResetSharedState();
    seen_downstream.clear();
    g_evExit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    downstream_ = SetWindowsHookExA(WH_MOUSE_LL, DownstreamHook, GetModuleHandleA(nullptr), 0);
    g_Hook = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, GetModuleHandleA(nullptr), 0);
    ASSERT_NE(downstream_, nullptr);
    ASSERT_NE(g_Hook, nullptr);
  }
  // Removes the hooks newest first; removing the second one leaves no hook installed, which stops
  // the source.
  void TearDown() override {
    UnhookWindowsHookEx(g_Hook);
    UnhookWindowsHookEx(downstream_);
    CloseHandle(g_evExit);
  }

  // Hooks run only inside PeekMessageA, so draining the queue this way is what hands queued
  // notifications to both hooks.
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }

  HHOOK downstream_ = nullptr;
};

// Codes other than HC_ACTION, a negative one included, must still be passed on with the same code,
// message and record pointer.
TEST_F(HookChain, EveryNotificationGetsTheNextHooksResultUnchanged) {
  const struct {
    int code;
    WPARAM message;
  } notifications[] = {{HC_ACTION, WM_MOUSEWHEEL},  {HC_ACTION, WM_LBUTTONDOWN},
                       {HC_ACTION, WM_RBUTTONDOWN}, {HC_ACTION, WM_MOUSEMOVE},
                       {HC_ACTION, 0x020E},         {3, WM_MOUSEWHEEL},
                       {-1, WM_MOUSEMOVE}};
  for (const auto& n : notifications) {
    MSLLHOOKSTRUCT record{};
    const auto lParam = reinterpret_cast<LPARAM>(&record);
    seen_downstream.clear();
    // Called directly rather than through the pump, so each round expects exactly one downstream
    // call.
    EXPECT_EQ(LowLevelMouseProc(n.code, n.message, lParam), kNextHookResult);
    ASSERT_EQ(seen_downstream.size(), 1u);
    EXPECT_EQ(seen_downstream[0].code, n.code);
    EXPECT_EQ(seen_downstream[0].message, n.message);
    EXPECT_EQ(seen_downstream[0].record, lParam);
  }
}

// Three one-notch notifications leave counts at 0 until the pump runs. Then LowLevelMouseProc adds
// WHEEL_DELTA for each: 3 × 120 = 360. DownstreamHook sees all three.
TEST_F(HookChain, QueuedNotificationsReachBothHooksOnlyInsideThePump) {
  MouseNotification wheel;
  wheel.message = WM_MOUSEWHEEL;
  wheel.info.mouseData = MouseDataHighWord(WHEEL_DELTA);  // one notch
  for (int i = 0; i < 3; ++i) QueueMouseNotification(wheel);
  EXPECT_EQ(counts, 0);
  // g_evExit is not signalled, so the answer is WAIT_OBJECT_0 + 1, the index just past the single
  // handle, meaning input is waiting.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &g_evExit, FALSE, INFINITE, QS_ALLINPUT),
            WAIT_OBJECT_0 + 1);
  Pump();
  EXPECT_EQ(counts, 3 * WHEEL_DELTA);
  EXPECT_EQ(seen_downstream.size(), 3u);
}

// The test expects WAIT_OBJECT_0 once the pump has passed these three notifications to the hooks.
// It relies on g_evExit being signalled then, with a fourth notification still queued.
TEST_F(HookChain, WaitReportsTheExitEventBeforePendingInput) {
  MouseNotification notification;
  for (UINT message : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MOUSEMOVE}) {
    notification.message = message;
    QueueMouseNotification(notification);
  }
  MSG msg;
  // False: the hooks consume the notifications, and no posted message remains to return.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  QueueMouseNotification(notification);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &g_evExit, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
}

TEST_F(HookChain, PostedMessagesComeOutOfThePumpAfterTheHooks) {
  // WM_QUIT is posted before the wheel is queued, yet counts already holds the notch when
  // PeekMessageA returns WM_QUIT: hooks run before any posted message comes out.
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0));
  MouseNotification wheel;
  wheel.message = WM_MOUSEWHEEL;
  wheel.info.mouseData = MouseDataHighWord(WHEEL_DELTA);  // one notch
  QueueMouseNotification(wheel);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(counts, WHEEL_DELTA);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Would change every result if it were still called once removed.
LRESULT CALLBACK MiddleHook(int, WPARAM, LPARAM) { return kNextHookResult + 1; }

// MiddleHook sits between DownstreamHook and ours and is then removed. If the chain still led
// through it, results would be kNextHookResult + 1 and DownstreamHook would see nothing.
TEST_F(HookChain, RemovingAHookInTheMiddleKeepsTheChainWhole) {
  UnhookWindowsHookEx(g_Hook);
  HHOOK middle = SetWindowsHookExA(WH_MOUSE_LL, MiddleHook, GetModuleHandleA(nullptr), 0);
  g_Hook = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, GetModuleHandleA(nullptr), 0);
  ASSERT_TRUE(UnhookWindowsHookEx(middle));
  MouseNotification wheel;
  wheel.message = WM_MOUSEWHEEL;
  wheel.info.mouseData = MouseDataHighWord(WHEEL_DELTA);  // one notch
  QueueMouseNotification(wheel);
  MSG msg;
  PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(counts, WHEEL_DELTA);
  EXPECT_EQ(seen_downstream.size(), 1u);
  MSLLHOOKSTRUCT record{};
  EXPECT_EQ(LowLevelMouseProc(HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&record)),
            kNextHookResult);
}

// With no fixture there is no hook from SetUp, so these hooks alone decide when the source starts
// and stops.
TEST(StandInSource, RunsFromTheFirstHookInstalledToTheLastRemoved) {
  recording_source.starts = recording_source.stops = 0;
  const HMODULE module = GetModuleHandleA(nullptr);
  HHOOK first = SetWindowsHookExA(WH_MOUSE_LL, DownstreamHook, module, 0);
  HHOOK second = SetWindowsHookExA(WH_MOUSE_LL, DownstreamHook, module, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(recording_source.starts, 1);
  ASSERT_TRUE(UnhookWindowsHookEx(first));
  EXPECT_EQ(recording_source.stops, 0);
  ASSERT_TRUE(UnhookWindowsHookEx(second));
  EXPECT_EQ(recording_source.stops, 1);
  HHOOK again = SetWindowsHookExA(WH_MOUSE_LL, DownstreamHook, module, 0);
  EXPECT_EQ(recording_source.starts, 2);
  UnhookWindowsHookEx(again);
}

// The manual-reset event stays signalled through two rounds of both kinds of wait. One
// MsgWaitForMultipleObjects clears the auto-reset event, so the zero-time wait after it times out.
TEST(StandInEvents, AWaitClearsOnlyAnAutoResetEvent) {
  HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(manual, nullptr);
  ASSERT_NE(automatic, nullptr);
  for (int wait = 0; wait < 2; ++wait) {
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &manual, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  }
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &automatic, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  CloseHandle(manual);
  CloseHandle(automatic);
}

// Read here on its own, so a wrong clock or unit in the platform cannot hide.
DWORD MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // For example, 5 s and 2 500 000 ns give 5002 ms. Casting the 64-bit sum to DWORD keeps its low
  // 32 bits, so the value wraps like GetTickCount.
  return static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                            static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
}

TEST(StandInClock, TickCountIsTheMonotonicClockInMilliseconds) {
  // Reading the platform's tick between two readings of our own brackets it: tick − before may not
  // exceed after − before.
  const DWORD before = MonotonicMilliseconds();
  const DWORD tick = GetTickCount();
  const DWORD after = MonotonicMilliseconds();
  // Unsigned differences, so a wrap of the 32 bits in between changes nothing.
  EXPECT_LE(static_cast<DWORD>(tick - before), static_cast<DWORD>(after - before))
      << "before " << before << ", tick " << tick << ", after " << after;
}

// Each failing call leaves its own code, so every check reads the code straight after its call.
// SetLastError(0) keeps the first check from passing on an old code.
TEST(StandInErrors, FailedCallsLeaveTheirErrorCode) {
  SetLastError(0);
  EXPECT_EQ(SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_HOOK_NEEDS_HMOD);
  EXPECT_FALSE(UnhookWindowsHookEx(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "named"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
