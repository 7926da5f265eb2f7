// The whole program watching the pointer of a private X server, driven by xdotool.
//
// TACHOMETER_X11 is the program built to use the X display alone, so these hold on any
// machine; TACHOMETER is the program as shipped, which prefers readable event devices.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <xcb/xcb.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/program_output.h"
#include "tests/support/syscall_counter.h"
#include "tests/support/x11_session.h"

namespace {

const milliseconds kLimit(5000);
// Long enough for the program to have taken in what was sent, so that the next event
// comes in a wake-up of its own.
const milliseconds kSettle(200);

// Another client's active grab of the pointer, as a game or a drag would hold it.
class PointerGrab {
 public:
  explicit PointerGrab(const std::string& display)
      : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(
            connection_, 0, root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    held_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    free(reply);
  }
  ~PointerGrab() { xcb_disconnect(connection_); }
  PointerGrab(const PointerGrab&) = delete;
  PointerGrab& operator=(const PointerGrab&) = delete;

  bool held() const { return held_; }

 private:
  xcb_connection_t* connection_;
  bool held_ = false;
};

// The system call `pid` is blocked in and its first argument, as /proc shows them; -1 and
// "" while it runs.
std::pair<long, std::string> BlockedCall(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string first;
  if (!(call >> number >> first)) return {-1, ""};
  return {number, first};
}

long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}

// Whether `pid` is blocked writing to its standard output, by the call it is in.
bool WritingOutput(pid_t pid) {
  return BlockedCall(pid) == std::pair<long, std::string>(SYS_write, "0x1");
}

bool WaitUntilWritingOutput(pid_t pid, milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!WritingOutput(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// Waits until `pid` sleeps in poll and has stayed asleep there for `quiet`: it has taken
// all it was sent, however slowly a busy machine let it.
bool WaitUntilAsleepInPoll(pid_t pid, milliseconds quiet, milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const long switches = VoluntarySwitches(pid);
    if (BlockedCall(pid).first == SYS_poll) {
      std::this_thread::sleep_for(quiet);
      if (BlockedCall(pid).first == SYS_poll && VoluntarySwitches(pid) == switches) return true;
    } else {
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  return false;
}

class ProgramOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindOnPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (FindOnPath("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
    std::string why;
    ASSERT_TRUE(server_.Start(&why)) << why;
  }

  // Starts the program and waits until it watches the pointer.
  Program& Launch(const std::string& path = TACHOMETER_X11,
                  const std::vector<std::string>& arguments = {}) {
    ProgramOptions options = OnDisplay(server_.display());
    options.arguments = arguments;
    program_.emplace(path, options);
    EXPECT_TRUE(program_->WaitForOut(kPrompt, kLimit)) << program_->err();
    return *program_;
  }

  void Send(const std::vector<std::string>& arguments) {
    ASSERT_EQ(Xdotool(server_.display(), arguments), 0);
  }
  void Click(int button, int times = 1) {
    Send({"click", "--repeat", std::to_string(times), "--delay", "1", std::to_string(button)});
  }
  void Chord() { Send({"mousedown", "1", "mousedown", "3"}); }

  // Moves the pointer once the program has settled, for as long as `text` is not shown: a
  // turn is shown as its last step comes, and a movement must not change that.
  bool NudgeUntilShown(const std::string& text) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      std::this_thread::sleep_for(kSettle);
      Send({"mousemove_relative", "1", "1"});
      if (program_->WaitForOut(text, milliseconds(500))) return true;
    }
    return false;
  }

  // As NudgeUntilShown, until `count` readouts are shown.
  bool NudgeUntilReadouts(std::size_t count) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      std::this_thread::sleep_for(kSettle);
      Send({"mousemove_relative", "1", "1"});
      program_->WaitForOut("\n\n", milliseconds(300));  // reads what comes meanwhile
      if (ShownReadouts(program_->out()).size() >= count) return true;
    }
    return false;
  }

  std::string Watching() const { return WatchingXDisplay(server_.display()); }

  PrivateXServer server_;
  std::optional<Program> program_;  // ends before the server does
};

TEST_F(ProgramOnX11, ShowsATurnAfterTwentyFourNotchesEitherWay) {
  Program& program = Launch();
  Click(4, 12);
  Click(5, 12);
  EXPECT_TRUE(NudgeUntilShown(kFirstReadout)) << program.out();
  Chord();
  EXPECT_EQ(program.WaitForExit(kLimit), 0);
  EXPECT_EQ(program.out(), kPrompt + kFirstReadout + kExiting);
  EXPECT_EQ(program.err(), Watching());
}

TEST_F(ProgramOnX11, CountsOnlyTheVerticalWheel) {
  Program& program = Launch();
  Click(6, 24);
  Click(7, 24);
  for (int button : {2, 8, 9}) Click(button);
  Click(5, 23);
  // Had any of those counted, this wake-up would show a turn.
  std::this_thread::sleep_for(kSettle);
  Send({"mousemove_relative", "1", "1"});
  EXPECT_FALSE(program.WaitForOut("DIFF", milliseconds(500))) << program.out();
  Click(5);
  EXPECT_TRUE(NudgeUntilShown(kFirstReadout)) << program.out();
  Chord();
  EXPECT_EQ(program.WaitForExit(kLimit), 0);
  EXPECT_EQ(program.out(), kPrompt + kFirstReadout + kExiting);
}

// A wheel of 12 notches per turn and 50 mm across, from the command line: a readout every
// 12 notches, with the figures of the time the turn truly took.
TEST_F(ProgramOnX11, WheelNamedByOptions) {
  Program& program = Launch(TACHOMETER_X11, {"--steps", "12", "--diameter", "50"});
  using Clock = std::chrono::steady_clock;
  Click(4, 11);
  std::this_thread::sleep_for(kSettle);
  Send({"mousemove_relative", "1", "1"});
  EXPECT_FALSE(program.WaitForOut("DIFF", milliseconds(500))) << "eleven notches are no turn";
  // Each turn ends at its twelfth notch, sent between these moments.
  const Clock::time_point firstSent = Clock::now();
  Click(5);
  const Clock::time_point firstDone = Clock::now();
  EXPECT_TRUE(NudgeUntilShown(kFirstReadout)) << program.out();
  Click(4, 11);
  std::this_thread::sleep_for(milliseconds(400));
  const Clock::time_point secondSent = Clock::now();
  Click(4);
  const Clock::time_point secondDone = Clock::now();
  ASSERT_TRUE(NudgeUntilReadouts(2)) << program.out();
  Chord();
  EXPECT_EQ(program.WaitForExit(kLimit), 0);

  const std::vector<ShownReadout> readouts = ShownReadouts(program.out());
  ASSERT_EQ(readouts.size(), 2u) << program.out();
  const ShownReadout& turn = readouts[1];
  const auto ms = [](Clock::duration d) {
    return static_cast<unsigned>(std::chrono::duration_cast<milliseconds>(d).count());
  };
  // The X server stamps each event as it takes it, a little after it was sent.
  constexpr unsigned kServerDelay = 20;
  EXPECT_GE(turn.diff + kServerDelay, ms(secondSent - firstDone));
  EXPECT_LE(turn.diff, ms(secondDone - firstSent) + kServerDelay);
  EXPECT_EQ(turn.rpm, RpmFor(turn.diff));
  EXPECT_EQ(turn.speed, RimSpeedFor(turn.diff, 50)) << "for a turn of " << turn.diff << " ms";
}

TEST_F(ProgramOnX11, BothMainButtonsEndIt) {
  Program& program = Launch();
  Chord();
  EXPECT_EQ(program.WaitForExit(kLimit), 0);
  EXPECT_EQ(program.out(), kPrompt + kExiting);
  EXPECT_EQ(program.err(), Watching());
}

TEST_F(ProgramOnX11, AReleasedButtonIsNoLongerPartOfTheChord) {
  Program& program = Launch();
  Send({"mousedown", "1", "mouseup", "1", "mousedown", "3"});
  // Still running: a turn is still shown.
  Click(4, 24);
  EXPECT_TRUE(NudgeUntilShown(kFirstReadout)) << program.out();
  Send({"mousedown", "1"});
  EXPECT_EQ(program.WaitForExit(kLimit), 0);
  EXPECT_EQ(program.out(), kPrompt + kFirstReadout + kExiting);
}

// Killed under it: no "Exiting...", which is for the chord, and exit code 1, so that a
// script can tell a lost display from an ending the user chose.
TEST_F(ProgramOnX11, EndOfTheXServerIsAFailure) {
  Program& program = Launch();
  Click(4, 5);
  server_.Stop();
  EXPECT_EQ(program.WaitForExit(kLimit), 1);
  EXPECT_EQ(program.out(), kPrompt);
  EXPECT_EQ(program.err(), Watching() + "tachometer: lost the X display " + server_.display() +
                               "\n" + WaitFailed(1167));
}

TEST_F(ProgramOnX11, CountsNotchesWhileAnotherClientGrabsThePointer) {
  Program& program = Launch();
  Click(4, 12);
  {
    PointerGrab grab(server_.display());
    ASSERT_TRUE(grab.held());
    Click(4, 12);
    EXPECT_TRUE(NudgeUntilShown(kFirstReadout)) << program.out();
  }
  Chord();
  EXPECT_EQ(program.WaitForExit(kLimit), 0);
  EXPECT_EQ(program.out(), kPrompt + kFirstReadout + kExiting);
}

TEST_F(ProgramOnX11, CountsNotchesSentBeforeItsFirstWait) {
  // Held at its first line of output: the mouse is hooked, the wait not yet reached.
  ProgramOptions options = OnDisplay(server_.display());
  options.fullOutputPipe = true;
  program_.emplace(TACHOMETER_X11, options);
  ASSERT_TRUE(WaitUntilWritingOutput(program_->pid(), kLimit)) << program_->err();
  Click(5, 24);
  ASSERT_TRUE(program_->WaitForOut(kPrompt, kLimit));
  EXPECT_TRUE(NudgeUntilShown(kFirstReadout)) << program_->out();
  Chord();
  EXPECT_EQ(program_->WaitForExit(kLimit), 0);
  EXPECT_EQ(program_->out(), kPrompt + kFirstReadout + kExiting);
}

// Each wake-up is one poll that wakes and one read that takes what came: no read that
// finds nothing, no other call. A busy machine may take several motions in one wake-up, so
// the motions only bound the number of wake-ups.
TEST_F(ProgramOnX11, TakesEachMotionWithOnePollAndOneRead) {
  const std::vector<std::string> named = {"poll", "recvmsg"};  // XCB reads with recvmsg
  if (const std::string missing = SyscallCounterMissing(named); !missing.empty())
    GTEST_SKIP() << missing;
  Program& program = Launch();
  constexpr int kMotions = 10;
  // Counted from a sleep to a sleep: every poll counted is one that woke, or the last.
  ASSERT_TRUE(WaitUntilAsleepInPoll(program.pid(), kSettle, kLimit));
  SyscallCounter counter(program.pid(), named);
  ASSERT_TRUE(counter.counting());
  for (int i = 0; i < kMotions; ++i) {
    Send({"mousemove_relative", "1", "0"});
    std::this_thread::sleep_for(milliseconds(50));
  }
  ASSERT_TRUE(WaitUntilAsleepInPoll(program.pid(), kSettle, kLimit));
  SyscallCounter::Counts counts = counter.Finish();
  const double wakeUps = counts.named["poll"];
  EXPECT_GE(wakeUps, 1);
  EXPECT_LE(wakeUps, kMotions);
  EXPECT_EQ(counts.named["recvmsg"], wakeUps);
  EXPECT_EQ(counts.calls, 2 * wakeUps);
  EXPECT_EQ(counts.failed, 0);
  Chord();
  EXPECT_EQ(program.WaitForExit(kLimit), 0);
}

TEST_F(ProgramOnX11, ShippedProgramFallsBackToTheXDisplay) {
  Program& program = Launch(TACHOMETER);
  if (!program.WaitForErr(Watching(), kLimit)) {
    if (program.err().find("watching event devices") != std::string::npos)
      GTEST_SKIP() << "event devices can be read here, so the program watches those";
    FAIL() << program.err();
  }
  Click(4, 24);
  EXPECT_TRUE(NudgeUntilShown(kFirstReadout)) << program.out();
  Chord();
  EXPECT_EQ(program.WaitForExit(kLimit), 0);
}

struct Unreachable {
  std::string name;
  std::optional<std::string> display;
  std::string reason;
};

void PrintTo(const Unreachable& u, std::ostream* os) { *os << u.name; }

class ProgramWithoutX11 : public ::testing::TestWithParam<Unreachable> {};

TEST_P(ProgramWithoutX11, SaysWhatItTriedAndFails) {
  const Unreachable& u = GetParam();
  Program program(TACHOMETER_X11, OnDisplay(u.display));
  EXPECT_EQ(program.WaitForExit(kLimit), 1);
  EXPECT_EQ(program.out(), "");
  EXPECT_EQ(program.err(), "tachometer: event devices left out of this build; " + u.reason + "\n" +
                               HookInstallationFailed(1167));
  EXPECT_FALSE(HasControlByte(program.err(), "\n")) << ::testing::PrintToString(program.err());
}

INSTANTIATE_TEST_SUITE_P(
    Displays, ProgramWithoutX11,
    ::testing::Values(
        Unreachable{"DisplayUnset", std::nullopt, "no X display reachable (DISPLAY is not set)"},
        Unreachable{"DisplayEmpty", "", "no X display reachable (DISPLAY is not set)"},
        Unreachable{"NoServerThere", ":65000", "no X display reachable at DISPLAY=:65000"},
        // A name that would retitle the terminal, ring it and forge a line of its own.
        Unreachable{"ControlBytesInTheName", ":65000\x1b]0;forged\x07\ntachometer: forged",
                    "no X display reachable at DISPLAY=:65000\\x1b]0;forged\\x07\\x0a"
                    "tachometer: forged"}),
    [](const ::testing::TestParamInfo<Unreachable>& param) { return param.param.name; });

}  // namespace
