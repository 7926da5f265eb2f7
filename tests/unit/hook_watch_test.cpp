// The decision to install the mouse hook again (platform/common/hook_watch.cpp), on every platform.
#include "platform/common/hook_watch.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the hook's last notification, the last input and the current tick, all
// 32-bit millisecond counts that may wrap, with the answer expected from HookLooksDropped and a
// label to print when the row fails.
struct Times {
  const char* what;
  DWORD lastNotification;
  DWORD lastInput;
  DWORD now;
  bool dropped;
};

// Every expected answer agrees with taking lastInput minus lastNotification in wrapping unsigned
// arithmetic, with more than 1000 ms counting as dropped. For example, 0x300 - 0xFFFFFF00 is 1024,
// so true, and 0x1F4 - 0xFFFFFE0C is exactly 1000, so false. A difference past 2^31, such as 10000
// - 50000, reads as input before the notification, so false.
const Times kCases[] = {
    {"the hook heard the last input", 5000, 5000, 9000, false},
    {"nothing at all for a long time", 100, 100, 4000000, false},
    {"input 1000 ms after the hook's last: a held-up hook answers in that time", 5000, 6000, 10000,
     false},
    {"input 1001 ms after the hook's last", 5000, 6001, 10000, true},
    {"input minutes after the hook's last", 5000, 300000, 301000, true},
    {"input long before the hook's last, which a mouse sent", 50000, 10000, 60000, false},
    {"input just now, the hook's last 5 s ago", 1000, 6000, 6000, true},
    {"the clock wrapped between the two, 1024 ms apart", 0xFFFFFF00u, 0x00000300u, 0x00000500u,
     true},
    {"the clock wrapped between the two, 1000 ms apart", 0xFFFFFE0Cu, 0x000001F4u, 0x00000500u,
     false},
    {"the clock wrapped after both", 0xFFFFF000u, 0xFFFFFF00u, 0x00001000u, true},
    {"the hook's last on the far side of a wrap, input earlier", 0x00000100u, 0xFFFFF000u,
     0x00001000u, false},
};

TEST(HookLooksDropped, OnlyWhenInputCameWellAfterTheHooksLastNotification) {
  // All rows run in one test, and each row's label is streamed onto a failed expectation so the
  // failing case can be told apart.
  for (const Times& times : kCases)
    EXPECT_EQ(HookLooksDropped(times.lastNotification, times.lastInput, times.now), times.dropped)
        << times.what;
}

}  // namespace
