// The small conversions every input source shares: a Windows time-out for poll(), and a
// signed value packed into mouseData's high word.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "platform/posix_source.h"

namespace {

struct Timeout {
  DWORD milliseconds;
  int poll;
};

void PrintTo(const Timeout& t, std::ostream* os) { *os << t.milliseconds << " ms"; }

class PollTimeoutOf : public ::testing::TestWithParam<Timeout> {};

TEST_P(PollTimeoutOf, IsWhatPollTakes) {
  EXPECT_EQ(PollTimeout(GetParam().milliseconds), GetParam().poll);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, PollTimeoutOf,
    ::testing::Values(Timeout{INFINITE, -1}, Timeout{0, 0}, Timeout{1, 1}, Timeout{500, 500},
                      Timeout{INT_MAX, INT_MAX},
                      // Longer than poll() can wait, but not forever: as long as it can.
                      Timeout{DWORD{INT_MAX} + 1, INT_MAX}, Timeout{INFINITE - 1, INT_MAX}));

struct HighWord {
  std::int64_t value;
  DWORD mouseData;
};

void PrintTo(const HighWord& h, std::ostream* os) { *os << h.value; }

class MouseDataHighWordOf : public ::testing::TestWithParam<HighWord> {};

TEST_P(MouseDataHighWordOf, HoldsTheSignedWord) {
  EXPECT_EQ(MouseDataHighWord(GetParam().value), GetParam().mouseData);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MouseDataHighWordOf,
    ::testing::Values(HighWord{0, 0}, HighWord{WHEEL_DELTA, 0x00780000u},
                      HighWord{-WHEEL_DELTA, 0xFF880000u}, HighWord{XBUTTON2, 0x00020000u},
                      // A wheel that reports many notches at once: clamped, sign kept.
                      HighWord{400 * WHEEL_DELTA, 0x7FFF0000u},
                      HighWord{-400 * WHEEL_DELTA, 0x80000000u}));

}  // namespace
