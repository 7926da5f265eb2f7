// Which input devices are mice to watch: by udev's marks, or by the kernel's capability bits
// where udev keeps no record, and never one that can type text.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/evdev_capabilities.h"
#include "tests/real_devices.h"

namespace {

// What sysfs says a device can report, and whether that makes it a mouse to open, when
// udev has no record of it.
struct Device {
  // The sysfs capabilities/rel and capabilities/key texts, hex words with the lowest last, and the
  // verdict expected of them.
  std::string name;
  std::string rel;
  std::string key;
  bool mouse;
};

// Lets gtest name a failing parameter by its name rather than dump its bytes.
void PrintTo(const Device& d, std::ostream* os) { *os << d.name; }

// Answers no for every udev property, so Classify must judge by capability bits alone.
const PropertyLookup kNoUdevRecord = [](const char*) -> const char* { return nullptr; };

class Described : public ::testing::TestWithParam<Device> {};

TEST_P(Described, IsAMouseOrNot) {
  DeviceCapabilities capabilities;
  // No word width is given, so the parser's own default applies to these texts.
  ASSERT_TRUE(ParseCapabilityBitmap(GetParam().rel, capabilities.rel));
  ASSERT_TRUE(ParseCapabilityBitmap(GetParam().key, capabilities.key));
  EXPECT_EQ(Classify(kNoUdevRecord, capabilities) == MouseVerdict::kMouse, GetParam().mouse);
}

// The last argument names each generated test after its Device's name.
INSTANTIATE_TEST_SUITE_P(
    Sysfs, Described,
    ::testing::Values(Device{"WheelMouse", "1943", "1f0000 0 0 0 0", true},
                      Device{"MotionAndRightButtonOnly", "3", "20000 0 0 0 0", true},
                      // udev's input_id wants motion and a button before it says mouse.
                      Device{"WheelAlone", "100", "0", false},
                      Device{"MotionWithoutButtons", "3", "0", false},
                      Device{"HorizontalWheelAndMediaKeys", "40", "8000000000000 0", false},
                      Device{"Touchpad", "0", "e520 10000 0 0 0 0", false},
                      Device{"Keyboard", "0",
                             "1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe",
                             false},
                      Device{"KeyboardWithAPointer", "143", "70000 0 0 0 fffffffffffffffe", false}),
    [](const ::testing::TestParamInfo<Device>& param) { return param.param.name; });

// Hands ReadCapabilities the description's fields as sysfs attributes by their relative names, and
// nullptr for any other name. EXPECT_TRUE, not ASSERT_TRUE, because gtest's ASSERT macros cannot
// be used in a function that returns a value.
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
    // No udev marks stand for a node udev has no record of: every lookup is null.
    if (d.udevMarks.empty()) return nullptr;
    // With a record, ID_INPUT is always set, as udev sets it on any input node it marks; other
    // marks read "1" only when listed.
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
  // Watched devices must be mice, typing ones mice that type, and all others no mice.
  const MouseVerdict expected = device.watched  ? MouseVerdict::kMouse
                                : device.typist ? MouseVerdict::kMouseThatTypes
                                                : MouseVerdict::kNotAMouse;
  EXPECT_EQ(Verdict(device.description), expected);
}

INSTANTIATE_TEST_SUITE_P(Devices, RealMachines, ::testing::ValuesIn(WithAndWithoutUdev()),
                         [](const ::testing::TestParamInfo<RealDevice>& param) {
                           // Tests are named after the device's kind.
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
  // Its capabilities alone make it a mouse, so whatever the verdict below turns on comes from the
  // udev marks.
  const RealDevice wheelMouse =
      WithoutUdevRecord(RealDeviceOfKind("ReceiverMouseWithConsumerKeys"));
  // ASSERT first, so that a change in the device table is not read as a wrong verdict on the
  // marks.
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
  // Adds two records for each excluding mark, one of value 1 that is no mouse and one of value 0
  // that is, giving sixteen records with the six above.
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
  // Digits, letters and space each must make a device able to type, one key at a time; streaming
  // key prints the failing code.
  for (unsigned key : {KEY_1, KEY_0, KEY_Q, KEY_P, KEY_A, KEY_L, KEY_Z, KEY_M, KEY_SPACE}) {
    DeviceCapabilities capabilities;
    capabilities.key.set(key);
    EXPECT_TRUE(CanTypeText(capabilities)) << key;
  }
  // Punctuation, keypad, media keys and a mouse button must not.
  for (unsigned key : {KEY_ESC, KEY_MINUS, KEY_TAB, KEY_LEFTBRACE, KEY_ENTER, KEY_SEMICOLON,
                       KEY_COMMA, KEY_KPMINUS, KEY_KPPLUS, KEY_VOLUMEUP, KEY_PLAYPAUSE, BTN_LEFT}) {
    DeviceCapabilities capabilities;
    capabilities.key.set(key);
    EXPECT_FALSE(CanTypeText(capabilities)) << key;
  }
}

TEST(CapabilityBitmap, ReadsWordsOfTheKernelsWidthLowestLast) {
  std::bitset<KEY_CNT> bits;
  // With 32-bit words the last word "0" covers bits 0 to 31, so 0x10000 in the first word is bit
  // 16 + 32 = 48.
  ASSERT_TRUE(ParseCapabilityBitmap("10000 0", bits, 32));
  EXPECT_EQ(bits.count(), 1u);
  EXPECT_TRUE(bits.test(48));
  // The count of two shows the second parse clears bit 48; the last word's top bit is 63, and the
  // first word's 1 is bit 64.
  ASSERT_TRUE(ParseCapabilityBitmap("1 8000000000000000", bits, 64));
  EXPECT_EQ(bits.count(), 2u);
  EXPECT_TRUE(bits.test(63));
  EXPECT_TRUE(bits.test(64));
}

TEST(CapabilityBitmap, RejectsWhatIsNotABitmap) {
  std::bitset<REL_CNT> bits;
  // The last text has 17 hex digits, more than a 64-bit word holds.
  for (const char* text : {"", "   ", "xyz", "1g", "10000000000000000"})
    EXPECT_FALSE(ParseCapabilityBitmap(text, bits, 64)) << '"' << text << '"';
}

// A newer kernel can report a key this build's headers do not know yet.
TEST(CapabilityBitmap, CodeNewerThanTheseHeadersIsLeftOut) {
  // A bit at KEY_CNT + 5 lies past the bitset's end; the key count of two below shows it is
  // dropped, not thrown on.
  const std::string newer = Bitmap({BTN_LEFT, BTN_RIGHT, KEY_CNT + 5});
  // The empty mark list makes Verdict treat this mouse as having no udev record.
  InputDescription mouse{
      "Mouse of a newer kernel", "7", newer, Bitmap({REL_X, REL_Y, REL_WHEEL}), "0", "0", {}};
  DeviceCapabilities capabilities;
  EXPECT_NO_THROW(capabilities = CapabilitiesOf(mouse));
  EXPECT_EQ(capabilities.key.count(), 2u);
  EXPECT_EQ(Verdict(mouse), MouseVerdict::kMouse);
}

}  // namespace
