// The program as shipped, on a mouse that umockdev plays from a recorded description:
// udev's record and sysfs, the answers to libevdev's ioctls, and an evemu stream of wheel
// steps, a movement and the exit chord.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/input_testbed.h"
#include "tests/support/program_output.h"
#include "tests/support/run_program.h"

namespace {

// A Logitech receiver's mouse node on a 6.6 kernel: buttons, wheels and consumer keys.
const std::vector<unsigned> kTypes = {EV_SYN, EV_KEY, EV_REL, EV_MSC};
const std::vector<unsigned> kKeys = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE,  BTN_SIDE,   BTN_EXTRA,
                                     KEY_ESC,  KEY_ENTER, KEY_KPMINUS, KEY_KPPLUS, KEY_VOLUMEUP};
const std::vector<unsigned> kRel = {
    REL_X, REL_Y, REL_HWHEEL, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES};
const std::string kName = "Logitech USB Receiver Mouse";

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

// The node as sysfs describes it, with udev's record of it or without (no udev daemon).
std::string Description(bool udevRecord) {
  return "P: /devices/virtual/input/input3/event3\nN: input/event3\n"
         "E: DEVNAME=/dev/input/event3\nE: MAJOR=13\nE: MINOR=67\nE: SUBSYSTEM=input\n" +
         std::string(udevRecord ? "E: ID_INPUT=1\nE: ID_INPUT_MOUSE=1\nE: ID_INPUT_KEY=1\n" : "") +
         "A: dev=13:67\n"
         "L: device=../../input3\n\n"
         "P: /devices/virtual/input/input3\nE: SUBSYSTEM=input\nA: name=" +
         kName + "\nA: capabilities/ev=" + Bitmap(kTypes) +
         "\nA: capabilities/key=" + Bitmap(kKeys) + "\nA: capabilities/rel=" + Bitmap(kRel) +
         "\nA: capabilities/abs=0\nA: properties=0\n";
}

// What libevdev asks a new device, answered as the kernel would for this mouse.
std::string IoctlAnswers() {
  std::string name(kName);
  name.resize(255, '\0');
  std::string nameHex;
  char pair[3];
  for (unsigned char c : name) {
    std::snprintf(pair, sizeof pair, "%02X", c);
    nameHex += pair;
  }
  std::string text = "EVIOCGVERSION 0 01000100\nEVIOCGID 0 03006D0452C51101\n";
  text += "EVIOCGNAME(0) " + std::to_string(kName.size() + 1) + " " + nameHex + "\n";
  text += "EVIOCGBIT(0) 8 " + Hex(kTypes, 8) + "\n";
  text += "EVIOCGBIT(1) 96 " + Hex(kKeys, 96) + "\n";
  text += "EVIOCGBIT(2) 8 " + Hex(kRel, 8) + "\n";
  for (unsigned type : {EV_ABS, EV_MSC, EV_SW, EV_LED, EV_SND})
    text += "EVIOCGBIT(" + std::to_string(type) + ") 8 " +
            Hex(type == EV_MSC ? std::vector<unsigned>{MSC_SCAN} : std::vector<unsigned>{}, 8) +
            "\n";
  text += "EVIOCGBIT(21) 16 " + Hex({}, 16) + "\n";
  text += "EVIOCGKEY(0) 96 " + Hex({}, 96) + "\nEVIOCGLED(0) 8 " + Hex({}, 8) + "\nEVIOCGSW(0) 8 " +
          Hex({}, 8) + "\nEVIOCGPROP(0) 8 " + Hex({}, 8) + "\n";
  return text;
}

// evemu's event lines: 24 wheel steps, a movement half a second later that shows the turn,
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

class ShippedProgram : public ::testing::TestWithParam<bool> {};

TEST_P(ShippedProgram, ReadsATurnFromAnEvemuWheelStream) {
  const std::string umockdevRun = FindOnPath("umockdev-run");
  if (umockdevRun.empty()) GTEST_SKIP() << "umockdev-run (package umockdev) is not installed";
  TempFile description(Description(GetParam())), ioctls(IoctlAnswers()), events(Events());
  TempFile script("#!/bin/sh\nexec " + umockdevRun + " -d " + description.path() +
                  " -i /dev/input/event3=" + ioctls.path() +
                  " -e /dev/input/event3=" + events.path() +
                  " -- env -u DISPLAY -u WAYLAND_DISPLAY "
                  // AddressSanitizer wants its runtime first; umockdev's library comes first.
                  "ASAN_OPTIONS=verify_asan_link_order=0:$ASAN_OPTIONS " TACHOMETER "\n");
  chmod(script.path().c_str(), 0700);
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

}  // namespace
