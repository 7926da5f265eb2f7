// The wheel remembered per mouse (--calibrate MM --device SPEC) on fake event devices: saved
// where the XDG rules say, used again when --device chooses that mouse, and the file kept
// whole whatever is wrong with it; and the notches a turn the system knows for a mouse.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/evdev_session.h"
#include "tests/support/program_output.h"
#include "tests/support/real_devices.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Two of one model, each with its serial number, as udev's usb_id names them.
const std::string kFirstById =
    "/dev/input/by-id/usb-Logitech_G502_HERO_Gaming_Mouse_0E6D395D3333-event-mouse";
const std::string kSecondById =
    "/dev/input/by-id/usb-Logitech_G502_HERO_Gaming_Mouse_1A2B3C4D5E6F-event-mouse";
// A mouse without one: its by-id link names only the model.
const std::string kPlainById = "/dev/input/by-id/usb-Logitech_USB_Optical_Mouse-event-mouse";

InputDescription Mouse(const std::string& name, const std::string& byId, const std::string& serial,
                       const std::string& port) {
  InputDescription d = DescriptionOf(FakeKind::kMouse);
  d.name = name;
  d.vendor = "046d";
  d.product = name.find("G502") != std::string::npos ? "c08b" : "c077";
  d.links = {byId, "/dev/input/by-path/pci-0000:00:14.0-usb-0:" + port + ":1.0-event-mouse"};
  if (!serial.empty()) d.udevMarks.push_back("ID_SERIAL_SHORT=" + serial);
  return d;
}

// event3 and event4: two mice of one model told apart by their serials; event5 one without.
std::unique_ptr<EvdevSession> ThreeMice(std::string* why) {
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(why);
  if (!session) return nullptr;
  session->Plug("event3", FakeKind::kMouse,
                Mouse("Logitech G502 HERO Gaming Mouse", kFirstById, "0E6D395D3333", "2"));
  session->Plug("event4", FakeKind::kMouse,
                Mouse("Logitech G502 HERO Gaming Mouse", kSecondById, "1A2B3C4D5E6F", "3"));
  session->Plug("event5", FakeKind::kMouse,
                Mouse("Logitech USB Optical Mouse", kPlainById, "", "4"));
  return session;
}

const std::vector<input_event> kWake = Frame({InputEvent(EV_REL, REL_X, 1)});
const std::vector<input_event> kChord =
    Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)});
// After the chord, so that the next run's chord presses the buttons again.
const std::vector<input_event> kRelease =
    Frame({InputEvent(EV_KEY, BTN_LEFT, 0), InputEvent(EV_KEY, BTN_RIGHT, 0)});

// A folder of its own for the configuration, removed with it.
class ConfigHome {
 public:
  ConfigHome() {
    char folder[] = "/tmp/tachometer-home-XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("cannot make a folder");
    path_ = folder;
  }
  ~ConfigHome() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  // The environment where $XDG_CONFIG_HOME is `config` (unset: none) and $HOME this folder.
  std::vector<std::string> Environment(const std::string& config) const {
    return {"HOME=" + path_, config.empty() ? "XDG_CONFIG_HOME" : "XDG_CONFIG_HOME=" + config};
  }

 private:
  std::string path_;
};

// The three mice, and a home of its own for each test; skipped where fake devices cannot be
// made.
class ThreeMiceAndAHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    session = ThreeMice(&why);
    if (!session) GTEST_SKIP() << why;
  }

  std::unique_ptr<EvdevSession> session;
  ConfigHome home;
};

class RememberedWheel : public ThreeMiceAndAHome {};

// A run on `node`: the program's arguments, then `notches` notches and the chord.
ProgramRun Roll(EvdevSession& session, const std::string& node, int notches,
                const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment) {
  FakeEvdev& fake = session.fake();
  Program program(TACHOMETER_EVDEV, {.arguments = arguments, .environment = environment});
  // The prompt comes once the nodes are open: the runs before left idle polls of their own.
  EXPECT_TRUE(program.WaitForOut(kPrompt, kProgramLimit)) << program.err();
  SleepWatch sleeps(fake, node, program.pid());
  EXPECT_TRUE(sleeps.Asleep()) << program.err();
  fake.Feed(node, WheelFrames(notches));
  fake.Feed(node, kWake);
  EXPECT_TRUE(sleeps.Asleep());
  fake.Feed(node, kChord);
  const ExitStatus status = program.WaitForExit(kProgramLimit);
  fake.Feed(node, kRelease);
  return {status, program.out(), program.err()};
}

// What a run says before its readouts: the source, and with --device the mouse it counts.
std::string Watching(const std::string& node) {
  return "tachometer: watching event devices in /dev/input: event3 \"Fake event device\" event4 "
         "\"Fake event device\" event5 \"Fake event device\"; counting the wheel of " +
         node + " only\n";
}

// 2000 mm in 332 notches: 6.024 mm a notch, twice the build's wheel, so a speed from the
// remembered wheel is told from the build's at any turn time.
std::vector<std::string> Calibrating(const std::string& spec) {
  return {"--calibrate", "2000", "--device", spec};
}

const std::string kCalibrated =
    "2000 mm in 332 notches: 6.024 mm a notch; with 24 notches a turn the wheel rolls as 46.02 "
    "mm across: --diameter 46.02\n";

TEST_F(RememberedWheel, IsSavedInAFolderItMakesAndSaidWhere) {
  const std::string config = home.path() + "/not/yet";
  const std::string file = config + "/tachometer/wheels";
  const ProgramRun run =
      Roll(*session, "event3", 332, Calibrating(kFirstById), home.Environment(config));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with(kExiting + kCalibrated)) << run.out;
  EXPECT_EQ(run.err, Watching("event3") + "tachometer: saved for this mouse (" + kFirstById +
                         ") in " + file + ": 6.024 mm a notch, 24 notches a turn\n");
  EXPECT_EQ(Contents(file), "6.024 24 default " + kFirstById + "\n");
  struct stat folder {};
  ASSERT_EQ(stat((config + "/tachometer").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// The turns' figures of a run on `node`: three turns, 150 ms apart or so.
struct Measured {
  ExitStatus exitCode;
  std::vector<ShownReadout> readouts;
  std::string err;
};

Measured Measure(EvdevSession& session, const std::string& node,
                 const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, int notchesPerTurn = 24) {
  FakeEvdev& fake = session.fake();
  Program program(TACHOMETER_EVDEV, {.arguments = arguments, .environment = environment});
  // The prompt comes once the nodes are open: the runs before left idle polls of their own.
  EXPECT_TRUE(program.WaitForOut(kPrompt, kProgramLimit)) << program.err();
  SleepWatch sleeps(fake, node, program.pid());
  EXPECT_TRUE(sleeps.Asleep()) << program.err();
  for (int turn = 0; turn < 3; ++turn) {
    fake.Feed(node, WheelFrames(notchesPerTurn));
    fake.Feed(node, kWake);
    EXPECT_TRUE(sleeps.Asleep());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  fake.Feed(node, kChord);
  const ExitStatus status = program.WaitForExit(kProgramLimit);
  fake.Feed(node, kRelease);
  return {status, ShownReadouts(program.out()), program.err()};
}

// The speed each timed turn shows is the rim's length a turn over the turn's time.
void ExpectRimOf(const std::vector<ShownReadout>& readouts, double mmPerTurn) {
  ASSERT_EQ(readouts.size(), 3u);
  for (std::size_t turn = 1; turn < readouts.size(); ++turn) {
    ASSERT_GT(readouts[turn].diff, 100u);
    EXPECT_NEAR(std::stod(readouts[turn].speed), mmPerTurn / readouts[turn].diff, 0.0051)
        << "turn " << turn << " of " << readouts[turn].diff << " ms";
  }
}

struct Again {
  std::string name;
  std::vector<std::string> arguments;  // after --device
  int notchesPerTurn;                  // of the turns fed
  double mmPerTurn;                    // the rim's that the speeds must show
  std::string said;                    // on standard error about the remembered wheel
};

void PrintTo(const Again& a, std::ostream* os) { *os << a.name; }

class RememberedWheelUsedAgain : public ThreeMiceAndAHome,
                                 public ::testing::WithParamInterface<Again> {};

TEST_P(RememberedWheelUsedAgain, GivesTheSpeedOfItsDistanceANotch) {
  const Again& a = GetParam();
  const std::vector<std::string> environment = home.Environment("");
  const std::string file = home.path() + "/.config/tachometer/wheels";
  ASSERT_EQ(Roll(*session, "event3", 332, Calibrating("/dev/input/event3"), environment).exitCode,
            0);
  std::vector<std::string> arguments = {"--device", kFirstById};
  arguments.insert(arguments.end(), a.arguments.begin(), a.arguments.end());
  const Measured run = Measure(*session, "event3", arguments, environment, a.notchesPerTurn);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Said before the mice are watched.
  EXPECT_EQ(run.err, "tachometer: using the wheel remembered for this mouse in " + file +
                         ": 6.024 mm a notch, 24 notches a turn" + a.said + "\n" +
                         Watching("event3"));
  ExpectRimOf(run.readouts, a.mmPerTurn);
}

INSTANTIATE_TEST_SUITE_P(
    Options, RememberedWheelUsedAgain,
    ::testing::Values(
        Again{"Alone", {}, 24, 6.024 * 24, ""},
        // Its distance a notch at the count --steps gives: 36 notches of 6.024 mm a
        // turn (at 12, 72.29 mm, it would pass for the build's wheel).
        Again{"WithSteps", {"--steps", "36"}, 36, 6.024 * 36, "; 36 notches a turn in this run"},
        // --diameter overrules the distance a notch: π × 10 mm a turn.
        Again{"OverruledByDiameter",
              {"--diameter", "10"},
              24,
              3.14159265358979 * 10,
              "; --diameter overrules its distance a notch"}),
    [](const ::testing::TestParamInfo<Again>& param) { return param.param.name; });

// --steps given when calibrating is remembered, and used again without it.
TEST_F(RememberedWheel, KeepsTheNotchesATurnThatStepsGave) {
  const std::vector<std::string> environment = home.Environment("");
  std::vector<std::string> arguments = Calibrating(kFirstById);
  arguments.insert(arguments.end(), {"--steps", "36"});
  ASSERT_EQ(Roll(*session, "event3", 332, arguments, environment).exitCode, 0);
  EXPECT_EQ(Contents(home.path() + "/.config/tachometer/wheels"),
            "6.024 36 given " + kFirstById + "\n");
  const Measured run = Measure(*session, "event3", {"--device", kFirstById}, environment, 36);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ExpectRimOf(run.readouts, 6.024 * 36);
}

TEST_F(RememberedWheel, TwoMiceWithSerialsAreToldApart) {
  const std::vector<std::string> environment = home.Environment("");
  const std::string file = home.path() + "/.config/tachometer/wheels";
  ASSERT_EQ(Roll(*session, "event3", 332, Calibrating(kFirstById), environment).exitCode, 0);
  const ProgramRun second = Roll(*session, "event4", 166, Calibrating(kSecondById), environment);
  EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
  // Neither shares its identity: no word of it.
  EXPECT_EQ(second.err.find("serial"), std::string::npos) << second.err;
  EXPECT_EQ(Contents(file),
            "6.024 24 default " + kFirstById + "\n12.048 24 default " + kSecondById + "\n");
  const Measured run = Measure(*session, "event4", {"--device", "/dev/input/event4"}, environment);
  ExpectRimOf(run.readouts, 12.048 * 24);
}

TEST_F(RememberedWheel, OfAMouseWithoutASerialIsSaidToBeShared) {
  const ProgramRun run =
      Roll(*session, "event5", 332, Calibrating("Optical"), home.Environment(""));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.err.ends_with(
      "tachometer: this mouse gives no serial number, so mice that look the same to the system "
      "(two of one model, mice behind one receiver) share what is saved for it\n"))
      << run.err;
}

// A relative $XDG_CONFIG_HOME is ignored, as the XDG rules say: ~/.config instead.
TEST_F(RememberedWheel, IgnoresARelativeConfigHome) {
  // A name of its own, beside the test where the program runs.
  const std::string relative = fs::path(home.path()).filename().string();
  const ProgramRun run =
      Roll(*session, "event3", 332, Calibrating(kFirstById), home.Environment(relative));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Contents(home.path() + "/.config/tachometer/wheels"),
            "6.024 24 default " + kFirstById + "\n");
  EXPECT_FALSE(fs::exists(relative));
  fs::remove_all(relative);
}

// A wheel beyond what --diameter takes is a length mistyped or a roll gone wrong: said, and
// not saved.
TEST_F(RememberedWheel, IsNotSavedBeyondTheDiametersLimit) {
  const ProgramRun run =
      Roll(*session, "event3", 332, {"--calibrate", "100000", "--device", kFirstById},
           home.Environment(""));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.out.ends_with("beyond --diameter's limit of 1000 mm\n")) << run.out;
  EXPECT_EQ(run.err, Watching("event3"));
  EXPECT_FALSE(fs::exists(home.path() + "/.config"));
}

// A line it cannot read is named, skipped and kept; the mouse's own line is replaced where
// it was.
TEST_F(RememberedWheel, KeepsALineItCannotRead) {
  const std::string file = home.path() + "/.config/tachometer/wheels";
  fs::create_directories(home.path() + "/.config/tachometer");
  std::ofstream(file) << "1.000 24 given " << kFirstById << "\nthis line is damaged\n"
                      << "2.000 24 default " << kSecondById << "\n";
  const ProgramRun run =
      Roll(*session, "event3", 332, Calibrating(kFirstById), home.Environment(""));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("tachometer: " + file +
                         " line 2 cannot be read: it is skipped, and kept as it is\n"),
            std::string::npos)
      << run.err;
  // The remembered wheel gave its notches a turn, which --steps gave: still given.
  EXPECT_EQ(Contents(file), "6.024 24 given " + kFirstById + "\nthis line is damaged\n" +
                                "2.000 24 default " + kSecondById + "\n");
}

// A file that is there read-only is left as it is: said, and the run ends as it would.
TEST_F(RememberedWheel, LeavesAReadOnlyFileAsItIs) {
  const std::string file = home.path() + "/.config/tachometer/wheels";
  fs::create_directories(home.path() + "/.config/tachometer");
  std::ofstream(file) << "2.000 24 default " << kSecondById << "\n";
  chmod(file.c_str(), 0444);
  const ProgramRun run =
      Roll(*session, "event3", 332, Calibrating(kFirstById), home.Environment(""));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.ends_with(kCalibrated)) << run.out;
  EXPECT_TRUE(
      run.err.ends_with("tachometer: cannot save the wheel in " + file + ": Permission denied\n"))
      << run.err;
  EXPECT_EQ(Contents(file), "2.000 24 default " + kSecondById + "\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(home.path() + "/.config/tachometer"),
                          fs::directory_iterator{}),
            1)
      << "a temporary file left behind";
}

// A file that cannot be read is reported, the run goes on with the build's wheel, and what
// is in it is not written over.
TEST_F(RememberedWheel, GoesOnWithoutAFileItCannotRead) {
  const std::string file = home.path() + "/.config/tachometer/wheels";
  // A folder where the file should be: no user, root included, can read it as a file.
  fs::create_directories(file);
  const ProgramRun run =
      Roll(*session, "event3", 332, Calibrating(kFirstById), home.Environment(""));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "tachometer: cannot read the remembered wheels in " + file +
                         ": Is a directory; the options' and the build's figures count\n" +
                         Watching("event3") + "tachometer: not saved: " + file +
                         " could not be read, and writing it would lose its lines\n");
  EXPECT_TRUE(fs::is_directory(file));
}

class CalibrationInterrupted : public ThreeMiceAndAHome,
                               public ::testing::WithParamInterface<bool> {};

// Ctrl-C abandons a calibration, with --summary too: no line, nothing saved.
TEST_P(CalibrationInterrupted, SavesNothing) {
  std::vector<std::string> arguments = Calibrating(kFirstById);
  if (GetParam()) arguments.push_back("--summary");
  FakeEvdev& fake = session->fake();
  Program program(TACHOMETER_EVDEV, {.arguments = arguments, .environment = home.Environment("")});
  ASSERT_TRUE(program.WaitForOut(kPrompt, kProgramLimit)) << program.err();
  SleepWatch sleeps(fake, "event3", program.pid());
  ASSERT_TRUE(sleeps.Asleep()) << program.err();
  fake.Feed("event3", WheelFrames(332));
  fake.Feed("event3", kWake);
  ASSERT_TRUE(sleeps.Asleep());
  ASSERT_EQ(kill(program.pid(), SIGINT), 0);
  const ExitStatus status = program.WaitForExit(kProgramLimit);
  EXPECT_FALSE(status == 0) << status;
  EXPECT_EQ(program.out().find("mm a notch"), std::string::npos) << program.out();
  EXPECT_EQ(program.err(), Watching("event3"));
  EXPECT_FALSE(fs::exists(home.path() + "/.config"));
}

INSTANTIATE_TEST_SUITE_P(Summary, CalibrationInterrupted, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "WithSummary" : "Alone";
                         });

// The notches a turn the system's mouse database gives, as udev's properties of three mice
// behind Logitech receivers (their capabilities a real MX Anywhere 3's): event3 an M325,
// whose entry gives only the angle; event4 a Zowie FK2, count and angle; event5 one that the
// database does not know.
const std::string kM325ById = "/dev/input/by-id/usb-Logitech_USB_Receiver-if02-event-mouse";
const std::string kZowieById = "/dev/input/by-id/usb-Zowie_FK2-event-mouse";

InputDescription KnownMouse(const std::string& name, const std::string& product,
                            const std::string& byId, std::vector<std::string> properties) {
  InputDescription d = RealDeviceOfKind("ReceiverMouseWithConsumerKeys").description;
  d.name = name;
  d.vendor = "046d";
  d.product = product;
  d.links = {byId};
  d.udevMarks.insert(d.udevMarks.end(), properties.begin(), properties.end());
  return d;
}

class KnownWheels : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    session = EvdevSession::Open(&why);
    if (!session) GTEST_SKIP() << why;
    session->Plug("event3", FakeKind::kMouse,
                  KnownMouse("Logitech M325", "400a", kM325ById, {"MOUSE_WHEEL_CLICK_ANGLE=20"}));
    session->Plug("event4", FakeKind::kMouse,
                  KnownMouse("Zowie FK2", "c08b", kZowieById,
                             {"MOUSE_WHEEL_CLICK_COUNT=16", "MOUSE_WHEEL_CLICK_ANGLE=23"}));
    session->Plug("event5", FakeKind::kMouse,
                  KnownMouse("Logitech USB Optical Mouse", "c077", kPlainById, {}));
  }

  std::unique_ptr<EvdevSession> session;
  ConfigHome home;
};

const double kBuildsRimMm = 3.14159265358979 * 23;

std::string SystemCountLine(int notches, const std::string& key, const std::string& property) {
  return "tachometer: " + std::to_string(notches) + " notches a turn, as the system knows this " +
         "mouse (" + key + ") by its " + property + "; --steps sets another\n";
}

TEST_F(KnownWheels, IsListedWithEachMouseThatHasOne) {
  const ProgramRun run = RunProgram(TACHOMETER_EVDEV, {.arguments = {"--list-devices"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "/dev/input/event3 046d:400a \"Logitech M325\" readable 18 notches a turn " +
                kM325ById + "\n/dev/input/event4 046d:c08b \"Zowie FK2\" readable 16 notches a " +
                "turn " + kZowieById + "\n/dev/input/event5 046d:c077 \"Logitech USB Optical " +
                "Mouse\" readable " + kPlainById + "\n");
}

// Turns of the system's count timed true: the build's 23 mm wheel at each turn's time.
TEST_F(KnownWheels, CountsTheChosenMousesTurns) {
  struct Case {
    std::string node, spec;
    int notches;
    std::string said;
  };
  for (const Case& c :
       {Case{"event3", "M325", 18, SystemCountLine(18, kM325ById, "MOUSE_WHEEL_CLICK_ANGLE")},
        Case{"event4", kZowieById, 16, SystemCountLine(16, kZowieById, "MOUSE_WHEEL_CLICK_COUNT")},
        Case{"event5", "Optical", 24, ""}}) {
    SCOPED_TRACE(c.spec);
    const Measured run =
        Measure(*session, c.node, {"--device", c.spec}, home.Environment(""), c.notches);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with(c.said + "tachometer: watching")) << run.err;
    ExpectRimOf(run.readouts, kBuildsRimMm);
  }
}

// Without --device every mouse counts, and the build's 24 notches a turn with them.
TEST_F(KnownWheels, IsNotUsedWithoutDevice) {
  const Measured run = Measure(*session, "event3", {}, home.Environment(""), 24);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("notches a turn"), std::string::npos) << run.err;
  ExpectRimOf(run.readouts, kBuildsRimMm);
}

struct Overruled {
  std::string name;
  std::vector<std::string> arguments;  // after --device M325
  std::string remembered;              // the file's line for the M325; empty: none
  int notchesPerTurn;                  // of the turns fed
  double mmPerTurn;                    // the rim's that the speeds must show
  bool systemSaid;                     // the system's count is said to be used
};

void PrintTo(const Overruled& o, std::ostream* os) { *os << o.name; }

class KnownWheelOverruled : public KnownWheels, public ::testing::WithParamInterface<Overruled> {};

TEST_P(KnownWheelOverruled, ByWhatComesFirst) {
  const Overruled& o = GetParam();
  if (!o.remembered.empty()) {
    fs::create_directories(home.path() + "/.config/tachometer");
    std::ofstream(home.path() + "/.config/tachometer/wheels") << o.remembered << kM325ById << "\n";
  }
  std::vector<std::string> arguments = {"--device", "M325"};
  arguments.insert(arguments.end(), o.arguments.begin(), o.arguments.end());
  const Measured run =
      Measure(*session, "event3", arguments, home.Environment(""), o.notchesPerTurn);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("as the system knows") != std::string::npos, o.systemSaid) << run.err;
  ExpectRimOf(run.readouts, o.mmPerTurn);
}

INSTANTIATE_TEST_SUITE_P(
    Order, KnownWheelOverruled,
    ::testing::Values(
        Overruled{"BySteps", {"--steps", "36"}, "", 36, kBuildsRimMm, false},
        // Saved with --steps 36: its 36 notches of 6.024 mm a turn.
        Overruled{"ByARememberedWheelsGivenSteps", {}, "6.024 36 given ", 36, 6.024 * 36, false},
        // Saved with the build's count, which it does not keep: the system's 18 notches of
        // 6.024 mm a turn.
        Overruled{"NotByARememberedWheelsDefault", {}, "6.024 24 default ", 18, 6.024 * 18, true},
        // --steps before the remembered wheel's count too.
        Overruled{"ByStepsBeforeTheRememberedWheel",
                  {"--steps", "12"},
                  "6.024 36 given ",
                  12,
                  6.024 * 12,
                  false}),
    [](const ::testing::TestParamInfo<Overruled>& param) { return param.param.name; });

}  // namespace
