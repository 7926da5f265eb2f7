// The whole program on the event devices of a folder: what it says when it finds no mouse,
// and a turn of a fake mouse's wheel becoming a readout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/evdev_session.h"
#include "tests/program_output.h"
#include "tests/run_program.h"

namespace fs = std::filesystem;

namespace {

// Follows the source's reason on the same line in every no-mouse case.
const std::string kAccessHint = ": reading mice needs membership of the 'input' group, or root\n";

// A fresh folder standing for /dev/input, with one beside it for /sys/class/input.
class Folders {
 public:
  Folders() {
    // mkdtemp fills in the XXXXXX of the string's own buffer.
    std::string pattern = (fs::temp_directory_path() / "evdev-program-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    root_ = pattern;
    fs::create_directory(nodes());
    fs::create_directory(descriptions());
  }
  ~Folders() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing while a test unwinds.
    fs::remove_all(root_, ignored);
  }
  fs::path nodes() const { return root_ / "input"; }
  fs::path descriptions() const { return root_ / "class"; }
  // Writes the same `rel` and `key` capability files as EvdevSession::Plug, but with no node
  // behind them.
  void Describe(const std::string& name, FakeKind kind) const {
    const fs::path capabilities = descriptions() / name / "device" / "capabilities";
    fs::create_directories(capabilities);
    for (const char* type : {"rel", "key"})
      std::ofstream(capabilities / type) << FakeEvdev::CapabilityText(kind, type) << "\n";
  }

 private:
  fs::path root_;
};

// Points the test source at the two folders through the variables it reads with getenv.
ProgramOptions Watching(const std::string& nodes, const std::string& descriptions) {
  return {{"TACHOMETER_EVDEV_NODES=" + nodes, "TACHOMETER_EVDEV_DESCRIPTIONS=" + descriptions}};
}

// One no-mouse case: `lay` fills the fresh folders, and `reason` gives the source's failure reason
// for the nodes folder.
struct Discovery {
  std::string name;
  std::function<void(const Folders&)> lay;
  std::function<std::string(const std::string& nodes)> reason;
};

// Makes gtest print a case by its name.
void PrintTo(const Discovery& d, std::ostream* os) { *os << d.name; }

class NoMouse : public ::testing::TestWithParam<Discovery> {};

// The source's reason, with the access hint, comes first on standard error; the program's own
// failure line follows it.
TEST_P(NoMouse, HookInstallationFailsWithAnExplanation) {
  Folders folders;
  GetParam().lay(folders);
  const ProgramRun run =
      RunProgram(TACHOMETER_EVDEV, Watching(folders.nodes(), folders.descriptions()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tachometer: " + GetParam().reason(folders.nodes()) + kAccessHint +
                         "SetWindowsHookEx() failed, le = 1167\n");
}

// Expected for both an empty folder and one where every entry must be passed over.
std::string NoMouseAmong(const std::string& nodes) {
  return "no mouse among the event devices in " + nodes;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, NoMouse,
    ::testing::Values(Discovery{"Empty", [](const Folders&) {}, NoMouseAmong},
                      Discovery{"NonDevicesAreIgnored",
                                [](const Folders& f) {
                                  // Files and a pipe that sysfs calls mice, and some it knows
                                  // nothing of.
                                  std::ofstream(f.nodes() / "event0") << "not a device";
                                  f.Describe("event0", FakeKind::kMouse);
                                  // A pipe described as a mouse.
                                  mkfifo((f.nodes() / "event1").c_str(), 0644);
                                  f.Describe("event1", FakeKind::kMouse);
                                  std::ofstream(f.nodes() / "event2") << "not described";
                                  // A directory with an event node's name, described as a mouse.
                                  fs::create_directory(f.nodes() / "event3");
                                  f.Describe("event3", FakeKind::kMouse);
                                  // A file whose name is not an event node's.
                                  std::ofstream(f.nodes() / "mouse0") << "not an event node";
                                },
                                NoMouseAmong},
                      Discovery{"MissingFolder", [](const Folders& f) { fs::remove(f.nodes()); },
                                [](const std::string& nodes) {
                                  // The parenthesised text is strerror of ENOENT.
                                  return "cannot read " + nodes + " (No such file or directory)";
                                }}),
    [](const ::testing::TestParamInfo<Discovery>& param) { return param.param.name; });

// The program running in the background, so the test can play the mouse meanwhile.
class BackgroundProgram {
 public:
  // The thread starts in the constructor, so the program runs from here on.
  BackgroundProgram(const std::string& path, const ProgramOptions& options)
      : runner_([this, path, options] { run_ = RunProgram(path, options); }) {}
  // Must be called once before destruction: a still-joinable std::thread ends the process with
  // std::terminate. The join also makes run_ complete before it is read.
  ProgramRun Finish() {
    runner_.join();
    return run_;
  }

 private:
  ProgramRun run_;
  // Declared after run_, so run_ is constructed before the thread can assign to it.
  std::thread runner_;
};

TEST(ProgramOnFakeMice, TurnOfTheWheelGivesAReadout) {
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  // Skipped wherever FUSE cannot be mounted.
  if (!session) GTEST_SKIP() << why;
  // A keyboard, which the program must never open.
  session->Plug("event2", FakeKind::kKeyboard);
  session->Plug("event3", FakeKind::kMouse);
  FakeEvdev& fake = session->fake();
  BackgroundProgram program(TACHOMETER_EVDEV, Watching(session->nodes(), session->descriptions()));

  // Each step is fed once the program has taken the last and sleeps again.
  int idle = 0;
  // Waits until event3's idle poll count passes the last one seen, then records the new count;
  // false after ten seconds.
  const auto asleep = [&] {
    const bool waiting = Eventually([&] { return fake.CountsOf("event3").idlePolls > idle; });
    idle = fake.CountsOf("event3").idlePolls;
    return waiting;
  };
  const bool started = asleep();
  fake.Feed("event3", WheelFrames(24));
  // Each wait runs only if the one before succeeded, so one failure does not cost ten seconds at
  // every later step.
  const bool turned = started && asleep();
  fake.Feed("event3", Frame({InputEvent(EV_REL, REL_X, 1)}));  // the wake-up that shows it
  const bool shown = turned && asleep();
  // Both buttons down in one frame end the program, as its prompt says.
  fake.Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)}));
  const ProgramRun run = program.Finish();

  EXPECT_TRUE(started && turned && shown);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Press both left and right mouse buttons to exit...\n" +
                         FramedReadout(" DIFF:0ms --> 0 rpm --> 0.00 m/s ") + "Exiting...\n");
  EXPECT_EQ(run.err, "tachometer: watching event devices in " + session->nodes() +
                         ": event3 \"Fake event device\"\n");
  EXPECT_EQ(fake.CountsOf("event2").opens, 0);
}

}  // namespace
