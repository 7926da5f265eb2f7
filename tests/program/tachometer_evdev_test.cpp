// The whole program on the event devices udev knows of: what it says when it finds no mouse,
// and a turn of a fake mouse's wheel becoming a readout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/evdev_session.h"
#include "tests/support/log_reading.h"
#include "tests/support/program_output.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder for files that stand where device nodes should be.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "evdev-program-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    root_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string operator/(const std::string& name) const { return (root_ / name).string(); }

 private:
  fs::path root_;
};

struct Discovery {
  std::string name;
  std::function<void(InputTestbed&, const Folder&)> lay;
  std::string reason;
  std::string namedFirst = "";  // lines on the nodes that could not be opened
  int errorCode = 1167;
};

void PrintTo(const Discovery& d, std::ostream* os) { *os << d.name; }

class NoMouse : public ::testing::TestWithParam<Discovery> {};

TEST_P(NoMouse, HookInstallationFailsWithAnExplanation) {
  std::string why;
  std::unique_ptr<InputTestbed> testbed = InputTestbed::Open(&why);
  if (!testbed) GTEST_SKIP() << why;
  Folder folder;
  GetParam().lay(*testbed, folder);
  const ProgramRun run = RunProgram(TACHOMETER_EVDEV);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, GetParam().namedFirst + "tachometer: " + GetParam().reason +
                         "; X display left out of this build\n" +
                         HookInstallationFailed(GetParam().errorCode));
}

// Each names its cause: none of them is a want of access.
INSTANTIATE_TEST_SUITE_P(
    Udev, NoMouse,
    ::testing::Values(
        Discovery{"NoInputDevices", [](InputTestbed&, const Folder&) {},
                  "no event devices in /dev/input"},
        Discovery{"NonDevicesAreNamed",
                  [](InputTestbed& testbed, const Folder& f) {
                    // Nodes that udev calls mice but are a file, a pipe and a folder, which
                    // open but libevdev cannot take, and a keyboard, which is not opened.
                    const InputDescription mouse = DescriptionOf(FakeKind::kMouse);
                    std::ofstream(f / "file") << "not a device";
                    testbed.Add("event0", 64, mouse, f / "file");
                    mkfifo((f / "pipe").c_str(), 0644);
                    testbed.Add("event1", 65, mouse, f / "pipe");
                    fs::create_directory(f / "folder");
                    testbed.Add("event2", 66, mouse, f / "folder");
                    testbed.Add("event3", 67, DescriptionOf(FakeKind::kKeyboard), f / "file");
                  },
                  "no mouse could be opened in /dev/input (event0: Inappropriate ioctl for "
                  "device, event1: Inappropriate ioctl for device, event2: Inappropriate ioctl "
                  "for device)",
                  "tachometer: cannot open /dev/input/event0: Inappropriate ioctl for device\n"
                  "tachometer: cannot open /dev/input/event1: Inappropriate ioctl for device\n"
                  "tachometer: cannot open /dev/input/event2: Inappropriate ioctl for device\n",
                  5},
        Discovery{"MouseWithoutANode",
                  [](InputTestbed& testbed, const Folder& f) {
                    testbed.Add("event3", 67, DescriptionOf(FakeKind::kMouse), f / "gone");
                  },
                  "no mouse could be opened in /dev/input (event3: No such file or directory)",
                  "tachometer: cannot open /dev/input/event3: No such file or directory\n", 5}),
    [](const ::testing::TestParamInfo<Discovery>& param) { return param.param.name; });

// The program, or what starts it, run on one fake mouse, event3.
struct OneMouseRun {
  std::unique_ptr<EvdevSession> session;  // null, with the reason, where no fake can be made
  std::unique_ptr<Program> program;       // null when it did not start waiting on event3
};

OneMouseRun StartOnOneMouse(std::string* why, const std::string& path,
                            const ProgramOptions& options = {}) {
  OneMouseRun run;
  run.session = EvdevSession::Open(why);
  if (!run.session) return run;
  run.session->Plug("event3", FakeKind::kMouse);
  auto program = std::make_unique<Program>(path, options);
  SleepWatch sleeps(run.session->fake(), "event3", program->pid());
  if (sleeps.Asleep()) run.program = std::move(program);
  return run;
}

// With few descriptors left, udev's records of a node cannot be read, nor the node opened:
// each mouse is watched or named with the reason, none passed over without a word.
TEST(ProgramOnFakeMice, MiceBeyondTheDescriptorLimitAreNamed) {
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  const std::string prlimit = FindOnPath("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "prlimit (package util-linux) is missing";
  std::vector<std::string> mice;
  for (int i = 10; i < 40; ++i) mice.push_back("event" + std::to_string(i));
  for (const std::string& mouse : mice) session->Plug(mouse, FakeKind::kMouse);

  Program program(prlimit, {.arguments = {"--nofile=16", TACHOMETER_EVDEV}});
  // The end of the line that names the mice watched, the last it writes at start.
  const bool started = program.WaitForErr("Fake event device\"\n", std::chrono::seconds(20));
  program.Terminate(std::chrono::seconds(10));
  ASSERT_TRUE(started) << program.err();

  SCOPED_TRACE(program.err());
  int watched = 0, named = 0;
  for (const std::string& mouse : mice) {
    if (program.err().find(" " + mouse + " \"Fake event device\"") != std::string::npos)
      ++watched;
    else if (program.err().find("/dev/input/" + mouse + ": Too many open files\n") !=
             std::string::npos)
      ++named;
    else
      ADD_FAILURE() << mouse << " is neither watched nor named";
  }
  EXPECT_GT(watched, 0);
  EXPECT_GT(named, 0);
  EXPECT_FALSE(HasControlByte(program.err(), "\n"));
}

// Mice plugged in while the program runs with few descriptors left: as at start, each is
// watched or named with the reason.
TEST(ProgramOnFakeMice, MicePluggedInBeyondTheDescriptorLimitAreNamed) {
  const std::string prlimit = FindOnPath("prlimit");
  if (prlimit.empty()) GTEST_SKIP() << "prlimit (package util-linux) is missing";
  std::string why;
  OneMouseRun run =
      StartOnOneMouse(&why, prlimit, {.arguments = {"--nofile=16", TACHOMETER_EVDEV}});
  if (!run.session) GTEST_SKIP() << why;
  ASSERT_TRUE(run.program) << "the program did not start waiting on event3";
  Program& program = *run.program;
  FakeEvdev& fake = run.session->fake();

  // One at a time, as umockdev cannot queue many announcements for the program.
  bool ranOut = false;
  for (int i = 10; i < 40 && !ranOut; ++i) {
    const std::string mouse = "event" + std::to_string(i);
    run.session->Plug(mouse, FakeKind::kMouse);
    const std::string reason = "/dev/input/" + mouse + ": Too many open files\n";
    ASSERT_TRUE(Eventually([&] {
      ranOut = program.WaitForErr(reason, std::chrono::milliseconds(1));
      return ranOut || fake.CountsOf(mouse).openNow == 1;
    })) << mouse
        << " is neither watched nor named:\n"
        << program.err();
  }
  EXPECT_TRUE(ranOut) << "the descriptors never ran out";
}

// A mouse plugged in while the program runs whose node cannot be opened (here, as at the
// descriptor limit) is named with the reason, as at start.
TEST(ProgramOnFakeMice, MousePluggedInThatCannotBeOpenedIsNamed) {
  std::string why;
  OneMouseRun run = StartOnOneMouse(&why, TACHOMETER_EVDEV);
  if (!run.session) GTEST_SKIP() << why;
  ASSERT_TRUE(run.program) << "the program did not start waiting on event3";
  Program& program = *run.program;
  FakeEvdev& fake = run.session->fake();
  fake.RefuseOpens("event10", EMFILE);
  run.session->Plug("event10", FakeKind::kMouse);
  EXPECT_TRUE(program.WaitForErr(
      "tachometer: cannot open /dev/input/event10: Too many open files\n", kFakePatience))
      << program.err();
}

// Reads what the program writes until it has shown `count` whole readouts; false if it has
// not within kProgramLimit.
bool WaitForReadouts(Program& program, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kProgramLimit;
  while (ShownReadouts(program.out()).size() < count || !program.out().ends_with("\u255D\n")) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    program.WaitForOut("\a", std::chrono::milliseconds(50));  // never written: just reads
  }
  return true;
}

// Two turns, then the wheel stops and nothing else comes: each readout comes with the turn's
// last notch, not at some later event.
TEST(ProgramOnFakeMice, TwoTurnsThenNothingShowBoth) {
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  session->Plug("event2", FakeKind::kKeyboard);
  session->Plug("event3", FakeKind::kMouse);
  FakeEvdev& fake = session->fake();
  Program program(TACHOMETER_EVDEV);

  // Each step is fed once the program has taken the last and sleeps again.
  SleepWatch sleeps(fake, "event3", program.pid());
  const bool started = sleeps.Asleep();
  fake.Feed("event3", WheelFrames(24));
  const bool firstShown =
      started && sleeps.Asleep() && program.WaitForOut(kPrompt + kFirstReadout, kProgramLimit);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  fake.Feed("event3", WheelFrames(24));
  const bool secondTaken = firstShown && sleeps.Asleep();
  const bool secondShown = secondTaken && WaitForReadouts(program, 2);
  const std::string beforeTheChord = program.out();
  fake.Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)}));
  const ExitStatus exitCode = program.WaitForExit(kProgramLimit);

  EXPECT_TRUE(firstShown) << "no readout of the first turn without a further event: "
                          << program.out();
  EXPECT_TRUE(secondShown) << "no readout of the second turn without a further event: "
                           << beforeTheChord;
  EXPECT_EQ(exitCode, 0);
  const std::vector<ShownReadout> readouts = ShownReadouts(program.out());
  ASSERT_EQ(readouts.size(), 2u) << program.out();
  EXPECT_GE(readouts[1].diff, 100u) << "timed from the first turn's end";
  EXPECT_EQ(program.out(),
            kPrompt + kFirstReadout +
                FramedReadout(" DIFF:" + std::to_string(readouts[1].diff) + "ms --> " +
                              std::to_string(RpmFor(readouts[1].diff)) + " rpm --> " +
                              RimSpeedFor(readouts[1].diff, 23) + " m/s ") +
                kExiting);
  EXPECT_EQ(program.err(),
            "tachometer: watching event devices in /dev/input: event3 \"Fake event device\"\n");
  EXPECT_EQ(fake.CountsOf("event2").opens, 0);
}

// A wheel with a resolution multiplier of 8, as the kernel reports it: 15 fractions a report,
// and a detent beside the fractions that complete one. --count shows the fractions: 100 of
// them are 12.5 notches, 12.5 / 24 turn and π × 23 mm × 12.5 / 24 = 37.6 mm of rim.
TEST(ProgramOnFakeMice, CountsTheFractionsOfAHighResolutionWheel) {
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  session->Plug("event3", FakeKind::kMouse);
  FakeEvdev& fake = session->fake();
  Program program(TACHOMETER_EVDEV, {.arguments = {"--count"}});
  SleepWatch sleeps(fake, "event3", program.pid());
  ASSERT_TRUE(sleeps.Asleep()) << "the program did not start watching";
  std::vector<input_event> reports;
  for (int report = 1; report <= 100; ++report) {
    std::vector<input_event> events = {InputEvent(EV_REL, REL_WHEEL_HI_RES, 15)};
    if (report % 8 == 0) events.push_back(InputEvent(EV_REL, REL_WHEEL, 1));
    const std::vector<input_event> frame = Frame(events);
    reports.insert(reports.end(), frame.begin(), frame.end());
  }
  fake.Feed("event3", reports);
  ASSERT_TRUE(sleeps.Asleep());
  const std::string count = FramedReadout(" COUNT:12.50 notches --> 0.52 turns --> 0.038 m ");
  const bool shown = program.WaitForOut(count, kProgramLimit);
  fake.Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)}));
  ASSERT_EQ(program.WaitForExit(kProgramLimit), 0);
  EXPECT_TRUE(shown) << program.out();
  EXPECT_TRUE(program.out().ends_with(count + kExiting)) << program.out();
}

// A wheel of 12 notches per turn and 50 mm across, named on the command line and turned
// once in about a third of a second: a readout every 12 notches, with the figures of the time
// the turn took, and each readout in the log.
TEST(ProgramOnFakeMice, WheelAndLogOptions) {
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  session->Plug("event3", FakeKind::kMouse);
  FakeEvdev& fake = session->fake();
  Folder folder;
  const std::string log = folder / "run.csv";
  Program program(TACHOMETER_EVDEV,
                  {.arguments = {"--steps", "12", "--diameter", "50", "--log", log}});
  const std::vector<input_event> wake = Frame({InputEvent(EV_REL, REL_X, 1)});
  using Clock = std::chrono::steady_clock;
  // Feeds the notches, which the fake stamps as it takes them; when the last was fed, on the
  // wall clock, and the readings of the test's clock just before and after it was fed.
  const auto turn = [&](int notches, Clock::time_point* ended, std::int64_t* endedWall) {
    fake.Feed("event3", WheelFrames(notches - 1));
    *endedWall = WallClockNow();
    ended[0] = Clock::now();
    fake.Feed("event3", WheelFrames(1));
    ended[1] = Clock::now();
    fake.Feed("event3", wake);
  };

  SleepWatch sleeps(fake, "event3", program.pid());
  const bool started = sleeps.Asleep();
  fake.Feed("event3", WheelFrames(11));
  fake.Feed("event3", wake);
  const bool elevenTaken = started && sleeps.Asleep();
  // Taken in and slept on: a readout would be in the pipe by now.
  const bool elevenShown = program.WaitForOut("DIFF", std::chrono::milliseconds(200));
  Clock::time_point firstEnded[2], secondEnded[2];
  std::int64_t firstEndedWall = 0, secondEndedWall = 0;
  turn(1, firstEnded, &firstEndedWall);
  const bool firstTurnTaken = elevenTaken && sleeps.Asleep();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  turn(12, secondEnded, &secondEndedWall);
  const bool secondTurnTaken = firstTurnTaken && sleeps.Asleep();
  fake.Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)}));
  const ExitStatus exitCode = program.WaitForExit(kProgramLimit);

  EXPECT_TRUE(secondTurnTaken);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(program.err(),
            "tachometer: watching event devices in /dev/input: event3 \"Fake event device\"\n");
  EXPECT_FALSE(elevenShown) << "eleven notches are no turn";
  const std::vector<ShownReadout> readouts = ShownReadouts(program.out());
  ASSERT_EQ(readouts.size(), 2u) << program.out();
  const ShownReadout& shown = readouts[1];
  // Stamped as fed: between the readings around each feed, give or take the millisecond each
  // stamp is truncated to.
  const auto milliseconds = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  EXPECT_GE(shown.diff, milliseconds(secondEnded[0] - firstEnded[1]) - 1);
  EXPECT_LE(shown.diff, milliseconds(secondEnded[1] - firstEnded[0]) + 1);
  EXPECT_EQ(program.out(), kPrompt + kFirstReadout +
                               FramedReadout(" DIFF:" + std::to_string(shown.diff) + "ms --> " +
                                             std::to_string(RpmFor(shown.diff)) + " rpm --> " +
                                             RimSpeedFor(shown.diff, 50) + " m/s ") +
                               kExiting);

  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::string wrong;
  const std::vector<LogEntry> entries = ReadLog(text.str(), &wrong);
  EXPECT_EQ(wrong, "") << text.str();
  ASSERT_EQ(entries.size(), 2u) << text.str();
  EXPECT_EQ(entries[0].figures, "0,0,0.000");
  EXPECT_EQ(entries[1].figures, std::to_string(shown.diff) + "," +
                                    std::to_string(RpmFor(shown.diff)) + "," +
                                    RimSpeedFor(shown.diff, 50, 3));
  EXPECT_NEAR(static_cast<double>(entries[0].unixMilliseconds), double(firstEndedWall), 20);
  EXPECT_NEAR(static_cast<double>(entries[1].unixMilliseconds), double(secondEndedWall), 20);
}

struct Untouched {
  std::string name;
  std::vector<std::string> arguments;
  int exitCode;
};

void PrintTo(const Untouched& u, std::ostream* os) { *os << u.name; }

class ProgramEndingAtOnce : public ::testing::TestWithParam<Untouched> {};

// Answered or refused before any device is looked at.
TEST_P(ProgramEndingAtOnce, OpensNoDevice) {
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  session->Plug("event3", FakeKind::kMouse);
  const ProgramRun run = RunProgram(TACHOMETER_EVDEV, {.arguments = GetParam().arguments});
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_EQ(run.err.find("watching"), std::string::npos) << run.err;
  EXPECT_EQ(session->fake().CountsOf("event3").opens, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ProgramEndingAtOnce,
    ::testing::Values(Untouched{"Help", {"--help"}, 0}, Untouched{"Version", {"-V"}, 0},
                      Untouched{"WrongSteps", {"--steps", "0"}, 2},
                      Untouched{"UnknownOption", {"--bogus"}, 2},
                      Untouched{
                          "LogThatCannotBeOpened", {"--log", "/nonexistent-folder/run.csv"}, 2}),
    [](const ::testing::TestParamInfo<Untouched>& param) { return param.param.name; });

// A mouse whose every report carries the same wheel events, fed one report at a time.
struct WheelReports {
  std::string name;
  std::vector<input_event> report;  // the events of one report, before its SYN_REPORT
  int notches;                      // notches of one report, either way
};

void PrintTo(const WheelReports& r, std::ostream* os) { *os << r.name; }

class ProgramOnAFastWheel : public ::testing::TestWithParam<WheelReports> {};

// Two turns, the second a while after the first: no readout until a turn's last report, and
// the second turn timed from report to report as the mouse delivered them.
TEST_P(ProgramOnAFastWheel, CountsEveryNotchAndTimesTheTurnByItsReports) {
  const WheelReports& r = GetParam();
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  session->Plug("event3", FakeKind::kMouse);
  FakeEvdev& fake = session->fake();
  Program program(TACHOMETER_EVDEV);
  SleepWatch sleeps(fake, "event3", program.pid());
  ASSERT_TRUE(sleeps.Asleep()) << "the program did not start watching";

  using Clock = std::chrono::steady_clock;
  int notches = 0;
  // The fake stamps a report while it is fed: between these two readings of the clock.
  Clock::time_point feedingEnd[2][2];
  for (int turn = 0; turn < 2; ++turn) {
    const std::string before = program.out();
    while (notches + r.notches < 24 * (turn + 1)) {
      fake.Feed("event3", Frame(r.report));
      notches += r.notches;
      ASSERT_TRUE(sleeps.Asleep()) << "report " << notches / r.notches;
    }
    fake.Feed("event3", Frame({InputEvent(EV_REL, REL_X, 1)}));
    ASSERT_TRUE(sleeps.Asleep());
    EXPECT_EQ(program.out(), before) << "a readout before the turn's last report";
    feedingEnd[turn][0] = Clock::now();
    fake.Feed("event3", Frame(r.report));  // the report that ends the turn
    feedingEnd[turn][1] = Clock::now();
    notches += r.notches;
    ASSERT_TRUE(sleeps.Asleep());
    fake.Feed("event3",
              Frame({InputEvent(EV_REL, REL_X, 1)}));  // shown by now; a movement changes nothing
    ASSERT_TRUE(sleeps.Asleep());
    if (turn == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  fake.Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)}));
  ASSERT_EQ(program.WaitForExit(kProgramLimit), 0);

  const std::string diff = " DIFF:";
  const std::size_t first = program.out().find(diff);
  const std::size_t second = program.out().find(diff, first + 1);
  ASSERT_NE(second, std::string::npos) << program.out();
  EXPECT_EQ(program.out().find(diff, second + 1), std::string::npos) << "more than two readouts";
  const std::string firstTurn = kPrompt + kFirstReadout;
  EXPECT_EQ(program.out().substr(0, firstTurn.size()), firstTurn);
  const auto milliseconds = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  // Whole milliseconds of each stamp: one more either way.
  const double shortest = milliseconds(feedingEnd[1][0] - feedingEnd[0][1]) - 1;
  const double longest = milliseconds(feedingEnd[1][1] - feedingEnd[0][0]) + 1;
  const double shown = std::stod(program.out().substr(second + diff.size()));
  EXPECT_GE(shown, shortest);
  EXPECT_LE(shown, longest);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ProgramOnAFastWheel,
    ::testing::Values(
        WheelReports{"TwoNotches", {InputEvent(EV_REL, REL_WHEEL, 2)}, 2},
        WheelReports{"FiveNotches", {InputEvent(EV_REL, REL_WHEEL, 5)}, 5},
        WheelReports{"TwoNotchesTheOtherWay", {InputEvent(EV_REL, REL_WHEEL, -2)}, 2},
        // A high-resolution wheel says each notch twice: the notch and its 120 fractions.
        WheelReports{"HighResolutionBesideTheNotch",
                     {InputEvent(EV_REL, REL_WHEEL, 1), InputEvent(EV_REL, REL_WHEEL_HI_RES, 120)},
                     1}),
    [](const ::testing::TestParamInfo<WheelReports>& param) { return param.param.name; });

// The program's open descriptors, each with what it refers to.
std::map<int, std::string> OpenDescriptors(pid_t pid) {
  std::map<int, std::string> open;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    const fs::path target = fs::read_symlink(entry.path(), unreadable);
    open[std::stoi(entry.path().filename().string())] = target.string();
  }
  return open;
}

// What `now` holds that `before` did not.
std::string Added(const std::map<int, std::string>& now, const std::map<int, std::string>& before) {
  std::string text;
  for (const auto& [fd, target] : now)
    if (!before.contains(fd) || before.at(fd) != target)
      text += " " + std::to_string(fd) + " -> " + target + ";";
  return text;
}

// A hundred mice come and go while another stays: each takes its descriptors with it.
TEST(ProgramOnFakeMice, MiceUnpluggedLeaveNoDescriptorOpen) {
  std::string why;
  OneMouseRun run = StartOnOneMouse(&why, TACHOMETER_EVDEV);
  if (!run.session) GTEST_SKIP() << why;
  ASSERT_TRUE(run.program) << "the program did not start waiting on event3";
  EvdevSession* session = run.session.get();
  Program& program = *run.program;
  FakeEvdev& fake = session->fake();
  const std::map<int, std::string> before = OpenDescriptors(program.pid());
  ASSERT_FALSE(before.empty()) << "cannot read the program's descriptors";

  for (int cycle = 0; cycle < 100; ++cycle) {
    const std::string node = "event" + std::to_string(10 + cycle);
    session->Plug(node, FakeKind::kMouse);
    ASSERT_TRUE(Eventually([&] {
      const FakeNodeCounts counts = fake.CountsOf(node);
      return counts.openNow == 1 && counts.idlePolls > 0;  // opened, kept and waited on
    })) << "the program did not watch "
        << node;
    // Read at a wake-up that also takes udev's announcements of the node, so none is left
    // to open it again once it is gone: umockdev's library leaks a socket on a failed open.
    fake.Feed(node, Frame({InputEvent(EV_REL, REL_X, 1)}));
    ASSERT_TRUE(Eventually([&] { return fake.CountsOf(node).reads == 1; }))
        << "the program did not read " << node;
    session->Unplug(node);
    std::map<int, std::string> now;
    ASSERT_TRUE(Eventually([&] { return (now = OpenDescriptors(program.pid())) == before; }))
        << node << " was unplugged, and the program holds " << now.size() << " descriptors, "
        << before.size() << " before it was plugged; those added:" << Added(now, before);
  }
  fake.Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)}));
  EXPECT_EQ(program.WaitForExit(kProgramLimit), 0) << program.err();
}

}  // namespace
