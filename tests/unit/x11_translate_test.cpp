// What each raw pointer event of an X server becomes for the low-level mouse hooks.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/linux/x11/x11_translate.h"

namespace {

using Kind = RawEventKind;

// One raw event and what must come of it; its name also names the generated test.
struct Case {
  std::string name;
  Kind kind;
  int button;
  std::optional<UINT> message;  // nothing: no notification at all
  // The expected mouseData, compared only when a message is expected.
  DWORD mouseData;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RawEventTranslation : public ::testing::TestWithParam<Case> {};

TEST_P(RawEventTranslation, GivesWhatWindowsWouldDeliver) {
  const Case& c = GetParam();
  // Every case gets the same server time of 123456 ms, so the time checks below hold for all of
  // them.
  const std::vector<MouseNotification> notifications =
      TranslateRawEvent({c.kind, c.button, 123456});
  if (!c.message) {
    EXPECT_TRUE(notifications.empty());
    return;
  }
  // An event that gives anything gives exactly one notification.
  ASSERT_EQ(notifications.size(), 1u);
  const MouseNotification& n = notifications[0];
  EXPECT_EQ(n.code, HC_ACTION);
  EXPECT_EQ(n.message, *c.message);
  EXPECT_EQ(n.info.mouseData, c.mouseData);
  EXPECT_EQ(n.info.time, 123456u);
  // 123456 ms scaled by 1000 gives 123456000.
  EXPECT_EQ(n.timeUs, 123456000u) << "nothing finer than the server's millisecond";
  // No flag bits are set for any event, motion included.
  EXPECT_EQ(n.info.flags, 0u);
}

// 0x0078 is 120; 0xFF88 is 65536 minus 120, that is -120 read as a signed 16-bit word.
constexpr DWORD kWheelForward = 0x00780000;   // +WHEEL_DELTA in the high word
constexpr DWORD kWheelBackward = 0xFF880000;  // -WHEEL_DELTA in the high word

// X buttons 1 to 3 are left, middle and right; 4 and 5 are the vertical wheel, and 6 and 7 the
// horizontal one, with 6 counting backward. A wheel notch is a press alone, so its release gives
// nothing. Buttons 8 and 9 put XBUTTON1 and XBUTTON2 in mouseData's high word on both press and
// release. Buttons 0 and 10 give nothing, and motion ignores the button field.
INSTANTIATE_TEST_SUITE_P(
    Buttons, RawEventTranslation,
    ::testing::Values(
        Case{"LeftPress", Kind::kButtonPress, 1, WM_LBUTTONDOWN, 0},
        Case{"LeftRelease", Kind::kButtonRelease, 1, WM_LBUTTONUP, 0},
        Case{"MiddlePress", Kind::kButtonPress, 2, WM_MBUTTONDOWN, 0},
        Case{"MiddleRelease", Kind::kButtonRelease, 2, WM_MBUTTONUP, 0},
        Case{"RightPress", Kind::kButtonPress, 3, WM_RBUTTONDOWN, 0},
        Case{"RightRelease", Kind::kButtonRelease, 3, WM_RBUTTONUP, 0},
        Case{"WheelUpIsOneNotchForward", Kind::kButtonPress, 4, WM_MOUSEWHEEL, kWheelForward},
        Case{"WheelDownIsOneNotchBackward", Kind::kButtonPress, 5, WM_MOUSEWHEEL, kWheelBackward},
        Case{"WheelUpReleaseIsNothing", Kind::kButtonRelease, 4, std::nullopt, 0},
        Case{"WheelDownReleaseIsNothing", Kind::kButtonRelease, 5, std::nullopt, 0},
        Case{"WheelLeftIsHorizontalBackward", Kind::kButtonPress, 6, WM_MOUSEHWHEEL,
             kWheelBackward},
        Case{"WheelRightIsHorizontalForward", Kind::kButtonPress, 7, WM_MOUSEHWHEEL, kWheelForward},
        Case{"WheelLeftReleaseIsNothing", Kind::kButtonRelease, 6, std::nullopt, 0},
        Case{"WheelRightReleaseIsNothing", Kind::kButtonRelease, 7, std::nullopt, 0},
        Case{"BackPress", Kind::kButtonPress, 8, WM_XBUTTONDOWN, 0x00010000},
        Case{"BackRelease", Kind::kButtonRelease, 8, WM_XBUTTONUP, 0x00010000},
        Case{"ForwardPress", Kind::kButtonPress, 9, WM_XBUTTONDOWN, 0x00020000},
        Case{"ForwardRelease", Kind::kButtonRelease, 9, WM_XBUTTONUP, 0x00020000},
        Case{"ButtonTenHasNoMessage", Kind::kButtonPress, 10, std::nullopt, 0},
        Case{"ButtonZeroHasNoMessage", Kind::kButtonRelease, 0, std::nullopt, 0},
        Case{"MotionIsAMove", Kind::kMotion, 0, WM_MOUSEMOVE, 0},
        Case{"MotionIgnoresTheButtonField", Kind::kMotion, 4, WM_MOUSEMOVE, 0}),
    [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

}  // namespace
