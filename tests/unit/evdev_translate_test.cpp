// Kernel input events of a mouse, frame by frame, and the notifications they give.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/evdev/evdev_translate.h"
#include "tachometer/tachometer.h"

namespace {

input_event Event(unsigned type, unsigned code, int value, long seconds = 0, long micros = 0) {
  input_event event{};
  event.input_event_sec = seconds;
  event.input_event_usec = micros;
  event.type = static_cast<__u16>(type);
  event.code = static_cast<__u16>(code);
  event.value = value;
  return event;
}

const input_event kReport = Event(EV_SYN, SYN_REPORT, 0);
const input_event kDropped = Event(EV_SYN, SYN_DROPPED, 0);

input_event Rel(unsigned code, int value) { return Event(EV_REL, code, value); }
input_event Key(unsigned code, int value) { return Event(EV_KEY, code, value); }

struct Expected {
  UINT message;
  DWORD mouseData;
};

bool operator==(const Expected& a, const Expected& b) {
  return a.message == b.message && a.mouseData == b.mouseData;
}

void PrintTo(const Expected& e, std::ostream* os) {
  *os << std::hex << "{0x" << e.message << ", 0x" << e.mouseData << "}";
}

DWORD High(int word) { return static_cast<DWORD>(static_cast<WORD>(word)) << 16; }

const Expected kMove{WM_MOUSEMOVE, 0};
const Expected kWheelUp{WM_MOUSEWHEEL, High(WHEEL_DELTA)};
const Expected kWheelDown{WM_MOUSEWHEEL, High(-WHEEL_DELTA)};
const Expected kLeftDown{WM_LBUTTONDOWN, 0};
const Expected kLeftUp{WM_LBUTTONUP, 0};
const Expected kRightDown{WM_RBUTTONDOWN, 0};
const Expected kRightUp{WM_RBUTTONUP, 0};

// Frames of several full-scale movements each way, far beyond what 32 bits hold.
std::vector<input_event> LargeMotion(int frames) {
  std::vector<input_event> events;
  for (int i = 0; i < frames; ++i) {
    for (int j = 0; j < 3; ++j)
      events.insert(events.end(), {Rel(REL_X, INT32_MAX), Rel(REL_Y, INT32_MIN)});
    events.push_back(kReport);
  }
  return events;
}

struct Case {
  std::string name;
  std::vector<input_event> events;
  std::vector<Expected> notifications;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// `highResolutionAxis`: the device announces REL_WHEEL_HI_RES, as most mice since Linux 5.0.
std::vector<Expected> Translate(const std::vector<input_event>& events,
                                bool highResolutionAxis = false) {
  EvdevFrame frame;
  frame.highResolutionWheel = highResolutionAxis;
  std::vector<MouseNotification> out;
  for (const input_event& event : events) TranslateEvent(frame, event, out);
  std::vector<Expected> seen;
  for (const MouseNotification& n : out) {
    EXPECT_EQ(n.code, HC_ACTION);
    seen.push_back({static_cast<UINT>(n.message), n.info.mouseData});
  }
  return seen;
}

class Translation : public ::testing::TestWithParam<Case> {};

TEST_P(Translation, GivesTheNotificationsWindowsWould) {
  EXPECT_EQ(Translate(GetParam().events), GetParam().notifications);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Translation,
    ::testing::Values(
        Case{"WheelAway", {Rel(REL_WHEEL, 1), kReport}, {kWheelUp}},
        Case{"WheelTowards", {Rel(REL_WHEEL, -1), kReport}, {kWheelDown}},
        Case{"WheelValueOfTwoIsOneNotification",
             {Rel(REL_WHEEL, 2), kReport},
             {{WM_MOUSEWHEEL, High(2 * WHEEL_DELTA)}}},
        Case{"HugeWheelValueKeepsItsSign",
             {Rel(REL_WHEEL, -100000), kReport},
             {{WM_MOUSEWHEEL, High(-32768)}}},
        Case{"WheelValuesAtTheLimitsKeepTheirSign",
             {Rel(REL_WHEEL, INT32_MAX), kReport, Rel(REL_WHEEL, INT32_MIN), kReport,
              Rel(REL_HWHEEL, INT32_MIN), Rel(REL_HWHEEL, INT32_MAX), kReport},
             {{WM_MOUSEWHEEL, High(32767)},
              {WM_MOUSEWHEEL, High(-32768)},
              {WM_MOUSEHWHEEL, High(-32768)},
              {WM_MOUSEHWHEEL, High(32767)}}},
        Case{"LongRunOfLargeMotion", LargeMotion(8), std::vector<Expected>(8, kMove)},
        Case{"EachWheelEventOfAFrameCounts",
             {Rel(REL_WHEEL, 1), Rel(REL_WHEEL, 1), kReport},
             {kWheelUp, kWheelUp}},
        // No fractions come from a mouse that does not announce them: only its detents count.
        Case{"WithoutTheAxisHighResolutionWheelsAreIgnored",
             {Rel(REL_WHEEL_HI_RES, 120), Rel(REL_WHEEL, 1), Rel(REL_HWHEEL_HI_RES, 60), kReport,
              Rel(REL_WHEEL_HI_RES, 60), kReport},
             {kWheelUp}},
        Case{"HorizontalWheel",
             {Rel(REL_HWHEEL, 1), kReport, Rel(REL_HWHEEL, -1), kReport},
             {{WM_MOUSEHWHEEL, High(WHEEL_DELTA)}, {WM_MOUSEHWHEEL, High(-WHEEL_DELTA)}}},
        Case{"MotionOfAFrameIsOneMove",
             {Rel(REL_X, 3), Rel(REL_Y, -2), Rel(REL_X, 1), kReport, Rel(REL_Y, 1), kReport},
             {kMove, kMove}},
        Case{"MotionEndsWithItsFrame",
             {Rel(REL_X, 1), kReport, Rel(REL_WHEEL, 1), kReport},
             {kMove, kWheelUp}},
        Case{"MoveComesFirstThenTheRestInOrder",
             {Key(BTN_LEFT, 1), Rel(REL_WHEEL, -1), Rel(REL_X, 5), kReport},
             {kMove, kLeftDown, kWheelDown}},
        Case{"NothingBeforeTheFrameEnds", {Rel(REL_WHEEL, 1), Key(BTN_LEFT, 1), Rel(REL_X, 1)}, {}},
        Case{"EveryButtonDownAndUp",
             {Key(BTN_LEFT, 1), Key(BTN_RIGHT, 1), Key(BTN_MIDDLE, 1), Key(BTN_SIDE, 1),
              Key(BTN_EXTRA, 1), kReport, Key(BTN_LEFT, 0), Key(BTN_RIGHT, 0), Key(BTN_MIDDLE, 0),
              Key(BTN_SIDE, 0), Key(BTN_EXTRA, 0), kReport},
             {kLeftDown,
              kRightDown,
              {WM_MBUTTONDOWN, 0},
              {WM_XBUTTONDOWN, High(XBUTTON1)},
              {WM_XBUTTONDOWN, High(XBUTTON2)},
              kLeftUp,
              kRightUp,
              {WM_MBUTTONUP, 0},
              {WM_XBUTTONUP, High(XBUTTON1)},
              {WM_XBUTTONUP, High(XBUTTON2)}}},
        Case{"AutorepeatIsIgnored",
             {Key(BTN_LEFT, 1), kReport, Key(BTN_LEFT, 2), kReport, Key(BTN_LEFT, 0), kReport},
             {kLeftDown, kLeftUp}},
        Case{"OtherButtonsAndEventsAreIgnored",
             {Key(BTN_FORWARD, 1), Key(BTN_TOUCH, 1), Event(EV_MSC, MSC_SCAN, 0x90001),
              Event(EV_ABS, ABS_X, 10), Rel(REL_DIAL, 1), kReport},
             {}},
        // A mouse's node may carry consumer keys; only its buttons are passed on.
        Case{"KeysOfAMouseAreDropped",
             {Key(KEY_ESC, 1), Key(KEY_ENTER, 1), Key(KEY_KPPLUS, 1), Key(KEY_VOLUMEUP, 1), kReport,
              Key(KEY_ENTER, 0), kReport},
             {}},
        Case{"TheChord",
             {Key(BTN_LEFT, 1), kReport, Key(BTN_RIGHT, 1), kReport},
             {kLeftDown, kRightDown}},
        Case{"ReleaseLostInADropComesFromTheSync",
             // libevdev: the left press, a broken frame, the drop, then the sync's frame.
             {Key(BTN_LEFT, 1), kReport, Rel(REL_WHEEL, 1), Rel(REL_X, 4), kDropped,
              Key(BTN_LEFT, 0), kReport, Rel(REL_WHEEL, 1), kReport},
             {kLeftDown, kLeftUp, kWheelUp}},
        Case{"ButtonOfTheBrokenFrameIsKept",
             // libevdev's state already holds the press, so its sync will not repeat it.
             {Key(BTN_RIGHT, 1), Rel(REL_WHEEL, 1), kDropped, kReport, Key(BTN_RIGHT, 0), kReport},
             {kRightDown, kRightUp}}),
    [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

// A mouse that announces REL_WHEEL_HI_RES: its wheel in 1/120 notch, each travel once.
class HighResolutionTranslation : public ::testing::TestWithParam<Case> {};

TEST_P(HighResolutionTranslation, CountsTheFractionsOnceAsWindowsWould) {
  EXPECT_EQ(Translate(GetParam().events, true), GetParam().notifications);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, HighResolutionTranslation,
    ::testing::Values(
        // The kernel's order: the fractions, then the detent they completed.
        Case{"FractionsThenTheirDetent",
             {Rel(REL_WHEEL_HI_RES, 120), Rel(REL_WHEEL, 1), Rel(REL_HWHEEL_HI_RES, 60), kReport,
              Rel(REL_WHEEL_HI_RES, 60), kReport},
             {kWheelUp, {WM_MOUSEWHEEL, High(60)}}},
        Case{"DetentThenItsFractions",
             {Rel(REL_WHEEL, -1), Rel(REL_WHEEL_HI_RES, -120), kReport},
             {kWheelDown}},
        // Only the detents are taken back, not a button between them.
        Case{"DetentsAroundAButtonThenTheirFractions",
             {Rel(REL_WHEEL, 1), Key(BTN_LEFT, 1), Rel(REL_WHEEL, 1), Rel(REL_WHEEL_HI_RES, 240),
              kReport},
             {kLeftDown, {WM_MOUSEWHEEL, High(240)}}},
        Case{"FractionsOfAMultiplierOfEightEachWay",
             {Rel(REL_WHEEL_HI_RES, 15), kReport, Rel(REL_WHEEL_HI_RES, -15), kReport},
             {{WM_MOUSEWHEEL, High(15)}, {WM_MOUSEWHEEL, High(-15)}}},
        Case{"HugeFractionsKeepTheirSign",
             {Rel(REL_WHEEL_HI_RES, INT32_MIN), kReport},
             {{WM_MOUSEWHEEL, High(-32768)}}},
        Case{"HorizontalWheelAsWithoutTheAxis",
             {Rel(REL_HWHEEL_HI_RES, 120), Rel(REL_HWHEEL, 1), kReport},
             {{WM_MOUSEHWHEEL, High(WHEEL_DELTA)}}},
        // The axis announced but not sent: the detents count from the first such frame on,
        // that frame's too, and fractions that come later are not counted as well.
        Case{"AnnouncedButNotSent",
             {Rel(REL_WHEEL, 1), kReport, Rel(REL_WHEEL_HI_RES, 120), Rel(REL_WHEEL, 1), kReport,
              Rel(REL_WHEEL_HI_RES, 60), kReport},
             {kWheelUp, kWheelUp}},
        Case{"SentThenNoLonger",
             {Rel(REL_WHEEL_HI_RES, 60), kReport, Rel(REL_WHEEL, -2), kReport},
             {{WM_MOUSEWHEEL, High(60)}, {WM_MOUSEWHEEL, High(-2 * WHEEL_DELTA)}}},
        // A frame broken by a drop shows nothing of the axis.
        Case{"DetentOfABrokenFrameIsNoSign",
             {Rel(REL_WHEEL, 1), kDropped, kReport, Rel(REL_WHEEL_HI_RES, 30), kReport},
             {{WM_MOUSEWHEEL, High(30)}}}),
    [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

// ---- A high-resolution wheel's turns, from the kernel's events to the hook.

// How the reports of a wheel come: the fractions and the detents the kernel makes of them,
// in its order or the other, or the detents alone from a mouse that announced the fractions.
enum class Axes { kFractionsThenDetents, kDetentsThenFractions, kDetentsAlone };

// `reports` reports `intervalMs` apart, the first at `intervalMs`, their fractions taken in
// turn from `pattern` (detents alone: whole notches), and the turn the hook last saw end.
struct WheelStream {
  std::string name;
  std::vector<int> pattern;
  int reports;
  DWORD intervalMs;
  TurnTimes latest;
  std::int32_t travel;  // every report's size, whichever way, in 1/120 notch
  Axes axes = Axes::kFractionsThenDetents;
};

void PrintTo(const WheelStream& w, std::ostream* os) { *os << w.name; }

// As the kernel makes REL_WHEEL of a high-resolution wheel: a detent each time the fractions
// sent add up to another 120 either way.
std::vector<input_event> KernelEvents(const WheelStream& w) {
  std::vector<input_event> events;
  int unsent = 0;
  for (int report = 1; report <= w.reports; ++report) {
    const int value = w.pattern[static_cast<std::size_t>(report - 1) % w.pattern.size()];
    const long us = static_cast<long>(w.intervalMs) * report * 1000;
    const auto at = [&](unsigned code, int v) {
      return Event(EV_REL, code, v, us / 1000000, us % 1000000);
    };
    unsent += value;
    const int detents = unsent / 120;
    unsent -= detents * 120;
    if (w.axes == Axes::kDetentsAlone) {
      events.push_back(at(REL_WHEEL, value));
    } else {
      const input_event fractions = at(REL_WHEEL_HI_RES, value);
      if (w.axes == Axes::kFractionsThenDetents) events.push_back(fractions);
      if (detents != 0) events.push_back(at(REL_WHEEL, detents));
      if (w.axes == Axes::kDetentsThenFractions) events.push_back(fractions);
    }
    events.push_back(Event(EV_SYN, SYN_REPORT, 0, us / 1000000, us % 1000000));
  }
  return events;
}

class HighResolutionTurns : public ::testing::TestWithParam<WheelStream> {
 protected:
  void SetUp() override { ResetSharedState(); }
};

// The hook as the stand-in platform calls it, with each notification as the source queues it.
TEST_P(HighResolutionTurns, EndAtTheReportThatCompletesTheTurn) {
  const WheelStream& w = GetParam();
  EvdevFrame frame;
  frame.highResolutionWheel = true;
  std::vector<MouseNotification> out;
  for (const input_event& event : KernelEvents(w)) TranslateEvent(frame, event, out);
  for (MouseNotification& n : out)
    LowLevelMouseProc(n.code, n.message, reinterpret_cast<LPARAM>(&n.info));
  EXPECT_EQ(shared.lastTurn.began, w.latest.began);
  EXPECT_EQ(shared.lastTurn.ended, w.latest.ended);
  EXPECT_EQ(counts, w.travel);
}

// A turn of the default wheel is 24 notches, 2880 fractions.
INSTANTIATE_TEST_SUITE_P(
    Wheels, HighResolutionTurns,
    ::testing::Values(
        // A multiplier of 8: 192 reports a turn.
        WheelStream{"FractionsOf15", {15}, 384, 1, {192, 384}, 5760},
        WheelStream{"FractionsOf15Towards", {-15}, 384, 1, {192, 384}, 5760},
        WheelStream{"FractionsOf30", {30}, 192, 2, {192, 384}, 5760},
        // 181 every six reports: 2880 is passed at report 96 (2896), 5760 at 191 (5774);
        // the 16 past the first turn count towards the second.
        WheelStream{"FreeSpinningUnevenFractions", {7, 23, 41, 2, 90, 18}, 191, 1, {96, 191}, 5774},
        // No detent ever comes of it, yet the wheel turns.
        WheelStream{"BackAndForth", {15, -15}, 384, 1, {192, 384}, 5760},
        WheelStream{"DetentsBeforeTheirFractions",
                    {120},
                    48,
                    10,
                    {240, 480},
                    5760,
                    Axes::kDetentsThenFractions},
        WheelStream{
            "AnnouncedButOnlyDetentsSent", {1}, 48, 10, {240, 480}, 5760, Axes::kDetentsAlone}),
    [](const ::testing::TestParamInfo<WheelStream>& param) { return param.param.name; });

TEST(TranslationRecord, CarriesTheEventTimeAndTheDevicesSummedMotion) {
  EvdevFrame frame;
  std::vector<MouseNotification> out;
  // 49 days and a bit: the milliseconds wrap at 32 bits, as GetTickCount's do.
  const long seconds = 4294967 + 5;
  for (const input_event& event :
       {Event(EV_REL, REL_X, 3, 7, 250999), Event(EV_REL, REL_Y, -4, 7, 250999),
        Event(EV_SYN, SYN_REPORT, 0, 7, 250999), Event(EV_REL, REL_X, 2, seconds, 1000),
        Event(EV_KEY, BTN_LEFT, 1, seconds, 1000), Event(EV_SYN, SYN_REPORT, 0, seconds, 1000)})
    TranslateEvent(frame, event, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].info.time, 7250u);
  EXPECT_EQ(out[0].timeUs, 7250999u) << "the stamp's microseconds, for averaged turns";
  EXPECT_EQ(out[0].info.pt.x, 3);
  EXPECT_EQ(out[0].info.pt.y, -4);
  const DWORD wrapped = static_cast<DWORD>(std::uint64_t{seconds} * 1000 + 1);
  EXPECT_EQ(out[1].info.time, wrapped);
  EXPECT_EQ(out[1].timeUs, std::uint64_t{seconds} * 1000000 + 1000) << "on 64 bits: no wrap";
  EXPECT_EQ(out[2].info.time, wrapped);
  EXPECT_EQ(out[2].info.pt.x, 5);
  EXPECT_EQ(out[2].info.pt.y, -4);
  EXPECT_EQ(out[2].info.flags, 0u);
  EXPECT_EQ(out[2].info.dwExtraInfo, 0u);
}

TEST(TranslationRecord, SummedMotionStopsAtTheLimitsOfItsFields) {
  EvdevFrame frame;
  std::vector<MouseNotification> out;
  for (const input_event& event : LargeMotion(3)) TranslateEvent(frame, event, out);
  ASSERT_EQ(out.size(), 3u);
  for (const MouseNotification& n : out) {
    EXPECT_EQ(n.info.pt.x, INT32_MAX);
    EXPECT_EQ(n.info.pt.y, INT32_MIN);
  }
  // Motion back is followed from the limit at once.
  for (const input_event& event : {Rel(REL_X, -5), Rel(REL_Y, 7), kReport})
    TranslateEvent(frame, event, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3].info.pt.x, INT32_MAX - 5);
  EXPECT_EQ(out[3].info.pt.y, INT32_MIN + 7);
}

}  // namespace
