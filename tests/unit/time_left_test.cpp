// What is left of a wait (platform/common/time_left.h), on every platform.
#include "platform/common/time_left.h"

#include <gtest/gtest.h>

namespace {

struct Wait {
  const char* what;
  DWORD span;
  DWORD elapsed;
  DWORD left;
};

// Each row expects span minus elapsed while elapsed is below span, and 0 from then on: 1500 with
// 1499 elapsed leaves 1, and an elapsed of 0xFFFFFF00 still gives 0 rather than wrapping.
const Wait kCases[] = {
    {"just begun", 1500, 0, 1500},
    {"a millisecond to go", 1500, 1499, 1},
    {"due now", 1500, 1500, 0},
    {"overdue: a wake-up came late", 1500, 1501, 0},
    {"overdue by far more than the span", 1500, 0xFFFFFF00u, 0},
    {"no span at all", 0, 0, 0},
};

TEST(TimeLeft, IsNeverMoreThanTheSpanAndNothingOnceItIsDue) {
  for (const Wait& wait : kCases)
    EXPECT_EQ(TimeLeft(wait.span, wait.elapsed), wait.left) << wait.what;
}

}  // namespace
