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

}  // namespace
