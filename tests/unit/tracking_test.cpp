// Wheel counting and the exit chord, replayed as sequences of hook notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tachometer/tachometer.h"

namespace {

constexpr int kNotAnAction = 3;  // HC_NOREMOVE: the hook must only look at HC_ACTION
// These are messages the hook should pass over without counting or tracking a button, written as
// raw values; OtherMessagesChangeNothing feeds them.
constexpr WPARAM kHorizontalWheel = 0x020E;
constexpr WPARAM kLeftDoubleClick = 0x0203;
constexpr WPARAM kMiddleDown = 0x0207;
constexpr WPARAM kExtraDown = 0x020B;

// One notification to replay: the message, a signed wheel delta that the test packs into the high
// word of mouseData, and the hook code, which is HC_ACTION unless a case gives another.
struct Step {
  WPARAM message;
  int wheelDelta = 0;  // in 1/WHEEL_DELTA of a notch, as the record carries it
  int code = HC_ACTION;
};

// What the test checks after a step: the running total of counts, and whether the exit event was
// signalled by that step alone.
struct Expect {
  std::int32_t counts;  // in 1/WHEEL_DELTA of a notch
  bool exitSignalled;
};

// The test asserts that steps and after have the same length before it replays anything.
struct TrackingCase {
  std::string name;
  std::vector<Step> steps;
  std::vector<Expect> after;  // one per step
};

std::vector<Step> Repeat(int times, Step step) { return std::vector<Step>(times, step); }

// Takes first by value and appends second to it, so neither argument is changed.
std::vector<Step> Join(std::vector<Step> first, const std::vector<Step>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// One notch at a time, from `from` notches to `to`.
std::vector<Expect> Counting(int from, int to) {
  std::vector<Expect> expects;
  // Counting(1, 24) yields 24 entries, 120 up to 2880, since each notch adds WHEEL_DELTA whichever
  // way the wheel turns.
  for (int value = from; value <= to; ++value) expects.push_back({value * WHEEL_DELTA, false});
  return expects;
}

// gtest prints a case through this, so a failure names the case instead of dumping its vectors.
void PrintTo(const TrackingCase& c, std::ostream* os) { *os << c.name; }

class Tracking : public ::testing::TestWithParam<TrackingCase> {
 protected:
  void SetUp() override {
    ResetSharedState();  // the button flags outlive each test
    // The event is manual-reset and unsignalled at first, so a signal stays set until
    // TakeExitSignal resets it.
    g_evExit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(g_evExit, nullptr);
  }
  void TearDown() override {
    CloseHandle(g_evExit);
    g_evExit = nullptr;
  }

  // Signalled since the last look; clears it so each step is seen on its own.
  static bool TakeExitSignal() {
    // A zero timeout only polls; the test never blocks on the event.
    const bool signalled = WaitForSingleObject(g_evExit, 0) == WAIT_OBJECT_0;
    ResetEvent(g_evExit);
    return signalled;
  }
};

TEST_P(Tracking, CountsWheelNotchesAndSignalsTheChord) {
  const TrackingCase& c = GetParam();
  ASSERT_EQ(c.steps.size(), c.after.size());
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    MSLLHOOKSTRUCT record{};
    // The delta goes into the high word: -120 becomes 0xFFFFFF88 as a DWORD, shifted to
    // 0xFF880000, whose high word reads back as -120.
    record.mouseData = static_cast<DWORD>(c.steps[i].wheelDelta) << 16;
    LowLevelMouseProc(c.steps[i].code, c.steps[i].message, reinterpret_cast<LPARAM>(&record));
    // Checked after every step, so a wrong intermediate total is reported at the step that caused
    // it.
    EXPECT_EQ(counts, c.after[i].counts) << "after step " << i;
    EXPECT_EQ(TakeExitSignal(), c.after[i].exitSignalled) << "after step " << i;
  }
}

// 120 is one notch; up and down differ only in sign, and both add to counts.
const Step kWheelUp{WM_MOUSEWHEEL, 120};
const Step kWheelDown{WM_MOUSEWHEEL, -120};
const Step kLeftDown{WM_LBUTTONDOWN};
const Step kLeftUp{WM_LBUTTONUP};
const Step kRightDown{WM_RBUTTONDOWN};
const Step kRightUp{WM_RBUTTONUP};
const Step kMove{WM_MOUSEMOVE};

// Among the cases, 360 then -600 totals 960, and 15, 45, -30, 30 totals 120, so magnitudes add; a
// left down under a code other than HC_ACTION is not remembered, so the later right down makes no
// chord.
INSTANTIATE_TEST_SUITE_P(
    Notifications, Tracking,
    ::testing::Values(
        TrackingCase{"TenUpAndFourteenDownMakeATurn",
                     Join(Repeat(10, kWheelUp), Repeat(14, kWheelDown)), Counting(1, 24)},
        TrackingCase{"SeveralNotchesInOneNotificationCountEach",
                     {{WM_MOUSEWHEEL, 360}, {WM_MOUSEWHEEL, -600}},
                     {{360, false}, {960, false}}},
        TrackingCase{
            "FractionsOfANotchAddUp",
            {{WM_MOUSEWHEEL, 15}, {WM_MOUSEWHEEL, 45}, {WM_MOUSEWHEEL, -30}, {WM_MOUSEWHEEL, 30}},
            {{15, false}, {60, false}, {90, false}, {120, false}}},
        TrackingCase{
            "LeftThenRightSignalsAtRightDown", {kLeftDown, kRightDown}, {{0, false}, {0, true}}},
        TrackingCase{
            "RightThenLeftSignalsAtLeftDown", {kRightDown, kLeftDown}, {{0, false}, {0, true}}},
        TrackingCase{"LeftReleasedBeforeRightDownIsNoChord",
                     {kLeftDown, kLeftUp, kRightDown, kRightUp},
                     {{0, false}, {0, false}, {0, false}, {0, false}}},
        TrackingCase{"RightReleasedBeforeLeftDownIsNoChord",
                     {kRightDown, kRightUp, kLeftDown},
                     {{0, false}, {0, false}, {0, false}}},
        TrackingCase{"ChordHeldSignalsOnEveryNotification",
                     {kLeftDown, kRightDown, kMove, kWheelUp, kMove, kRightUp, kMove},
                     {{0, false},
                      {0, true},
                      {0, true},
                      {WHEEL_DELTA, true},
                      {WHEEL_DELTA, true},
                      {WHEEL_DELTA, false},
                      {WHEEL_DELTA, false}}},
        TrackingCase{"OnlyHcActionIsLookedAt",
                     {{WM_MOUSEWHEEL, 120, kNotAnAction},
                      {WM_MOUSEWHEEL, 120, -1},
                      {WM_LBUTTONDOWN, 0, kNotAnAction},
                      kRightDown},
                     {{0, false}, {0, false}, {0, false}, {0, false}}},
        TrackingCase{"OtherMessagesChangeNothing",
                     {{kHorizontalWheel, 120},
                      {kLeftDoubleClick},
                      {kMiddleDown},
                      {kExtraDown},
                      kMove,
                      {WM_NULL}},
                     {{0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false}}}),
    [](const ::testing::TestParamInfo<TrackingCase>& param) { return param.param.name; });

// With --device on Windows the hook counts no wheel, yet still sees the chord; the chosen
// mouse's wheel comes through CountWheelNotification, as the Raw Input path calls it.
class TrackingWithoutTheHooksWheel : public Tracking {};

TEST_F(TrackingWithoutTheHooksWheel, HookSeesTheChordAndRawInputCountsTheWheel) {
  MSLLHOOKSTRUCT wheelRecord{};
  wheelRecord.mouseData = static_cast<DWORD>(WHEEL_DELTA) << 16;
  const auto lParam = reinterpret_cast<LPARAM>(&wheelRecord);
  // LowLevelChordProc watches buttons only, so a wheel record passed to it must leave counts at 0.
  LowLevelChordProc(HC_ACTION, WM_MOUSEWHEEL, lParam);
  EXPECT_EQ(counts, 0) << "the hook counted a wheel it must leave to Raw Input";

  // The same record given straight to CountWheelNotification adds one notch, 120.
  CountWheelNotification(wheelRecord);
  EXPECT_EQ(counts, WHEEL_DELTA);

  MSLLHOOKSTRUCT buttonRecord{};
  // Button records carry no wheel data, so one zeroed record serves both presses.
  LowLevelChordProc(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&buttonRecord));
  LowLevelChordProc(HC_ACTION, WM_RBUTTONDOWN, reinterpret_cast<LPARAM>(&buttonRecord));
  EXPECT_TRUE(TakeExitSignal()) << "the chord must end the program from any mouse";
}

}  // namespace
