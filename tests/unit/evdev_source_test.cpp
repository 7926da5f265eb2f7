// The event-device source on fake devices, found through udev, read through libevdev, the
// stand-in platform's hook and pump, and the program's own hook procedure.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libudev.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <ctime>
#include <tuple>
#include <vector>

#include "platform/linux/linux_source.h"
#include "tachometer/tachometer.h"
#include "tests/support/evdev_session.h"
#include "tests/support/program_output.h"
#include "tests/support/real_devices.h"
#include "tests/support/udev_rule_folders.h"

namespace {
int grab_requests = 0;  // EVIOCGRAB asking for a grab, however it was made
bool overflow_next_receive = false;
}  // namespace

// Every ioctl of this process passes here, libevdev's too, so a grab can't go unseen.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (request == EVIOCGRAB && argument != nullptr) ++grab_requests;
  using Ioctl = int (*)(int, unsigned long, ...);
  static const auto next = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
  return next(fd, request, argument);
}

// As the kernel when the monitor's socket buffer overflows: what was queued is lost and
// the next receive fails with ENOBUFS.
extern "C" udev_device* udev_monitor_receive_device(udev_monitor* monitor) {
  using Receive = udev_device* (*)(udev_monitor*);
  static const auto next =
      reinterpret_cast<Receive>(dlsym(RTLD_NEXT, "udev_monitor_receive_device"));
  if (!overflow_next_receive) return next(monitor);
  overflow_next_receive = false;
  while (udev_device* lost = next(monitor)) udev_device_unref(lost);
  errno = ENOBUFS;
  return nullptr;
}

namespace {

// Long enough for any machine; a test that gets here has failed anyway.
constexpr DWORD kPatience = 5000;
constexpr DWORD kInput = WAIT_OBJECT_0 + 1;

// The platform's source in this test: whichever the fixture has made.
class ForwardingSource final : public InputSource {
 public:
  MouseSource* target = nullptr;
  bool Start(DWORD* error) override { return target->Start(error); }
  void Stop() override { target->Stop(); }
  void Drain() override { target->Drain(); }
  WaitOutcome Wait(DWORD milliseconds, DWORD* error) override {
    return target->Wait(milliseconds, error);
  }
};
ForwardingSource forwarding;

std::vector<MouseNotification> recorded;
HHOOK recorder = nullptr;

// Sits in front of the program's hook and keeps what passes.
LRESULT CALLBACK Record(int code, WPARAM wParam, LPARAM lParam) {
  MouseNotification notification;
  notification.code = code;
  notification.message = wParam;
  notification.info = *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
  recorded.push_back(notification);
  return CallNextHookEx(recorder, code, wParam, lParam);
}

std::vector<WPARAM> RecordedMessages() {
  std::vector<WPARAM> messages;
  for (const MouseNotification& n : recorded) messages.push_back(n.message);
  return messages;
}

class FakeMice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    session_ = EvdevSession::Open(&why);
    if (!session_) GTEST_SKIP() << why;
    source_ = CreateEvdevSource();
    grab_requests = 0;
    forwarding.target = source_.get();
    ResetSharedState();
    recorded.clear();
    g_evExit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }

  void TearDown() override {
    if (recorder) UnhookWindowsHookEx(recorder);
    if (g_Hook) UnhookWindowsHookEx(g_Hook);
    recorder = g_Hook = nullptr;
    if (g_evExit) CloseHandle(g_evExit);
    g_evExit = nullptr;
    forwarding.target = nullptr;
    source_.reset();  // every fake node closed before the fake goes
    if (session_) {
      EXPECT_EQ(fake().StillOpen(), std::vector<std::string>{})
          << "files the stopped source still holds open on these nodes: descriptors leaked";
    }
    session_.reset();
  }

  // Installs the program's hook and a recorder in front of it.
  bool Hook() {
    g_Hook = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, GetModuleHandleA(nullptr), 0);
    if (!g_Hook) ADD_FAILURE() << source_->FailureReason();
    if (!g_Hook) return false;
    recorder = SetWindowsHookExA(WH_MOUSE_LL, Record, GetModuleHandleA(nullptr), 0);
    return recorder != nullptr;
  }

  static DWORD WaitForInput(DWORD milliseconds = kPatience) {
    return MsgWaitForMultipleObjects(1, &g_evExit, FALSE, milliseconds, QS_ALLINPUT);
  }

  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }

  // The source's own wait wakes for a udev announcement or a device that went, then the
  // pump deals with it. (The platform's wait would deal with it first and sleep on.)
  void AwaitChange() {
    DWORD error = ERROR_SUCCESS;
    EXPECT_EQ(source_->Wait(kPatience, &error), WaitOutcome::kInput);
    Pump();
  }

  static bool ExitSignalled() { return WaitForSingleObject(g_evExit, 0) == WAIT_OBJECT_0; }

  FakeEvdev& fake() { return session_->fake(); }

  std::unique_ptr<EvdevSession> session_;
  std::unique_ptr<MouseSource> source_;
};

TEST_F(FakeMice, ATurnIsCountedAndTheMouseIsLeftToEveryoneElse) {
  session_->Plug("event3", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  EXPECT_EQ(source_->Description(), "event devices in /dev/input: event3 \"Fake event device\"");

  const DWORD fedFrom = GetTickCount();
  fake().Feed("event3", WheelFrames(24));
  const DWORD fedTo = GetTickCount();
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  EXPECT_EQ(counts, 24 * WHEEL_DELTA);
  ASSERT_EQ(recorded.size(), 24u);
  EXPECT_EQ(recorded[0].message, WM_MOUSEWHEEL);
  EXPECT_EQ(recorded[0].info.mouseData, DWORD{WHEEL_DELTA} << 16);
  // The event's own time, as the fake stamped it on the clock the source asked for: while
  // it was fed, on GetTickCount's clock (unsigned differences, so a wrap changes nothing).
  EXPECT_LE(static_cast<DWORD>(recorded[0].info.time - fedFrom),
            static_cast<DWORD>(fedTo - fedFrom));

  const FakeNodeCounts node = fake().CountsOf("event3");
  EXPECT_EQ(node.opens, 1);
  EXPECT_EQ(node.nonBlockingOpens, 1);
  EXPECT_EQ(node.writableOpens, 0);
  EXPECT_EQ(grab_requests, 0);
  EXPECT_EQ(node.clockId, CLOCK_MONOTONIC);  // times on GetTickCount's clock
}

// Ctrl-C with --summary (CatchInterrupts) that came after the platform's wait last looked,
// just before the source's own poll began, wakes it at once rather than at its time-out.
TEST_F(FakeMice, AnInterruptJustBeforeThePollWakesIt) {
  session_->Plug("event3", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  ASSERT_NE(CatchInterrupts(STD_OUTPUT_HANDLE), nullptr);
  raise(SIGINT);
  DWORD error = ERROR_SUCCESS;
  EXPECT_EQ(source_->Wait(kPatience, &error), WaitOutcome::kInput);
}

TEST_F(FakeMice, KeyboardsAreNeverRead) {
  session_->Plug("event2", FakeKind::kKeyboard);
  // A keyboard that sysfs calls a mouse is opened, found out by its answers and closed.
  session_->Plug("event4", FakeKind::kKeyboard, DescriptionOf(FakeKind::kMouse));
  session_->Plug("event3", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  session_->Plug("event5", FakeKind::kKeyboard);
  AwaitChange();
  for (const char* keyboard : {"event2", "event4", "event5"})
    fake().Feed(keyboard, Frame({InputEvent(EV_KEY, KEY_A, 1)}));
  fake().Feed("event3", WheelFrames(1));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();

  EXPECT_EQ(fake().CountsOf("event2").opens, 0);
  EXPECT_EQ(fake().CountsOf("event5").opens, 0);
  EXPECT_TRUE(Eventually([&] { return fake().CountsOf("event4").openNow == 0; }));
  EXPECT_EQ(fake().CountsOf("event4").reads, 0);
  EXPECT_EQ(fake().CountsOf("event3").openNow, 1);
  EXPECT_EQ(RecordedMessages(), std::vector<WPARAM>{WM_MOUSEWHEEL});
}

TEST_F(FakeMice, MousePluggedInWhileRunningIsPickedUp) {
  session_->Plug("event3", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  session_->Plug("event7", FakeKind::kMouse);
  AwaitChange();
  ASSERT_EQ(fake().CountsOf("event7").openNow, 1);
  fake().Feed("event7", WheelFrames(2));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  EXPECT_EQ(counts, 2 * WHEEL_DELTA);
}

TEST_F(FakeMice, MouseIsPickedUpWhenItsNodeBecomesReadable) {
  session_->Plug("event3", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  fake().RefuseOpens("event7", EACCES);
  session_->Plug("event7", FakeKind::kMouse);
  AwaitChange();
  ASSERT_EQ(fake().CountsOf("event7").openNow, 0);

  fake().RefuseOpens("event7", 0);
  session_->Touch("event7");  // as udev granting access a little later
  AwaitChange();
  ASSERT_EQ(fake().CountsOf("event7").openNow, 1);
  fake().Feed("event7", WheelFrames(1));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  EXPECT_EQ(counts, 1 * WHEEL_DELTA);
}

TEST_F(FakeMice, MouseUnpluggedIsDroppedAndNothingCountedIsLost) {
  session_->Plug("event3", FakeKind::kMouse);
  session_->Plug("event7", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  fake().Feed("event3", WheelFrames(20));
  fake().Feed("event7", WheelFrames(3));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  ASSERT_EQ(counts, 23 * WHEEL_DELTA);

  session_->Unplug("event7");
  AwaitChange();
  EXPECT_TRUE(Eventually([&] { return fake().CountsOf("event7").openNow == 0; }));
  EXPECT_EQ(counts, 23 * WHEEL_DELTA);
  fake().Feed("event3", WheelFrames(1));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  EXPECT_EQ(counts, 24 * WHEEL_DELTA);
  // The departed mouse no longer wakes the wait.
  EXPECT_EQ(WaitForInput(50), WAIT_TIMEOUT);
}

TEST_F(FakeMice, WithTheLastMouseGoneTheWaitIsForTheNext) {
  session_->Plug("event3", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  session_->Unplug("event3");
  AwaitChange();
  ASSERT_TRUE(Eventually([&] { return fake().CountsOf("event3").openNow == 0; }));
  EXPECT_EQ(WaitForInput(50), WAIT_TIMEOUT);

  session_->Plug("event9", FakeKind::kMouse);
  AwaitChange();
  fake().Feed("event9", WheelFrames(1));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  EXPECT_EQ(counts, 1 * WHEEL_DELTA);
}

TEST_F(FakeMice, ReleaseLostInADropStillReachesTheHook) {
  session_->Plug("event3", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  fake().Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 1)}));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();

  // The release is read too late: the kernel drops it. The frames after the drop are in the
  // device's state already, so the middle press, read after the resync, comes out once.
  fake().Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 0)}));
  fake().Overflow("event3");
  fake().Feed("event3", Frame({InputEvent(EV_KEY, BTN_RIGHT, 1)}));
  fake().Feed("event3", Frame({InputEvent(EV_KEY, BTN_MIDDLE, 1)}));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  EXPECT_EQ(RecordedMessages(),
            (std::vector<WPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_MBUTTONDOWN}));
  EXPECT_FALSE(ExitSignalled());

  fake().Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 1)}));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  EXPECT_TRUE(ExitSignalled());  // the chord still works
}

TEST_F(FakeMice, WheelNotchInTheFrameADropBrokeIsNotCounted) {
  session_->Plug("event3", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  // What is left of a frame whose start the kernel dropped: its notch may be one of many.
  fake().Overflow("event3");
  fake().Feed("event3", Frame({InputEvent(EV_REL, REL_WHEEL, 1)}));
  fake().Feed("event3", WheelFrames(1));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  EXPECT_EQ(counts, 1 * WHEEL_DELTA);
}

// Right was released and left pressed while the kernel dropped events: the resync must not
// show both down at once, which would end the program.
TEST_F(FakeMice, ButtonsSwappedInADropMakeNoChord) {
  session_->Plug("event3", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  fake().Feed("event3", Frame({InputEvent(EV_KEY, BTN_RIGHT, 1)}));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();

  fake().Feed("event3", Frame({InputEvent(EV_KEY, BTN_RIGHT, 0)}));
  fake().Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 1)}));
  fake().Overflow("event3");
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  EXPECT_EQ(RecordedMessages(),
            (std::vector<WPARAM>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONDOWN}));
  EXPECT_FALSE(ExitSignalled());
}

// A node udev calls a mouse that libevdev cannot take is named with the reason, as a node
// that cannot be opened is, and counted among them.
TEST_F(FakeMice, MouseThatLibevdevRefusesIsNamedWithItsReason) {
  fake().RefuseIoctls("event3", ENOTTY);
  session_->Plug("event3", FakeKind::kMouse);
  ::testing::internal::CaptureStderr();
  g_Hook = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, GetModuleHandleA(nullptr), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_Hook, nullptr);
  EXPECT_EQ(err, "tachometer: cannot open /dev/input/event3: Inappropriate ioctl for device\n");
  EXPECT_EQ(source_->FailureReason(),
            "no mouse could be opened in /dev/input (event3: Inappropriate ioctl for device)");
}

TEST_F(FakeMice, UnreadableMouseIsNamedAndTheHookFails) {
  session_->Plug("event2", FakeKind::kKeyboard);
  fake().RefuseOpens("event3", EACCES);
  session_->Plug("event3", FakeKind::kMouse);
  ::testing::internal::CaptureStderr();
  g_Hook = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, GetModuleHandleA(nullptr), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_Hook, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(err, "tachometer: cannot open /dev/input/event3: Permission denied\n");
  EXPECT_EQ(source_->FailureReason().rfind(
                "no mouse could be opened in /dev/input (event3: Permission denied): reading mice "
                "needs the udev rule 70-tachometer.rules",
                0),
            0u)
      << source_->FailureReason();
  EXPECT_EQ(fake().CountsOf("event2").opens, 0);
}

// Refused for want of access, the reason says what gives it: the rule, and how to install
// it from this build where no copy is installed; never, to root, becoming root.
// The namespace comes first, so that the fake devices are mounted and unmounted in it.
class UnreadableMouseAsRoot : public FakeMice, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    std::string why;
    if (!PrivateUdevRuleFolders(GetParam(), &why)) GTEST_SKIP() << why;
    FakeMice::SetUp();
  }
};

TEST_P(UnreadableMouseAsRoot, ReasonSaysWhatGivesAccess) {
  const bool ruleInstalled = GetParam();
  fake().RefuseOpens("event3", EACCES);
  session_->Plug("event3", FakeKind::kMouse);
  ::testing::internal::CaptureStderr();
  g_Hook = SetWindowsHookExA(WH_MOUSE_LL, LowLevelMouseProc, GetModuleHandleA(nullptr), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_Hook, nullptr);
  EXPECT_EQ(source_->FailureReason(),
            "no mouse could be opened in /dev/input (event3: Permission denied): " +
                AccessHintForRoot(ruleInstalled, TACHOMETER_BUILD_FOLDER));
}

INSTANTIATE_TEST_SUITE_P(Rule, UnreadableMouseAsRoot, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Installed" : "NotInstalled";
                         });

// The nodes udev knows of, each with the errno value its opens fail with (0: they open).
struct Nodes {
  std::string name;
  std::vector<std::tuple<std::string, FakeKind, int>> nodes;
  std::size_t mice;  // described
  std::string why;   // what --device and --grab learn when none of them can be read
  bool hintFollows;  // then what gives access
};

void PrintTo(const Nodes& n, std::ostream* os) { *os << n.name; }

class DescribedMice : public FakeMice, public ::testing::WithParamInterface<Nodes> {};

TEST_P(DescribedMice, SayWhyNoneCanBeReadAsAFailedStartWould) {
  for (const auto& [node, kind, refusal] : GetParam().nodes) {
    if (refusal != 0) fake().RefuseOpens(node, refusal);
    session_->Plug(node, kind);
  }
  std::vector<DeviceDescription> devices;
  std::string why;
  ASSERT_TRUE(source_->DescribeDevices(&devices, &why));
  EXPECT_EQ(devices.size(), GetParam().mice);
  if (GetParam().hintFollows) {
    EXPECT_TRUE(why.starts_with(GetParam().why + ": reading mice needs the udev rule")) << why;
  } else {
    EXPECT_EQ(why, GetParam().why);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, DescribedMice,
    ::testing::Values(
        Nodes{"NoEventDevice", {}, 0, "no event devices in /dev/input", false},
        Nodes{"OnlyAKeyboard",
              {{"event2", FakeKind::kKeyboard, 0}},
              0,
              "no mouse among the 1 event device in /dev/input",
              false},
        Nodes{"MiceThatCannotBeOpened",
              {{"event2", FakeKind::kKeyboard, 0},
               {"event3", FakeKind::kMouse, EIO},
               {"event4", FakeKind::kMouse, ENXIO}},
              2,
              "no mouse could be opened in /dev/input (event3: Input/output error, event4: No "
              "such device or address)",
              false},
        Nodes{"AMouseRefusedForWantOfAccess",
              {{"event3", FakeKind::kMouse, EACCES}},
              1,
              "no mouse could be opened in /dev/input (event3: Permission denied)",
              true},
        Nodes{"OneOfTwoMiceCanBeRead",
              {{"event3", FakeKind::kMouse, EACCES}, {"event4", FakeKind::kMouse, 0}},
              2,
              "",
              false}),
    [](const ::testing::TestParamInfo<Nodes>& param) { return param.param.name; });

TEST_F(FakeMice, MouseWithASecondNodeIsCountedOnce) {
  session_->Plug("event3", FakeKind::kMouse);
  session_->PlugAlias("event13", "event3");  // the same device number
  ASSERT_TRUE(Hook());
  session_->PlugAlias("event23", "event3");
  AwaitChange();
  fake().Feed("event3", WheelFrames(1));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  EXPECT_EQ(counts, 1 * WHEEL_DELTA);
  EXPECT_EQ(fake().CountsOf("event3").opens, 1);
}

TEST_F(FakeMice, MousePluggedWhileTheMonitorOverflowsIsStillSeen) {
  session_->Plug("event3", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  overflow_next_receive = true;  // its announcement is lost in a burst of changes
  session_->Plug("event7", FakeKind::kMouse);
  AwaitChange();
  EXPECT_FALSE(overflow_next_receive);
  ASSERT_EQ(fake().CountsOf("event7").openNow, 1);
  fake().Feed("event7", WheelFrames(2));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  EXPECT_EQ(counts, 2 * WHEEL_DELTA);
}

// Each kind of device, beside an ordinary mouse, with and without udev's record of it.
class RealDeviceNodes : public FakeMice, public ::testing::WithParamInterface<RealDevice> {};

TEST_P(RealDeviceNodes, OnlyMiceThatCannotTypeAreOpened) {
  const RealDevice& device = GetParam();
  session_->Plug("event3", FakeKind::kMouse);
  // Played by a fake mouse, so that a wrongly opened node would count.
  session_->Plug("event5", FakeKind::kMouse, device.description);
  ::testing::internal::CaptureStderr();
  const bool hooked = Hook();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(hooked);
  EXPECT_EQ(fake().CountsOf("event5").opens, device.watched ? 1 : 0);
  EXPECT_EQ(err, device.typist ? NotWatchingTypist("event5", device.description.name) : "");
  if (!device.watched) return;
  fake().Feed("event5", WheelFrames(1));
  ASSERT_EQ(WaitForInput(), kInput);
  Pump();
  EXPECT_EQ(counts, 1 * WHEEL_DELTA);
}

// A wheel mouse as udev and sysfs might describe it otherwise: its marks are the event
// node's own, they count only when set to 1, and without its parent's key capabilities
// nothing shows that it cannot type.
std::vector<RealDevice> RecordVariations() {
  const RealDevice mouse = RealDeviceOfKind("ReceiverMouseWithConsumerKeys");
  const auto variation = [&](const std::string& kind, bool watched, auto change) {
    RealDevice device = mouse;
    device.kind = kind;
    device.watched = watched;
    change(device.description);
    return device;
  };
  return {
      variation("JoystickMarkClearedByHwdb", true,
                [](InputDescription& d) { d.udevMarks.push_back("ID_INPUT_JOYSTICK=0"); }),
      variation("RecordWithoutAMouseMark", false,
                [](InputDescription& d) { d.udevMarks = {"ID_INPUT_KEY"}; }),
      variation("TabletNodeOfAParentMarkedMouse", false,
                [](InputDescription& d) {
                  d.udevMarks = {"ID_INPUT_TABLET"};
                  d.parentMarks = {"ID_INPUT_MOUSE"};
                }),
      variation("ParentWithoutKeyCapabilities", false, [](InputDescription& d) { d.key = ""; }),
      variation("ParentWithMalformedKeyCapabilities", false,
                [](InputDescription& d) { d.key = "1f0000 0 zz 0"; }),
  };
}

const auto kKindName = [](const ::testing::TestParamInfo<RealDevice>& param) {
  return param.param.kind;
};
INSTANTIATE_TEST_SUITE_P(Devices, RealDeviceNodes, ::testing::ValuesIn(WithAndWithoutUdev()),
                         kKindName);
INSTANTIATE_TEST_SUITE_P(Records, RealDeviceNodes, ::testing::ValuesIn(RecordVariations()),
                         kKindName);

TEST_F(FakeMice, TypingMouseAppearingLaterIsNamedOnce) {
  session_->Plug("event3", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  const RealDevice typist = RealDeviceOfKind("MouseWhoseNodeListsAFullKeyboard");
  ::testing::internal::CaptureStderr();
  session_->Plug("event6", FakeKind::kMouse, typist.description);
  AwaitChange();
  session_->Touch("event6");
  AwaitChange();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, NotWatchingTypist("event6", typist.description.name));
  EXPECT_EQ(fake().CountsOf("event6").opens, 0);
}

// A device picks its own name: one that would retitle the terminal goes out escaped.
TEST_F(FakeMice, TypingMouseWithAHostileNameIsNamedPrintably) {
  session_->Plug("event3", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  RealDevice typist = RealDeviceOfKind("MouseWhoseNodeListsAFullKeyboard");
  typist.description.name = "Mouse\x1b]0;forged\x07";
  ::testing::internal::CaptureStderr();
  session_->Plug("event6", FakeKind::kMouse, typist.description);
  AwaitChange();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\"Mouse\\x1b]0;forged\\x07\""), std::string::npos) << err;
  EXPECT_EQ(err.find_first_of("\x1b\x07"), std::string::npos) << err;
}

// A mouse sending faster than the program reads, played by a backlog far beyond what one
// wake-up takes in. Each wake-up reads a batch of every mouse and the hook gets it before
// the next is read, so the chord from another mouse ends the wait within a batch, and the
// queue never holds more than one.
TEST_F(FakeMice, FloodingMouseHoldsUpNeitherTheChordOfAnotherNorMemory) {
  session_->Plug("event3", FakeKind::kMouse);
  session_->Plug("event7", FakeKind::kMouse);
  ASSERT_TRUE(Hook());
  constexpr int kBacklog = 20000;
  fake().Feed("event3", WheelFrames(kBacklog));
  fake().Feed("event7", Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)}));

  std::size_t mostAtOnce = 0;  // what one PeekMessageA hands the hooks: the queue's length
  for (int wake = 0; wake < kBacklog && !ExitSignalled(); ++wake) {
    ASSERT_EQ(WaitForInput(), kInput);
    const std::size_t before = recorded.size();
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    mostAtOnce = std::max(mostAtOnce, recorded.size() - before);
  }

  constexpr std::size_t kFewBatches = 256;
  EXPECT_TRUE(ExitSignalled());
  const std::vector<WPARAM> messages = RecordedMessages();
  EXPECT_LE(std::count(messages.begin(), messages.end(), WM_MOUSEWHEEL), kFewBatches);
  EXPECT_LE(mostAtOnce, kFewBatches);
  EXPECT_GT(fake().CountsOf("event3").queued, 2u * kBacklog - kFewBatches);  // left unread
}

}  // namespace

InputSource& PlatformInputSource() { return forwarding; }
