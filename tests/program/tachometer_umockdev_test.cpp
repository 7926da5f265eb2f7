// The program as shipped, on a mouse that umockdev plays from a recorded description:
// udev's record and sysfs, the answers to libevdev's ioctls, and an evemu stream of wheel
// steps, a movement and the exit chord.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/input_testbed.h"
#include "tests/support/program_output.h"
#include "tests/support/run_program.h"

namespace {

// A mouse as the kernel describes it: its name and the codes of its event types, keys and
// relative axes.
struct MouseModel {
  std::string name;
  std::vector<unsigned> types, keys, rel;
};

// A Logitech receiver's mouse node on a 6.6 kernel: buttons, wheels and consumer keys.
const MouseModel kReceiverMouse = {
    "Logitech USB Receiver Mouse",
    {EV_SYN, EV_KEY, EV_REL, EV_MSC},
    {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA, KEY_ESC, KEY_ENTER, KEY_KPMINUS,
     KEY_KPPLUS, KEY_VOLUMEUP},
    {REL_X, REL_Y, REL_HWHEEL, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}};
const std::string kName = kReceiverMouse.name;

// The codes of a bitmap as /proc/bus/input/devices lists it: 64-bit words in hex, the most
// significant first.
std::vector<unsigned> CodesOf(const std::string& listed) {
  std::vector<std::string> words;
  std::istringstream text(listed);
  for (std::string word; text >> word;) words.push_back(word);
  std::vector<unsigned> codes;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const unsigned long long bits = std::stoull(words[words.size() - 1 - i], nullptr, 16);
    for (unsigned bit = 0; bit < 64; ++bit)
      if (bits >> bit & 1) codes.push_back(static_cast<unsigned>(i * 64 + bit));
  }
  return codes;
}

// Two mice of ../shared/devices, as listed there: one that announces the high-resolution
// wheel (REL=1943) and one that does not (REL=143).
MouseModel Listed(const std::string& name, const std::string& ev, const std::string& key,
                  const std::string& rel) {
  return {name, CodesOf(ev), CodesOf(key), CodesOf(rel)};
}
const MouseModel kMxMaster3s =
    Listed("Logitech MX Master 3S (BLE)", "17", "ffff0000 0 0 0 0", "1943");
const MouseModel kDellMouse =
    Listed("Dell Premium USB Optical Mouse", "17", "31f0000 0 0 0 0", "143");

// `bytes` bytes of a bitmap with these bits set, as an ioctl hands them back, in hex.
std::string Hex(const std::vector<unsigned>& codes, std::size_t bytes) {
  std::vector<unsigned char> data(bytes, 0);
  for (unsigned code : codes) data[code / 8] |= static_cast<unsigned char>(1u << (code % 8));
  std::string text;
  char pair[3];
  for (unsigned char byte : data) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    text += pair;
  }
  return text;
}

// The node as sysfs describes it, with udev's record of it or without (no udev daemon):
// /dev/input/event3 unless `number` says another.
std::string Description(bool udevRecord, const MouseModel& mouse, int number = 3) {
  const std::string n = std::to_string(number), minor = std::to_string(64 + number);
  return "P: /devices/virtual/input/input" + n + "/event" + n + "\nN: input/event" + n +
         "\nE: DEVNAME=/dev/input/event" + n + "\nE: MAJOR=13\nE: MINOR=" + minor +
         "\nE: SUBSYSTEM=input\n" +
         std::string(udevRecord ? "E: ID_INPUT=1\nE: ID_INPUT_MOUSE=1\nE: ID_INPUT_KEY=1\n" : "") +
         "A: dev=13:" + minor + "\nL: device=../../input" + n +
         "\n\n"
         "P: /devices/virtual/input/input" +
         n + "\nE: SUBSYSTEM=input\nA: name=" + mouse.name +
         "\nA: capabilities/ev=" + Bitmap(mouse.types) +
         "\nA: capabilities/key=" + Bitmap(mouse.keys) +
         "\nA: capabilities/rel=" + Bitmap(mouse.rel) +
         "\nA: capabilities/abs=0\nA: properties=0\n";
}

// What libevdev asks a new device, answered as the kernel would for this mouse.
std::string IoctlAnswers(const MouseModel& mouse) {
  std::string name(mouse.name);
  name.resize(255, '\0');
  std::string nameHex;
  char pair[3];
  for (unsigned char c : name) {
    std::snprintf(pair, sizeof pair, "%02X", c);
    nameHex += pair;
  }
  std::string text = "EVIOCGVERSION 0 01000100\nEVIOCGID 0 03006D0452C51101\n";
  text += "EVIOCGNAME(0) " + std::to_string(mouse.name.size() + 1) + " " + nameHex + "\n";
  text += "EVIOCGBIT(0) 8 " + Hex(mouse.types, 8) + "\n";
  text += "EVIOCGBIT(1) 96 " + Hex(mouse.keys, 96) + "\n";
  text += "EVIOCGBIT(2) 8 " + Hex(mouse.rel, 8) + "\n";
  for (unsigned type : {EV_ABS, EV_MSC, EV_SW, EV_LED, EV_SND})
    text += "EVIOCGBIT(" + std::to_string(type) + ") 8 " +
            Hex(type == EV_MSC ? std::vector<unsigned>{MSC_SCAN} : std::vector<unsigned>{}, 8) +
            "\n";
  text += "EVIOCGBIT(21) 16 " + Hex({}, 16) + "\n";
  text += "EVIOCGKEY(0) 96 " + Hex({}, 96) + "\nEVIOCGLED(0) 8 " + Hex({}, 8) + "\nEVIOCGSW(0) 8 " +
          Hex({}, 8) + "\nEVIOCGPROP(0) 8 " + Hex({}, 8) + "\n";
  return text;
}

// evemu's event lines: 24 wheel notches, a movement half a second later that shows the turn,
// then the exit chord.
std::string Events() {
  std::string text;
  char line[64];
  const auto add = [&](double seconds, unsigned type, unsigned code, int value) {
    std::snprintf(line, sizeof line, "E: %.6f %04x %04x %d\n", seconds, type, code, value);
    text += line;
  };
  for (int step = 0; step < 24; ++step) {
    add(0.010 * step, EV_REL, REL_WHEEL_HI_RES, 120);
    add(0.010 * step, EV_REL, REL_WHEEL, 1);
    add(0.010 * step, EV_SYN, SYN_REPORT, 0);
  }
  add(0.8, EV_REL, REL_X, 3);
  add(0.8, EV_SYN, SYN_REPORT, 0);
  add(1.6, EV_KEY, BTN_LEFT, 1);
  add(1.6, EV_KEY, BTN_RIGHT, 1);
  add(1.6, EV_SYN, SYN_REPORT, 0);
  return text;
}

// The shipped program as umockdev-run starts it, without the user's displays.
const std::string kProgramInTestbed =
    "env -u DISPLAY -u WAYLAND_DISPLAY "
    // AddressSanitizer wants its runtime first; umockdev's library comes first.
    "ASAN_OPTIONS=verify_asan_link_order=0:$ASAN_OPTIONS $UNDER " TACHOMETER;

// A script that runs the shipped program, with the arguments it is given, on the mouse
// umockdev plays: with or without udev's record of it. $UNDER may name a command to run the
// program under, such as prlimit, which then limits the program and not umockdev.
class FakeMouseScript {
 public:
  FakeMouseScript(const std::string& umockdevRun, bool udevRecord,
                  const std::string& events = Events(), const MouseModel& mouse = kReceiverMouse)
      : description_(Description(udevRecord, mouse)),
        ioctls_(IoctlAnswers(mouse)),
        events_(events),
        script_("#!/bin/sh\nexec " + umockdevRun + " -d " + description_.path() +
                " -i /dev/input/event3=" + ioctls_.path() + " -e /dev/input/event3=" +
                events_.path() + " -- " + kProgramInTestbed + " \"$@\"\n") {
    chmod(script_.path().c_str(), 0700);
  }
  const std::string& path() const { return script_.path(); }

 private:
  TempFile description_, ioctls_, events_, script_;
};

class ShippedProgram : public ::testing::TestWithParam<bool> {};

TEST_P(ShippedProgram, ReadsATurnFromAnEvemuWheelStream) {
  const std::string umockdevRun = FindOnPath("umockdev-run");
  if (umockdevRun.empty()) GTEST_SKIP() << "umockdev-run (package umockdev) is not installed";
  FakeMouseScript script(umockdevRun, GetParam());
  const ProgramRun run = RunProgram(script.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, kPrompt + kFirstReadout + kExiting);
  EXPECT_EQ(run.err,
            "tachometer: watching event devices in /dev/input: event3 \"" + kName + "\"\n");
}

INSTANTIATE_TEST_SUITE_P(Udev, ShippedProgram, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "WithItsRecord" : "WithoutARecord";
                         });

// ---- --device naming a mouse that cannot be read.

// Beside umockdev's mouse, event4: the Dell mouse of ../shared/devices as udev and sysfs
// describe it, whose node the program cannot read, and how it fails.
struct UnreadableMouse {
  std::string name;
  // Its node is made mode 000, and the program runs without the capabilities that let root
  // open it all the same: open says EACCES, as for a user without access to the mice.
  bool modeZero;
  std::string reason;  // strerror's words for the failure
};

void PrintTo(const UnreadableMouse& m, std::ostream* os) { *os << m.name; }

// Runs a command as root without the capabilities that pass over a file's mode.
const std::string kWithoutDacOverride = "setpriv --bounding-set -dac_override,-dac_read_search";

// Why mode 000 cannot keep the program out here, or an empty string.
std::string ModeZeroMissing() {
  if (geteuid() != 0) return "";
  if (FindOnPath("setpriv").empty()) return "setpriv (package util-linux) is missing";
  const ProgramRun run =
      RunProgram("/bin/sh", {.arguments = {"-c", kWithoutDacOverride + " true"}});
  return run.exitCode == 0 ? "" : "setpriv cannot drop root's capabilities here: " + run.err;
}

class TwoMiceScript {
 public:
  TwoMiceScript(const std::string& umockdevRun, bool modeZero)
      : description_(Description(true, kReceiverMouse) + "\n" + Description(true, kDellMouse, 4)),
        ioctls_(IoctlAnswers(kReceiverMouse)),
        events_(Events()),
        script_("#!/bin/sh\nexec " + umockdevRun + " -d " + description_.path() +
                " -i /dev/input/event3=" + ioctls_.path() + " -e /dev/input/event3=" +
                events_.path() + " -- sh -c '" + (modeZero ? ModeZero() : "") + "exec " +
                kProgramInTestbed + " \"$@\"' sh \"$@\"\n") {
    chmod(script_.path().c_str(), 0700);
  }
  const std::string& path() const { return script_.path(); }

 private:
  static std::string ModeZero() {
    const std::string without = geteuid() == 0 ? kWithoutDacOverride + " " : "";
    return "chmod 000 \"$UMOCKDEV_DIR/dev/input/event4\" && UNDER=\"" + without + "$UNDER\"; ";
  }

  TempFile description_, ioctls_, events_, script_;
};

class ShippedProgramChoosingAnUnreadableMouse : public ::testing::TestWithParam<UnreadableMouse> {};

// It says why and ends before its prompt: never a run that counts no wheel.
TEST_P(ShippedProgramChoosingAnUnreadableMouse, ExitsWithTheReason) {
  const std::string umockdevRun = FindOnPath("umockdev-run");
  if (umockdevRun.empty()) GTEST_SKIP() << "umockdev-run (package umockdev) is not installed";
  if (const std::string missing = GetParam().modeZero ? ModeZeroMissing() : ""; !missing.empty())
    GTEST_SKIP() << missing;
  TwoMiceScript script(umockdevRun, GetParam().modeZero);
  const ProgramRun run = RunProgram(script.path(), {.arguments = {"--device", "dell"}});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "tachometer: cannot read /dev/input/event4, the mouse --device \"dell\" names: " +
                GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, ShippedProgramChoosingAnUnreadableMouse,
    ::testing::Values(UnreadableMouse{"NotOpened", true, "Permission denied"},
                      // It opens, but umockdev has no answers for libevdev's ioctls on it
                      // and fails them (ENOENT; a node that is no event device says ENOTTY).
                      UnreadableMouse{"NotAnEventDevice", false, "No such file or directory"}),
    [](const ::testing::TestParamInfo<UnreadableMouse>& param) { return param.param.name; });

// ---- Real mice's wheels, with the high-resolution axis and without.

// A run of the shipped program on one of them: its wheel's reports in 1/120 notch, 10 ms
// apart, with the fractions or the detents alone, and the readout it ends with.
struct RealWheel {
  std::string name;
  MouseModel mouse;
  std::vector<int> reports;
  bool fractionsSent;
  std::vector<std::string> arguments;
  std::string lastShown;    // between the edges of the last readout
  bool onlyReadout = true;  // and the one readout the program shows, byte for byte
};

void PrintTo(const RealWheel& w, std::ostream* os) { *os << w.name; }

// One of evemu's event lines at `us` microseconds. umockdev 0.17 reads a time's microseconds
// as a whole number, so they are written without leading zeros.
std::string EvemuLine(long us, unsigned type, unsigned code, int value) {
  char line[64];
  std::snprintf(line, sizeof line, "E: %ld.%ld %04x %04x %d\n", us / 1000000, us % 1000000, type,
                code, value);
  return line;
}

// evemu's lines of the reports, each with the detents the kernel makes of the fractions sent
// (one each time they add up to another 120), then the exit chord.
std::string WheelEvents(const RealWheel& w) {
  std::string text;
  const auto add = [&](long us, unsigned type, unsigned code, int value) {
    text += EvemuLine(us, type, code, value);
  };
  int unsent = 0;
  long us = 0;
  for (const int fractions : w.reports) {
    us += 10000;
    unsent += fractions;
    if (w.fractionsSent) add(us, EV_REL, REL_WHEEL_HI_RES, fractions);
    if (unsent / 120 != 0) add(us, EV_REL, REL_WHEEL, unsent / 120);
    unsent %= 120;
    add(us, EV_SYN, SYN_REPORT, 0);
  }
  for (const unsigned button : {BTN_LEFT, BTN_RIGHT}) add(1600000, EV_KEY, button, 1);
  add(1600000, EV_SYN, SYN_REPORT, 0);
  return text;
}

class ShippedProgramOnARealWheel : public ::testing::TestWithParam<RealWheel> {};

TEST_P(ShippedProgramOnARealWheel, CountsItsWheelOnce) {
  const RealWheel& w = GetParam();
  const std::string umockdevRun = FindOnPath("umockdev-run");
  if (umockdevRun.empty()) GTEST_SKIP() << "umockdev-run (package umockdev) is not installed";
  FakeMouseScript script(umockdevRun, true, WheelEvents(w), w.mouse);
  const ProgramRun run = RunProgram(script.path(), {.arguments = w.arguments});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string last = FramedReadout(w.lastShown) + kExiting;
  if (w.onlyReadout) {
    EXPECT_EQ(run.out, kPrompt + last);
  }
  EXPECT_TRUE(run.out.starts_with(kPrompt) && run.out.ends_with(last)) << run.out;
  EXPECT_EQ(run.err,
            "tachometer: watching event devices in /dev/input: event3 \"" + w.mouse.name + "\"\n");
}

const std::vector<int> kNotches(24, 120);
// 1,500 fractions are 12.5 notches: 0.52 turn, and π × 23 mm × 12.5 / 24 = 37.6 mm of rim.
const std::vector<int> kTwelveAndAHalf = {1000, 500};

INSTANTIATE_TEST_SUITE_P(
    Mice, ShippedProgramOnARealWheel,
    ::testing::Values(RealWheel{"WithTheAxisATurnAsEver",
                                kMxMaster3s,
                                kNotches,
                                true,
                                {},
                                " DIFF:0ms --> 0 rpm --> 0.00 m/s "},
                      RealWheel{"WithTheAxisItsFractionsCount",
                                kMxMaster3s,
                                kTwelveAndAHalf,
                                true,
                                {"--count"},
                                " COUNT:12.50 notches --> 0.52 turns --> 0.038 m ",
                                false},
                      // The axis announced, but not sent: its detents count.
                      RealWheel{"WithTheAxisUnsentATurnOfDetents",
                                kMxMaster3s,
                                kNotches,
                                false,
                                {},
                                " DIFF:0ms --> 0 rpm --> 0.00 m/s "},
                      RealWheel{"WithoutTheAxisATurnOfDetents",
                                kDellMouse,
                                kNotches,
                                false,
                                {},
                                " DIFF:0ms --> 0 rpm --> 0.00 m/s "},
                      RealWheel{"WithoutTheAxisWholeNotches",
                                kDellMouse,
                                kTwelveAndAHalf,
                                false,
                                {"--count"},
                                " COUNT:12 notches --> 0.50 turns --> 0.036 m ",
                                false}),
    [](const ::testing::TestParamInfo<RealWheel>& param) { return param.param.name; });

// ---- --average: turns timed by the kernel's stamps, to the microsecond.

// evemu's event lines of a wheel whose turns take 20.04 ms: 16 turns, each in one report of
// 24 notches, the first `firstUs` in, then the exit chord `chordAfterUs` after the last. One
// report a turn, as a fast wheel on a slowly polled mouse gives: umockdev loses some of a
// long stream of reports on a busy machine, which would lose notches. umockdev 0.17 reads a
// time's microseconds as a whole number, so they are written without leading zeros.
std::string TurnsOf20040Microseconds(long firstUs = 20040, long chordAfterUs = 500000) {
  std::string text;
  const auto add = [&](long us, unsigned type, unsigned code, int value) {
    text += EvemuLine(us, type, code, value);
  };
  // umockdev plays the stream from the moment the node is opened, its first event at once.
  add(0, EV_REL, REL_X, 1);
  add(0, EV_SYN, SYN_REPORT, 0);
  constexpr int kTurns = 16;
  for (long turn = 0; turn < kTurns; ++turn) {
    add(firstUs + turn * 20040, EV_REL, REL_WHEEL_HI_RES, 24 * 120);
    add(firstUs + turn * 20040, EV_REL, REL_WHEEL, 24);
    add(firstUs + turn * 20040, EV_SYN, SYN_REPORT, 0);
  }
  const long chord = firstUs + (kTurns - 1) * 20040 + chordAfterUs;
  add(chord, EV_KEY, BTN_LEFT, 1);
  add(chord, EV_KEY, BTN_RIGHT, 1);
  add(chord, EV_SYN, SYN_REPORT, 0);
  return text;
}

// Whole milliseconds would read 100 ms for five turns (20.00 ms) or 101 ms (20.20 ms): every
// readout must show the true 20.04 ms, 2994.0 rpm and π × 0.023 m / 20.04 ms = 3.606 m/s,
// and the log count each of the 15 timed turns once, however the windows fell.
TEST(ShippedProgramWithAverage, TimesTurnsByTheKernelsMicroseconds) {
  const std::string umockdevRun = FindOnPath("umockdev-run");
  if (umockdevRun.empty()) GTEST_SKIP() << "umockdev-run (package umockdev) is not installed";
  FakeMouseScript script(umockdevRun, true, TurnsOf20040Microseconds());
  const ProgramRun run =
      RunProgram(script.path(), {.arguments = {"--average", "0.1", "--log", "-"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string header = "time,turn_ms,rpm,speed_m_s,turns\n";
  ASSERT_TRUE(run.out.starts_with(header)) << run.out;
  std::istringstream lines(run.out.substr(header.size()));
  std::vector<std::string> figures;
  for (std::string line; std::getline(lines, line);)
    figures.push_back(line.substr(line.find(',') + 1));
  ASSERT_GE(figures.size(), 2u) << run.out;
  EXPECT_EQ(figures[0], "0.000,0.0,0.000,0");
  int turns = 0;
  for (std::size_t i = 1; i < figures.size(); ++i) {
    EXPECT_TRUE(figures[i].starts_with("20.040,2994.0,3.606,")) << run.out;
    turns += std::stoi(figures[i].substr(figures[i].rfind(',') + 1));
  }
  EXPECT_EQ(turns, 15) << run.out;
  const std::string frame = FramedReadout(" DIFF:20.04ms --> 2994.0 rpm --> 3.61 m/s ");
  EXPECT_NE(run.err.find(frame), std::string::npos) << run.err;
}

// ---- A device that keeps its own clock: umockdev's refuses EVIOCSCLOCKID.

// The program umockdev-run started, its only child.
pid_t ProgramUnder(pid_t umockdevRun) {
  std::ifstream children("/proc/" + std::to_string(umockdevRun) + "/task/" +
                         std::to_string(umockdevRun) + "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

// The log's lines after its header, each split at its first comma: when, and the figures.
std::vector<std::pair<std::string, std::string>> LogLines(const std::string& log) {
  std::istringstream lines(log);
  std::vector<std::pair<std::string, std::string>> split;
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line))
    split.emplace_back(line.substr(0, line.find(',')), line.substr(line.find(',') + 1));
  return split;
}

// Held up while the wheel turns, the program reads the 16 turns together: each is still
// timed by its own stamp, 20.04 ms after the one before, which whole milliseconds show as
// 20 ms (3000 rpm, 3.613 m/s), while the log dates them when they were read.
TEST(ShippedProgramOnADeviceOfItsOwnClock, TimesTurnsReadTogetherByTheirStamps) {
  const std::string umockdevRun = FindOnPath("umockdev-run");
  if (umockdevRun.empty()) GTEST_SKIP() << "umockdev-run (package umockdev) is not installed";
  FakeMouseScript script(umockdevRun, true, TurnsOf20040Microseconds(1500000, 2500000));
  ::Program program(script.path(), {.arguments = {"--log", "-"}});
  ASSERT_TRUE(program.WaitForErr("watching event devices", kProgramLimit)) << program.err();
  const pid_t tachometer = ProgramUnder(program.pid());
  ASSERT_GT(tachometer, 0);
  ASSERT_EQ(kill(tachometer, SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));  // past the turns, before the chord
  ASSERT_EQ(kill(tachometer, SIGCONT), 0);
  EXPECT_EQ(program.WaitForExit(kProgramLimit), 0) << program.err();
  const auto lines = LogLines(program.out());
  ASSERT_EQ(lines.size(), 16u) << program.out();
  EXPECT_EQ(lines[0].second, "0,0,0.000");
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].second, "20,3000,3.613") << program.out();
  const auto readTogether = std::adjacent_find(
      lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first == b.first; });
  EXPECT_NE(readTogether, lines.end()) << "no turns read together:\n" << program.out();
}

// What the shipped program met when tried from outside: each a bash command, in which $T is
// the program, $M the program on umockdev's mouse (one turn, then the chord 1.6 s in) and $D
// an empty folder; and what it must end with.
struct OutsideFault {
  std::string name;
  std::string command;
  int exitCode;
  std::string said;  // a line that standard error holds
};

void PrintTo(const OutsideFault& f, std::ostream* os) { *os << f.name; }

class ShippedProgramFromOutside : public ::testing::TestWithParam<OutsideFault> {};

TEST_P(ShippedProgramFromOutside, EndsWithAWordAndItsCode) {
  const OutsideFault& f = GetParam();
  const std::string umockdevRun = FindOnPath("umockdev-run");
  if (umockdevRun.empty()) GTEST_SKIP() << "umockdev-run (package umockdev) is not installed";
  if (FindOnPath("prlimit").empty()) GTEST_SKIP() << "prlimit (package util-linux) is missing";
  FakeMouseScript mouse(umockdevRun, true);
  TempFile placeholder("");
  const std::string folder = placeholder.path() + ".d";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const ProgramRun run = RunProgram(
      "/bin/bash", {.arguments = {"-c", f.command},
                    .environment = {"T=" TACHOMETER, "M=" + mouse.path(), "D=" + folder}});
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  EXPECT_EQ(run.exitCode, f.exitCode) << run.err;
  EXPECT_NE(run.err.find(f.said + "\n"), std::string::npos) << run.err;
  EXPECT_FALSE(HasControlByte(run.err, "\n")) << ::testing::PrintToString(run.err);
}

INSTANTIATE_TEST_SUITE_P(
    Reproductions, ShippedProgramFromOutside,
    ::testing::Values(
        // Echoed raw, it would retitle the terminal.
        OutsideFault{"ArgumentThatDrivesTheTerminal", "exec \"$T\" --steps $'\\e]0;PWNED\\a'", 2,
                     "tachometer: --steps is \"\\x1b]0;PWNED\\x07\": it must be a whole number "
                     "of notches from 1 to 1000"},
        OutsideFault{"LogNamedWithAnEscape", "exec \"$T\" --log \"$D\"/$'\\e[2J'/run.csv", 2,
                     "/\\x1b[2J/run.csv: No such file or directory"},
        // It used to wait in open() for good, before its prompt.
        OutsideFault{"LogToAPipeThatNoProgramReads",
                     "mkfifo \"$D/pipe\" && exec \"$T\" --log \"$D/pipe\"", 2,
                     "/pipe: it is a pipe that no program reads"},
        // With a reader the pipe is written as a file is, a full pipe waiting as it should.
        OutsideFault{"LogToAPipeWithAReader",
                     "mkfifo \"$D/pipe\" && { cat \"$D/pipe\" >\"$D/log\" & } && "
                     "\"$M\" --log \"$D/pipe\"; code=$?; wait; "
                     "[ \"$(grep -c ',0,0,0.000$' \"$D/log\")\" = 1 ] && exit $code; exit 9",
                     0,
                     "tachometer: watching event devices in /dev/input: event3 \"" + kName + "\""},
        // It used to die of SIGPIPE (exit 141) at its first write to the log.
        OutsideFault{"LogReaderThatHasGone",
                     "{ sleep 1; \"$M\" --log -; } | true; exit ${PIPESTATUS[0]}", 1,
                     "tachometer: cannot write the log to standard output: Broken pipe; the "
                     "readouts go on, the log stops here"},
        // A reader that goes after the header: the later lines failed unheard, and the run
        // ended with 0.
        OutsideFault{"LogReaderThatGoesAfterTheHeader",
                     "\"$M\" --log - | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}", 1,
                     "tachometer: cannot write the log to standard output: Broken pipe; the "
                     "readouts go on, the log stops here"},
        // It used to die of SIGXFSZ, a frame cut in half.
        OutsideFault{"FileSizeLimit", "UNDER='prlimit --fsize=200' \"$M\" >\"$D/out\"", 1,
                     "tachometer: cannot write to standard output: File too large"},
        // It used to give the errno of a later call: "(Success)".
        OutsideFault{"FewDescriptors", "DISPLAY= prlimit --nofile=5 \"$T\"", 1,
                     "tachometer: cannot ask udev for the event devices in /dev/input (Too many "
                     "open files); no X display reachable (DISPLAY is not set)"}),
    [](const ::testing::TestParamInfo<OutsideFault>& param) { return param.param.name; });

}  // namespace
