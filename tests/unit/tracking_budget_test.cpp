// The hook runs while the desktop's input waits for it, and Windows drops a hook that keeps
// it waiting. So the hook path allocates nothing, makes no system call (nothing that could
// block) and writes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tachometer/tachometer.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Every allocation of the program's code goes through these.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size) {
  if (void* memory = operator new(size, std::nothrow)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
// They pair malloc with free themselves; GCC, seeing free where `delete` was written, would
// take it for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

LRESULT CALLBACK EarlierHook(int, WPARAM, LPARAM) { return 1; }

// Every kind of notification, with the chord held for part of it so the exit event is set,
// and notches enough for turns to end, more than the store of turn ends holds.
void FeedTheHook(int rounds) {
  const WPARAM messages[] = {WM_MOUSEWHEEL, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_RBUTTONDOWN,
                             WM_MOUSEWHEEL, WM_MOUSEHWHEEL, WM_LBUTTONUP, WM_RBUTTONUP};
  MSLLHOOKSTRUCT record{};
  record.mouseData = static_cast<DWORD>(WHEEL_DELTA * 7) << 16;
  for (int round = 0; round < rounds; ++round) {
    record.time = static_cast<DWORD>(round);
    for (WPARAM message : messages)
      LowLevelMouseProc(HC_ACTION, message, reinterpret_cast<LPARAM>(&record));
  }
}

// With the wheel's reports gathered for --average's fit, and without.
class HookBudget : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ResetSharedState();
    shared.wheelReports.gathered = GetParam();
    g_evExit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    earlier_ = SetWindowsHookExA(WH_MOUSE_LL, EarlierHook, GetModuleHandleA(nullptr), 0);
    g_Hook = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, GetModuleHandleA(nullptr), 0);
    ASSERT_NE(g_Hook, nullptr);
  }
  void TearDown() override {
    UnhookWindowsHookEx(g_Hook);
    UnhookWindowsHookEx(earlier_);
    CloseHandle(g_evExit);
  }
  HHOOK earlier_ = nullptr;
};

TEST_P(HookBudget, AllocatesNothing) {
  const long before = allocations.load();
  FeedTheHook(1000);
  EXPECT_EQ(allocations.load(), before);
  EXPECT_EQ(shared.turnEnds.size(), TurnEnds::kCapacity);
  EXPECT_EQ(WaitForSingleObject(g_evExit, 0), WAIT_OBJECT_0);
}

// In strict seccomp mode any system call but read, write and exit kills the process.
[[noreturn]] void FeedTheHookUnderStrictSeccomp() {
  int output[2];
  if (pipe2(output, O_NONBLOCK) != 0) _exit(2);
  dup2(output[1], STDOUT_FILENO);
  dup2(output[1], STDERR_FILENO);
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) _exit(2);
  FeedTheHook(1000);
  char byte;
  const bool wroteSomething = read(output[0], &byte, 1) == 1;
  syscall(SYS_exit, wroteSomething ? 3 : 0);
  _exit(4);  // not reached
}

TEST_P(HookBudget, MakesNoSystemCallAndWritesNothing) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(FeedTheHookUnderStrictSeccomp(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Reports, HookBudget, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Gathered" : "NotGathered";
                         });

}  // namespace
