// Which input devices are mice to watch: by udev's marks, or by the kernel's capability bits
// where udev keeps no record, and never one that can type text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/evdev/evdev_capabilities.h"
#include "tests/support/real_devices.h"

namespace {
int allocations = 0;  // by operator new, in this process
}  // namespace

// Never inlined: GCC would then see malloc's memory reach free through delete and take the
// pair for a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

// What sysfs says a device can report, and whether that makes it a mouse to open, when
// udev has no record of it.
struct Device {
  std::string name;
  std::string rel;
  std::string key;
  bool mouse;
};

void PrintTo(const Device& d, std::ostream* os) { *os << d.name; }

const PropertyLookup kNoUdevRecord = [](const char*) -> const char* { return nullptr; };

class Described : public ::testing::TestWithParam<Device> {};

TEST_P(Described, IsAMouseOrNot) {
  DeviceCapabilities capabilities;
  ASSERT_TRUE(ParseCapabilityBitmap(GetParam().rel, capabilities.rel));
  ASSERT_TRUE(ParseCapabilityBitmap(GetParam().key, capabilities.key));
  EXPECT_EQ(Classify(kNoUdevRecord, capabilities) == MouseVerdict::kMouse, GetParam().mouse);
}

INSTANTIATE_TEST_SUITE_P(
    Sysfs, Described,
    ::testing::Values(Device{"WheelMouse", "1943", "1f0000 0 0 0 0", true},
                      Device{"MotionAndRightButtonOnly", "3", "20000 0 0 0 0", true},
                      // udev's input_id wants motion and a button before it says mouse.
                      Device{"WheelAlone", "100", "0", false},
                      Device{"MotionWithoutButtons", "3", "0", false},
                      // Both axes, as input_id asks: one alone with a button is no mouse.
                      Device{"OnlyXWithAButton", "1", "10000 0 0 0 0", false},
                      Device{"OnlyYWithAButton", "2", "10000 0 0 0 0", false},
                      Device{"HorizontalWheelAndMediaKeys", "40", "8000000000000 0", false},
                      Device{"Touchpad", "0", "e520 10000 0 0 0 0", false},
                      Device{"Keyboard", "0",
                             "1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe",
                             false},
                      Device{"KeyboardWithAPointer", "143", "70000 0 0 0 fffffffffffffffe", false}),
    [](const ::testing::TestParamInfo<Device>& param) { return param.param.name; });

DeviceCapabilities CapabilitiesOf(const InputDescription& d) {
  const std::map<std::string, std::string> attributes = {{"capabilities/rel", d.rel},
                                                         {"capabilities/key", d.key},
                                                         {"capabilities/abs", d.abs},
                                                         {"properties", d.prop}};
  DeviceCapabilities capabilities;
  const bool read = ReadCapabilities(
      [&](const char* name) {
        auto found = attributes.find(name);
        return found == attributes.end() ? nullptr : found->second.c_str();
      },
      &capabilities);
  EXPECT_TRUE(read);
  return capabilities;
}

MouseVerdict Verdict(const InputDescription& d) {
  const auto property = [&](const char* name) -> const char* {
    if (d.udevMarks.empty()) return nullptr;
    if (std::string(name) == "ID_INPUT") return "1";
    for (const std::string& mark : d.udevMarks)
      if (mark == name) return "1";
    return nullptr;
  };
  return Classify(property, CapabilitiesOf(d));
}

class RealMachines : public ::testing::TestWithParam<RealDevice> {};

TEST_P(RealMachines, DeviceIsJudgedAsTheInputStackDoes) {
  const RealDevice& device = GetParam();
  const MouseVerdict expected = device.watched  ? MouseVerdict::kMouse
                                : device.typist ? MouseVerdict::kMouseThatTypes
                                                : MouseVerdict::kNotAMouse;
  EXPECT_EQ(Verdict(device.description), expected);
}

INSTANTIATE_TEST_SUITE_P(Devices, RealMachines, ::testing::ValuesIn(WithAndWithoutUdev()),
                         [](const ::testing::TestParamInfo<RealDevice>& param) {
                           return param.param.kind;
                         });

// udev's record of a node, as NAME=value properties, and whether it makes the node a mouse.
// The node can report what a wheel mouse reports, so its capabilities would say mouse.
struct Record {
  std::string name;
  std::map<std::string, std::string> properties;
  bool mouse;
};

void PrintTo(const Record& r, std::ostream* os) { *os << r.name; }

class Recorded : public ::testing::TestWithParam<Record> {};

TEST_P(Recorded, IsAMouseByItsMarksAlone) {
  const auto& properties = GetParam().properties;
  const auto property = [&](const char* name) -> const char* {
    auto found = properties.find(name);
    return found == properties.end() ? nullptr : found->second.c_str();
  };
  const RealDevice wheelMouse =
      WithoutUdevRecord(RealDeviceOfKind("ReceiverMouseWithConsumerKeys"));
  ASSERT_EQ(Verdict(wheelMouse.description), MouseVerdict::kMouse);
  EXPECT_EQ(Classify(property, CapabilitiesOf(wheelMouse.description)) == MouseVerdict::kMouse,
            GetParam().mouse);
}

std::vector<Record> Records() {
  std::vector<Record> records = {
      {"MouseMark", {{"ID_INPUT", "1"}, {"ID_INPUT_MOUSE", "1"}}, true},
      {"PointingStickMark", {{"ID_INPUT", "1"}, {"ID_INPUT_POINTINGSTICK", "1"}}, true},
      {"TrackballMark", {{"ID_INPUT", "1"}, {"ID_INPUT_TRACKBALL", "1"}}, true},
      {"NoMouseMark", {{"ID_INPUT", "1"}, {"ID_INPUT_KEY", "1"}}, false},
      {"OnlyTheInputMark", {{"ID_INPUT", "1"}}, false},
      {"MouseMarkOfZero", {{"ID_INPUT", "1"}, {"ID_INPUT_MOUSE", "0"}}, false},
  };
  // Each mark that excludes a node does so alone, and only with the value 1: hwdb's usual
  // fix for a mouse taken for a joystick is ID_INPUT_JOYSTICK=0.
  const std::map<std::string, std::string> excludingMarks = {
      {"ID_INPUT_TABLET", "Tablet"},
      {"ID_INPUT_TABLET_PAD", "TabletPad"},
      {"ID_INPUT_TOUCHPAD", "Touchpad"},
      {"ID_INPUT_TOUCHSCREEN", "Touchscreen"},
      {"ID_INPUT_JOYSTICK", "Joystick"}};
  for (const auto& [excluding, kind] : excludingMarks) {
    records.push_back(
        {"MouseAnd" + kind, {{"ID_INPUT", "1"}, {"ID_INPUT_MOUSE", "1"}, {excluding, "1"}}, false});
    records.push_back({"MouseAnd" + kind + "OfZero",
                       {{"ID_INPUT", "1"}, {"ID_INPUT_MOUSE", "1"}, {excluding, "0"}},
                       true});
  }
  return records;
}

INSTANTIATE_TEST_SUITE_P(Udev, Recorded, ::testing::ValuesIn(Records()),
                         [](const ::testing::TestParamInfo<Record>& param) {
                           return param.param.name;
                         });

TEST(TypingKeys, OnlyKeysThatTypeTextCount) {
  for (unsigned key : {KEY_1, KEY_0, KEY_Q, KEY_P, KEY_A, KEY_L, KEY_Z, KEY_M, KEY_SPACE}) {
    DeviceCapabilities capabilities;
    capabilities.key.set(key);
    EXPECT_TRUE(CanTypeText(capabilities)) << key;
  }
  for (unsigned key : {KEY_ESC, KEY_MINUS, KEY_TAB, KEY_LEFTBRACE, KEY_ENTER, KEY_SEMICOLON,
                       KEY_COMMA, KEY_KPMINUS, KEY_KPPLUS, KEY_VOLUMEUP, KEY_PLAYPAUSE, BTN_LEFT}) {
    DeviceCapabilities capabilities;
    capabilities.key.set(key);
    EXPECT_FALSE(CanTypeText(capabilities)) << key;
  }
}

TEST(CapabilityBitmap, ReadsWordsOfTheKernelsWidthLowestLast) {
  std::bitset<KEY_CNT> bits;
  ASSERT_TRUE(ParseCapabilityBitmap("10000 0", bits, 32));
  EXPECT_EQ(bits.count(), 1u);
  EXPECT_TRUE(bits.test(48));
  ASSERT_TRUE(ParseCapabilityBitmap("1 8000000000000000", bits, 64));
  EXPECT_EQ(bits.count(), 2u);
  EXPECT_TRUE(bits.test(63));
  EXPECT_TRUE(bits.test(64));
}

TEST(CapabilityBitmap, RejectsWhatIsNotABitmap) {
  std::bitset<REL_CNT> bits;
  for (const char* text : {"", "   ", "xyz", "1g", "10000000000000000"})
    EXPECT_FALSE(ParseCapabilityBitmap(text, bits, 64)) << '"' << text << '"';
}

// A newer kernel can report a key this build's headers do not know yet.
TEST(CapabilityBitmap, CodeNewerThanTheseHeadersIsLeftOut) {
  const std::string newer = Bitmap({BTN_LEFT, BTN_RIGHT, KEY_CNT + 5});
  InputDescription mouse{
      "Mouse of a newer kernel", "7", newer, Bitmap({REL_X, REL_Y, REL_WHEEL}), "0", "0", {}};
  DeviceCapabilities capabilities;
  EXPECT_NO_THROW(capabilities = CapabilitiesOf(mouse));
  EXPECT_EQ(capabilities.key.count(), 2u);
  EXPECT_EQ(Verdict(mouse), MouseVerdict::kMouse);
}

// The udev rule's helper: the node's bitmaps and udev's marks as udev passes them.
std::vector<std::string> MouseCheckArguments(const InputDescription& d) {
  std::vector<std::string> arguments = {d.rel, d.key, d.abs, d.prop};
  if (!d.udevMarks.empty()) arguments.push_back("ID_INPUT=1");
  for (const std::string& mark : d.udevMarks) arguments.push_back(mark + "=1");
  // Marks the node lacks come as NAME= from udev's rule.
  arguments.push_back("ID_INPUT_JOYSTICK=");
  return arguments;
}

std::optional<MouseVerdict> CheckArguments(const std::vector<std::string>& texts) {
  std::vector<const char*> arguments;
  for (const std::string& text : texts) arguments.push_back(text.c_str());
  return ClassifyArguments(arguments);
}

TEST_P(RealMachines, UdevRuleHelperJudgesAsTheProgramDoes) {
  EXPECT_EQ(CheckArguments(MouseCheckArguments(GetParam().description)),
            Verdict(GetParam().description));
}

// It runs as root for every input device: only its arguments, no memory of its own.
TEST_P(RealMachines, UdevRuleHelperAllocatesNothing) {
  const std::vector<std::string> texts = MouseCheckArguments(GetParam().description);
  std::vector<const char*> arguments;
  for (const std::string& text : texts) arguments.push_back(text.c_str());
  const int before = allocations;
  const std::optional<MouseVerdict> verdict = ClassifyArguments(arguments);
  EXPECT_EQ(allocations, before);
  EXPECT_TRUE(verdict.has_value());
}

TEST(MouseCheckArguments, WhatIsNotTheirFormIsRefused) {
  const std::string mouseKeys = Bitmap({BTN_LEFT, BTN_RIGHT});
  using Arguments = std::vector<std::string>;
  for (const Arguments& arguments :
       {Arguments{}, Arguments{"3", mouseKeys, "0"}, Arguments{"3", mouseKeys, "0", "0", "MOUSE"},
        Arguments{"3", mouseKeys, "0", "0", "=1"}, Arguments(40, "0")})
    EXPECT_EQ(CheckArguments(arguments), std::nullopt) << ::testing::PrintToString(arguments);
  const std::vector<const char*> withNull = {"3", mouseKeys.c_str(), nullptr, "0"};
  EXPECT_EQ(ClassifyArguments(withNull), std::nullopt);
  // Bitmaps udev could not read come as empty words: no sign that the node cannot type.
  EXPECT_EQ(CheckArguments({"3", "", "0", "0", "ID_INPUT=1", "ID_INPUT_MOUSE=1"}),
            MouseVerdict::kNotAMouse);
}

// Random arguments, and bitmaps and marks near the real ones, from a fixed seed. Run by the
// sanitizers' build too: whatever a device reports, the helper gives a verdict or refuses,
// and never calls a node that can type a mouse to open.
TEST(MouseCheckArguments, AnyArgumentsGiveAVerdictNeverATypingMouse) {
  std::mt19937 random(19);
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::vector<std::string> edges = {"",
                                          " ",
                                          "\t\n",
                                          "0",
                                          "-1",
                                          "0x1f",
                                          "1g",
                                          "ffffffffffffffff",
                                          "10000000000000000",
                                          std::string(4000, 'f'),
                                          std::string(3000, ' '),
                                          "\xff\xfe",
                                          std::string("1\0"
                                                      "2",
                                                      3),
                                          "ID_INPUT=1",
                                          "ID_INPUT_MOUSE=1",
                                          "ID_INPUT_MOUSE=",
                                          "ID_INPUT_MOUSE",
                                          "=",
                                          "ID_INPUT_TOUCHPAD=1",
                                          "ID_INPUT_TRACKBALL=1=1"};
  const std::vector<unsigned> codes = {
      REL_X,     REL_Y,   REL_WHEEL, BTN_LEFT,     BTN_RIGHT, BTN_TOUCH, BTN_TOOL_PEN, KEY_A, KEY_1,
      KEY_SPACE, KEY_ESC, KEY_ENTER, KEY_VOLUMEUP, ABS_X,     ABS_Y,     KEY_CNT + 3,  0};
  const auto piece = [&]() -> std::string {
    switch (below(4)) {
      case 0:
        return edges[below(edges.size())];
      case 1: {
        std::vector<unsigned> set;
        for (std::size_t n = below(6); n > 0; --n) set.push_back(codes[below(codes.size())]);
        return Bitmap(set);
      }
      case 2: {
        std::string words;
        for (std::size_t n = below(12); n > 0; --n)
          words += std::string(below(18), "0123456789abcdef"[below(16)]) + " ";
        return words;
      }
      default: {
        std::string bytes(below(40), '\0');
        for (char& c : bytes) c = static_cast<char>(below(256));
        return bytes;
      }
    }
  };
  int mice = 0;
  for (int round = 0; round < 60000; ++round) {
    std::vector<std::string> texts(below(12) == 0 ? below(40) : 4 + below(4));
    for (std::string& text : texts) text = piece();
    // Mostly four readable bitmaps, to reach the verdicts behind them.
    for (std::size_t i = 0; i < std::min<std::size_t>(texts.size(), 4); ++i)
      if (below(5) != 0)
        texts[i] = Bitmap(
            {codes[below(codes.size())], codes[below(codes.size())], codes[below(codes.size())]});
    if (texts.size() > 4 && below(2) == 0) texts[4] = "ID_INPUT=1";
    const std::optional<MouseVerdict> verdict = CheckArguments(texts);
    if (verdict != MouseVerdict::kMouse) continue;
    ++mice;
    DeviceCapabilities capabilities;
    ASSERT_TRUE(ParseCapabilityBitmap(texts[1], capabilities.key));
    ASSERT_FALSE(CanTypeText(capabilities)) << ::testing::PrintToString(texts);
  }
  EXPECT_GT(mice, 100);  // the mouse verdict was reached, not only refusals
}

}  // namespace
