// The small conversions every input source shares: a Windows time-out for poll(), a signed
// value packed into mouseData's high word, and the moment that dates a notification in the log.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "platform/posix/posix_source.h"
#include "tachometer/turn_log.h"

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

// A turn whose last notification was read at kRead on the program's clock, and shown
// kShownAfter ms later: its line of the log is dated by the source's stamp only where that
// stamp is on the program's clock.
constexpr DWORD kRead = 1000000;
constexpr DWORD kShownAfter = 3;
constexpr std::int64_t kWallNow = 1797327727123;  // 2026-12-15T09:42:07.123Z, when shown

struct Dating {
  std::string name;
  DWORD stamp;
  bool stampedOnTurnClock;
  std::int64_t before;  // how long before kWallNow the line says the turn ended
};

void PrintTo(const Dating& d, std::ostream* os) { *os << d.name; }

class LogDating : public ::testing::TestWithParam<Dating> {};

TEST_P(LogDating, TrustsOnlyTheProgramsOwnClock) {
  const Dating& d = GetParam();
  const DWORD ended = TurnClockTime(d.stamp, d.stampedOnTurnClock, kRead);
  EXPECT_EQ(TurnEndedWallTime(ended, kRead + kShownAfter, kWallNow), kWallNow - d.before);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, LogDating,
    ::testing::Values(
        // An X server's clock is its own: a remote one, or one in another time namespace.
        Dating{"XServerClockAhead", kRead + 24 * 60000, false, kShownAfter},
        Dating{"XServerClockBehind", kRead - 24 * 60000, false, kShownAfter},
        // The kernel stamped the event on the monotonic clock 40 ms before it was read.
        Dating{"EventDeviceOnTheMonotonicClock", kRead - 40, true, 40 + kShownAfter},
        // A device that refused the monotonic clock, its own set back an hour.
        Dating{"EventDeviceThatRefusedTheClock", kRead - 3600000, false, kShownAfter},
        // A stamp just ahead of the clock it is read on is now, not 49 days ago.
        Dating{"StampJustAheadOfTheClock", kRead + kShownAfter + 2, true, 0}),
    [](const ::testing::TestParamInfo<Dating>& param) { return param.param.name; });

}  // namespace
