// One measuring mouse among several fake ones: --list-devices, --device SPEC and --grab on
// the event devices.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/evdev_session.h"
#include "tests/support/program_output.h"
#include "tests/support/real_devices.h"
#include "tests/support/run_program.h"
#include "tests/support/x11_session.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kById = "/dev/input/by-id/usb-Logitech_USB_Optical_Mouse-event-mouse";
const std::string kByPath = "/dev/input/by-path/pci-0000:00:14.0-usb-0:2:1.0-event-mouse";

// The measuring mouse and the desk mouse beside it, both with a fake mouse's capabilities.
InputDescription MeasuringMouse() {
  InputDescription d = DescriptionOf(FakeKind::kMouse);
  d.name = "Logitech USB Optical Mouse";
  d.vendor = "046d";
  d.product = "c077";
  d.links = {kById, kByPath};
  return d;
}

InputDescription DeskMouse() {
  InputDescription d = DescriptionOf(FakeKind::kMouse);
  d.name = "Dell Premium USB Optical Mouse";
  d.vendor = "413c";
  d.product = "3016";
  d.links = {"/dev/input/by-path/pci-0000:00:14.0-usb-0:3:1.0-event-mouse"};
  return d;
}

// The measuring mouse as event3 and the desk mouse as event4; null, with *why set, where
// fake devices cannot be made.
std::unique_ptr<EvdevSession> MeasuringAndDeskMice(std::string* why) {
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(why);
  if (!session) return nullptr;
  session->Plug("event3", FakeKind::kMouse, MeasuringMouse());
  session->Plug("event4", FakeKind::kMouse, DeskMouse());
  return session;
}

const std::vector<input_event> kWake = Frame({InputEvent(EV_REL, REL_X, 1)});
const std::vector<input_event> kChord =
    Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)});

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::string Watching(const std::string& counted) {
  return "tachometer: watching event devices in /dev/input: event3 \"Fake event device\" event4 "
         "\"Fake event device\"; counting the wheel of " +
         counted + " only\n";
}

class ChosenMouse : public ::testing::TestWithParam<std::string> {};

// The measuring mouse turns ten turns while the desk mouse scrolls throughout: ten readouts,
// each timed from the measuring mouse's notches alone, and the desk mouse's buttons end it.
TEST_P(ChosenMouse, AloneCountsWithTrueTimes) {
  std::string why;
  std::unique_ptr<EvdevSession> session = MeasuringAndDeskMice(&why);
  if (!session) GTEST_SKIP() << why;
  FakeEvdev& fake = session->fake();
  Program program(TACHOMETER_EVDEV, {.arguments = {"--device", GetParam()}});
  SleepWatch sleeps(fake, "event3", program.pid());
  ASSERT_TRUE(sleeps.Asleep()) << program.err();

  constexpr int kTurns = 10;
  Clock::time_point ended[kTurns][2];
  for (int turn = 0; turn < kTurns; ++turn) {
    for (int notch = 0; notch < 23; ++notch) {
      fake.Feed("event3", WheelFrames(1));
      fake.Feed("event4", WheelFrames(2));
    }
    ended[turn][0] = Clock::now();
    fake.Feed("event3", WheelFrames(1));
    ended[turn][1] = Clock::now();
    fake.Feed("event4", WheelFrames(2));
    fake.Feed("event3", kWake);
    ASSERT_TRUE(sleeps.Asleep()) << "turn " << turn;
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 9 * turn));
  }
  fake.Feed("event4", kChord);
  ASSERT_EQ(program.WaitForExit(kProgramLimit), 0) << program.err();

  EXPECT_EQ(program.err(), Watching("event3"));
  const std::vector<ShownReadout> readouts = ShownReadouts(program.out());
  ASSERT_EQ(readouts.size(), std::size_t{kTurns}) << program.out();
  EXPECT_EQ(readouts[0].diff, 0u);
  for (int turn = 1; turn < kTurns; ++turn) {
    // Whole milliseconds of each stamp: one more either way.
    EXPECT_GE(readouts[turn].diff, Milliseconds(ended[turn][0] - ended[turn - 1][1]) - 1);
    EXPECT_LE(readouts[turn].diff, Milliseconds(ended[turn][1] - ended[turn - 1][0]) + 1);
  }
}

std::string SpecKind(const ::testing::TestParamInfo<std::string>& spec) {
  static const char* const kKinds[] = {"Node", "ByIdLink", "VendorProduct", "NamePart"};
  return kKinds[spec.index];
}

// The desk mouse's name holds "USB Optical Mouse" too.
INSTANTIATE_TEST_SUITE_P(Specs, ChosenMouse,
                         ::testing::Values("/dev/input/event3", kById, "046D:c077", "logitech usb"),
                         SpecKind);

// A turn of `node`'s wheel and the wake-up that shows it.
void Turn(FakeEvdev& fake, const std::string& node) {
  fake.Feed(node, WheelFrames(24));
  fake.Feed(node, kWake);
}

// Two mice of the same model: their name names both, so the program refuses to guess; the
// node names one, which alone counts.
TEST(ChoosingAmongTwoAlike, RefusedByNameAcceptedByNode) {
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  InputDescription second = MeasuringMouse();
  second.links = {"/dev/input/by-path/pci-0000:00:14.0-usb-0:4:1.0-event-mouse"};
  session->Plug("event3", FakeKind::kMouse, MeasuringMouse());
  session->Plug("event4", FakeKind::kMouse, second);
  FakeEvdev& fake = session->fake();

  const ProgramRun refused = RunProgram(TACHOMETER_EVDEV, {.arguments = {"--device", "logitech"}});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "tachometer: --device \"logitech\" matches more than one mouse: /dev/input/event3 "
            "046d:c077 \"Logitech USB Optical Mouse\" readable " +
                kById + " " + kByPath +
                "\n"
                "tachometer: --device \"logitech\" matches more than one mouse: /dev/input/event4 "
                "046d:c077 \"Logitech USB Optical Mouse\" readable "
                "/dev/input/by-path/pci-0000:00:14.0-usb-0:4:1.0-event-mouse\n");

  Program program(TACHOMETER_EVDEV, {.arguments = {"--device", "/dev/input/event4"}});
  SleepWatch sleeps(fake, "event4", program.pid());
  ASSERT_TRUE(sleeps.Asleep()) << program.err();
  Turn(fake, "event4");
  ASSERT_TRUE(sleeps.Asleep());
  Turn(fake, "event3");
  Turn(fake, "event4");
  ASSERT_TRUE(sleeps.Asleep());
  fake.Feed("event3", kChord);
  ASSERT_EQ(program.WaitForExit(kProgramLimit), 0) << program.err();
  EXPECT_EQ(ShownReadouts(program.out()).size(), 2u) << program.out();
}

TEST(ChoosingNoMouse, SaysSoAndListsWhatThereIs) {
  std::string why;
  std::unique_ptr<EvdevSession> session = MeasuringAndDeskMice(&why);
  if (!session) GTEST_SKIP() << why;
  session->Plug("event2", FakeKind::kKeyboard);
  const ProgramRun run = RunProgram(TACHOMETER_EVDEV, {.arguments = {"--device", "wacom"}});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "tachometer: no mouse matches --device \"wacom\"; the mice there are:\n"
            "  /dev/input/event3 046d:c077 \"Logitech USB Optical Mouse\" readable " +
                kById + " " + kByPath +
                "\n"
                "  /dev/input/event4 413c:3016 \"Dell Premium USB Optical Mouse\" readable "
                "/dev/input/by-path/pci-0000:00:14.0-usb-0:3:1.0-event-mouse\n");
}

struct Replug {
  std::string name;
  std::string spec;
  std::string again;  // the node the mouse gets when plugged in again
};

void PrintTo(const Replug& r, std::ostream* os) { *os << r.name; }

class ChosenMouseReplugged : public ::testing::TestWithParam<Replug> {};

// Unplugged and plugged in again, the chosen mouse counts again; its links are udev's anew.
TEST_P(ChosenMouseReplugged, CountsAgain) {
  std::string why;
  std::unique_ptr<EvdevSession> session = MeasuringAndDeskMice(&why);
  if (!session) GTEST_SKIP() << why;
  FakeEvdev& fake = session->fake();
  Program program(TACHOMETER_EVDEV, {.arguments = {"--device", GetParam().spec}});
  SleepWatch sleeps(fake, "event3", program.pid());
  ASSERT_TRUE(sleeps.Asleep()) << program.err();
  Turn(fake, "event3");
  ASSERT_TRUE(sleeps.Asleep());

  const int opened = fake.CountsOf(GetParam().again).opens;
  session->Unplug("event3");
  session->Plug(GetParam().again, FakeKind::kMouse, MeasuringMouse());
  ASSERT_TRUE(Eventually([&] {
    const FakeNodeCounts counts = fake.CountsOf(GetParam().again);
    return counts.opens > opened && counts.openNow == 1;
  })) << "not opened once plugged in again";
  SleepWatch again(fake, GetParam().again, program.pid());
  ASSERT_TRUE(again.Asleep()) << "not watched once plugged in again";
  Turn(fake, GetParam().again);
  ASSERT_TRUE(again.Asleep());
  Turn(fake, "event4");  // the desk mouse's wheel still does not count
  fake.Feed("event4", kChord);
  ASSERT_EQ(program.WaitForExit(kProgramLimit), 0) << program.err();
  EXPECT_EQ(ShownReadouts(program.out()).size(), 2u) << program.out();
  EXPECT_EQ(program.err().find("not counting"), std::string::npos) << program.err();
}

INSTANTIATE_TEST_SUITE_P(Specs, ChosenMouseReplugged,
                         ::testing::Values(Replug{"SameNode", "/dev/input/event3", "event3"},
                                           Replug{"ByIdLinkOnANewNode", kById, "event5"},
                                           Replug{"NameOnANewNode", "logitech", "event5"}),
                         [](const ::testing::TestParamInfo<Replug>& param) {
                           return param.param.name;
                         });

// A second mouse that matches, plugged in while the chosen one is there, is named once and
// its wheel does not count.
TEST(SecondMatchingMouse, PluggedInDuringTheRunIsNotTaken) {
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  session->Plug("event3", FakeKind::kMouse, MeasuringMouse());
  FakeEvdev& fake = session->fake();
  Program program(TACHOMETER_EVDEV, {.arguments = {"--device", "046d:c077"}});
  SleepWatch sleeps(fake, "event3", program.pid());
  ASSERT_TRUE(sleeps.Asleep()) << program.err();

  session->Plug("event5", FakeKind::kMouse, MeasuringMouse());
  SleepWatch second(fake, "event5", program.pid());
  ASSERT_TRUE(second.Asleep()) << "the second mouse is not even read for the exit chord";
  session->Touch("event5");  // udev's change: still the same mouse, not named again
  Turn(fake, "event5");
  ASSERT_TRUE(second.Asleep());
  Turn(fake, "event3");
  ASSERT_TRUE(sleeps.Asleep());
  fake.Feed("event5", kChord);
  ASSERT_EQ(program.WaitForExit(kProgramLimit), 0) << program.err();
  EXPECT_EQ(ShownReadouts(program.out()).size(), 1u) << program.out();
  // Named once, whatever else is said of the node while umockdev puts it in place.
  const std::string passedOver =
      "tachometer: not counting /dev/input/event5 \"Logitech USB Optical Mouse\": it matches "
      "--device \"046d:c077\" too, and /dev/input/event3 was chosen first\n";
  const std::size_t named = program.err().find(passedOver);
  EXPECT_NE(named, std::string::npos) << program.err();
  EXPECT_EQ(program.err().find(passedOver, named + 1), std::string::npos) << program.err();
  EXPECT_TRUE(program.err().starts_with(
      "tachometer: watching event devices in /dev/input: event3 \"Fake event device\"; "
      "counting the wheel of event3 only\n"))
      << program.err();
}

// Every mouse the program would watch, readable or why not; no keyboard, no typist.
TEST(ListingDevices, ListsEveryMouseOfTheRealDevices) {
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  std::string expected;
  int minor = 10;
  for (RealDevice device : RealDevices()) {
    const std::string node = "event" + std::to_string(minor++);
    if (device.kind == "VirtualMachinesAbsolutePointerWithAWheel") {
      device.description.vendor = "0627";  // as its kernel lists it
      device.description.product = "0001";
      session->fake().RefuseOpens(node, EACCES);
    }
    session->Plug(node, FakeKind::kMouse, device.description);
    if (!device.watched) continue;
    expected +=
        "/dev/input/" + node + " " +
        (device.description.vendor.empty()
             ? "0000:0000"
             : device.description.vendor + ":" + device.description.product) +
        " \"" + device.description.name + "\" " +
        (device.description.vendor.empty() ? "readable" : "unreadable (Permission denied)") + "\n";
  }
  const ProgramRun run = RunProgram(TACHOMETER_EVDEV, {.arguments = {"--list-devices"}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);
}

TEST(ListingDevices, WithNoMouseSaysSo) {
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  session->Plug("event2", FakeKind::kKeyboard);
  const ProgramRun run = RunProgram(TACHOMETER_EVDEV, {.arguments = {"--list-devices"}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tachometer: no mouse found\n");
}

}  // namespace

// --grab: taken once the chosen mouse's buttons are all up, so that none stays down for the
// programs that stop seeing it.
TEST(Grabbing, WaitsUntilTheButtonsAreReleased) {
  std::string why;
  std::unique_ptr<EvdevSession> session = MeasuringAndDeskMice(&why);
  if (!session) GTEST_SKIP() << why;
  FakeEvdev& fake = session->fake();
  fake.Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 1)}));  // held before the start
  Program program(TACHOMETER_EVDEV, {.arguments = {"--device", kById, "--grab"}});
  SleepWatch sleeps(fake, "event3", program.pid());
  ASSERT_TRUE(sleeps.Asleep()) << program.err();
  EXPECT_EQ(fake.CountsOf("event3").grabs, 0) << "grabbed while the left button was held";
  fake.Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 0)}));
  ASSERT_TRUE(sleeps.Asleep());
  const FakeNodeCounts counts = fake.CountsOf("event3");
  EXPECT_EQ(counts.grabs, 1);
  EXPECT_EQ(counts.grabsWithAButtonHeld, 0);
  EXPECT_TRUE(counts.grabbed);
  EXPECT_EQ(fake.CountsOf("event4").grabs, 0) << "the desk mouse was grabbed";
  fake.Feed("event4", kChord);
  EXPECT_EQ(program.WaitForExit(kProgramLimit), 0) << program.err();
}

struct WayOut {
  std::string name;
  std::function<void(Program&, FakeEvdev&)> end;
  int exitCode;
  bool prompt;  // false: standard output is full, so not even the prompt is written
};

void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

class GrabGivenBack : public ::testing::TestWithParam<WayOut> {};

// Every way the program ends gives the grab back (EVIOCGRAB 0 or the close).
TEST_P(GrabGivenBack, AtEveryWayOut) {
  const WayOut& w = GetParam();
  std::string why;
  std::unique_ptr<EvdevSession> session = MeasuringAndDeskMice(&why);
  if (!session) GTEST_SKIP() << why;
  FakeEvdev& fake = session->fake();
  const std::vector<std::string> grab = {"--device", "/dev/input/event3", "--grab"};
  std::vector<std::string> arguments = {"-c", "exec \"$0\" \"$@\" >/dev/full", TACHOMETER_EVDEV};
  arguments.insert(arguments.end(), grab.begin(), grab.end());
  Program program(w.prompt ? TACHOMETER_EVDEV : "/bin/sh",
                  {.arguments = w.prompt ? grab : arguments});
  if (w.prompt) {
    SleepWatch sleeps(fake, "event3", program.pid());
    ASSERT_TRUE(sleeps.Asleep()) << program.err();
    ASSERT_TRUE(fake.CountsOf("event3").grabbed);
  }
  w.end(program, fake);
  const ExitStatus status = program.WaitForExit(kProgramLimit);
  if (w.exitCode >= 0) {
    EXPECT_EQ(status, w.exitCode) << program.err();
  }
  EXPECT_EQ(fake.CountsOf("event3").grabs, 1);
  EXPECT_TRUE(Eventually([&] { return !fake.CountsOf("event3").grabbed; }))
      << "still grabbed after the program ended";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GrabGivenBack,
    ::testing::Values(
        WayOut{"ChordOnTheChosenMouse",
               [](Program&, FakeEvdev& fake) { fake.Feed("event3", kChord); }, 0, true},
        WayOut{"ChordOnAnotherMouse",
               [](Program&, FakeEvdev& fake) { fake.Feed("event4", kChord); }, 0, true},
        WayOut{"FailedWrite", [](Program&, FakeEvdev&) {}, 1, false},
        // Ended by the signal: the kernel closes the node, which gives the grab back.
        WayOut{"Interrupt", [](Program& p, FakeEvdev&) { kill(p.pid(), SIGINT); }, -1, true},
        WayOut{"Terminate", [](Program& p, FakeEvdev&) { kill(p.pid(), SIGTERM); }, -1, true}),
    [](const ::testing::TestParamInfo<WayOut>& param) { return param.param.name; });

// Another program holds the mouse: the program says why and measures without the grab.
// The shipped program on these fake devices and a private X display: with no event device it
// can read it would watch the X display, where --grab cannot work, and it says which reason
// holds, as udev tells it, not always how to get access.
struct GrabOnX {
  std::string name;
  std::vector<std::pair<std::string, int>> nodes;  // a keyboard (event2) or mice, and their
                                                   // opens' errno value (0: they open)
  std::string err;
  bool hintFollows;  // what gives access follows err, on the same line
};

void PrintTo(const GrabOnX& g, std::ostream* os) { *os << g.name; }

class GrabbingOnTheXDisplay : public ::testing::TestWithParam<GrabOnX> {};

TEST_P(GrabbingOnTheXDisplay, IsRefusedWithTheReasonThatHolds) {
  if (FindOnPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  for (const auto& [node, refusal] : GetParam().nodes) {
    if (refusal != 0) session->fake().RefuseOpens(node, refusal);
    session->Plug(node, node == "event2" ? FakeKind::kKeyboard : FakeKind::kMouse);
  }
  PrivateXServer server;
  ASSERT_TRUE(server.Start(&why)) << why;
  ProgramOptions options = OnDisplay(server.display());
  options.arguments = {"--device", "xtest", "--grab"};
  const ProgramRun run = RunProgram(TACHOMETER, options);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  const std::string refused =
      "tachometer: --grab cannot work on the X display, which has no way to keep one mouse's "
      "events from other programs";
  if (GetParam().hintFollows) {
    EXPECT_TRUE(run.err.starts_with(refused + GetParam().err +
                                    ": reading mice needs the udev "
                                    "rule 70-tachometer.rules"))
        << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  } else {
    EXPECT_EQ(run.err, refused + GetParam().err + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, GrabbingOnTheXDisplay,
    ::testing::Values(
        GrabOnX{"NoEventDevice",
                {},
                ", and the event devices, which it could grab, cannot be used: no event devices "
                "in /dev/input; leave out --grab",
                false},
        GrabOnX{"NoMouse",
                {{"event2", 0}},
                ", and the event devices, which it could grab, cannot be used: no mouse among "
                "the 1 event device in /dev/input; leave out --grab",
                false},
        GrabOnX{"AMouseThatCannotBeRead",
                {{"event2", 0}, {"event3", EACCES}},
                "; leave out --grab, or let the program read the event devices, which it can "
                "grab: no mouse could be opened in /dev/input (event3: Permission denied)",
                true}),
    [](const ::testing::TestParamInfo<GrabOnX>& param) { return param.param.name; });

TEST(Grabbing, RefusedSaysWhyAndMeasuringGoesOn) {
  std::string why;
  std::unique_ptr<EvdevSession> session = MeasuringAndDeskMice(&why);
  if (!session) GTEST_SKIP() << why;
  FakeEvdev& fake = session->fake();
  fake.RefuseGrabs("event3", EBUSY);
  Program program(TACHOMETER_EVDEV, {.arguments = {"--device", "046d:c077", "--grab"}});
  SleepWatch sleeps(fake, "event3", program.pid());
  ASSERT_TRUE(sleeps.Asleep()) << program.err();
  Turn(fake, "event3");
  ASSERT_TRUE(sleeps.Asleep());
  fake.Feed("event3", kChord);
  ASSERT_EQ(program.WaitForExit(kProgramLimit), 0) << program.err();
  EXPECT_EQ(ShownReadouts(program.out()).size(), 1u) << program.out();
  EXPECT_EQ(program.err(),
            "tachometer: cannot keep the events of /dev/input/event3 from other programs "
            "(--grab): Device or resource busy; measuring goes on without it\n" +
                Watching("event3"));
}
