// What the Windows Raw Input path decides (platform/common/raw_input_filter.cpp): how far one
// WM_INPUT turns the wheel, the vendor:product in a device path, and whose wheel counts.
#include "platform/common/raw_input_filter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct WheelInput {
  std::string name;
  std::uint16_t buttonFlags;
  std::uint16_t buttonData;
  std::optional<std::int16_t> delta;
};

void PrintTo(const WheelInput& c, std::ostream* os) { *os << c.name; }

class RawWheel : public ::testing::TestWithParam<WheelInput> {};

TEST_P(RawWheel, GivesTheVerticalWheelsSignedDelta) {
  EXPECT_EQ(RawWheelDelta(GetParam().buttonFlags, GetParam().buttonData), GetParam().delta);
}

// RI_MOUSE_WHEEL 0x0400 and RI_MOUSE_HWHEEL 0x0800; the buttons' flags are the low bits
// (RI_MOUSE_LEFT_BUTTON_DOWN 0x0001, RI_MOUSE_RIGHT_BUTTON_UP 0x0008).
INSTANTIATE_TEST_SUITE_P(
    Inputs, RawWheel,
    ::testing::Values(WheelInput{"OneNotchForward", 0x0400, 120, 120},
                      WheelInput{"OneNotchBack", 0x0400, 0xFF88, -120},
                      WheelInput{"SeveralNotches", 0x0400, 600, 600},
                      WheelInput{"AQuarterNotch", 0x0400, 30, 30},
                      WheelInput{"AQuarterNotchBack", 0x0400, 0xFFE2, -30},
                      WheelInput{"LargestBack", 0x0400, 0x8000, -32768},
                      WheelInput{"LargestForward", 0x0400, 0x7FFF, 32767},
                      WheelInput{"WithAButtonInTheSameInput", 0x0401, 120, 120},
                      WheelInput{"NothingTurned", 0x0400, 0, std::nullopt},
                      WheelInput{"HorizontalWheel", 0x0800, 120, std::nullopt},
                      WheelInput{"BothWheelsIsAmbiguous", 0x0C00, 120, std::nullopt},
                      WheelInput{"ButtonOnlyWithData", 0x0008, 120, std::nullopt},
                      WheelInput{"MoveOnly", 0x0000, 0, std::nullopt}),
    [](const ::testing::TestParamInfo<WheelInput>& param) { return param.param.name; });

struct DevicePath {
  std::string name;
  std::string path;
  std::optional<VendorProduct> named;
};

void PrintTo(const DevicePath& c, std::ostream* os) { *os << c.name; }

class PathVendorProduct : public ::testing::TestWithParam<DevicePath> {};

TEST_P(PathVendorProduct, ReadsVendorAndProduct) {
  EXPECT_EQ(VendorProductFromPath(GetParam().path), GetParam().named);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathVendorProduct,
    ::testing::Values(
        DevicePath{
            "Usb",
            R"(\\?\HID#VID_046D&PID_C077#7&2a1b3c4d&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd})",
            VendorProduct{0x046d, 0xc077}},
        DevicePath{"UsbLowerCase", R"(\\?\hid#vid_046d&pid_c52b&mi_01&col01#8&1f2e3d4c&0&0000#{x})",
                   VendorProduct{0x046d, 0xc52b}},
        DevicePath{"Wine",
                   R"(\\?\HID#VID_845E&PID_0001#0&0000&0&0#{378de44c-56ef-11d1-bc8c-00a0c91405dd})",
                   VendorProduct{0x845e, 0x0001}},
        DevicePath{
            "Bluetooth",
            R"(\\?\HID#{00001124-0000-1000-8000-00805f9b34fb}_VID&0002057e_PID&0306#9&1ff06c3f&0&0000#{x})",
            VendorProduct{0x057e, 0x0306}},
        DevicePath{
            "BluetoothLowEnergy",
            R"(\\?\HID#{00001812-0000-1000-8000-00805f9b34fb}_Dev_VID&02046d_PID&b023_REV&0007_c1a2b3c4d5e6#a&1&0000#{x})",
            VendorProduct{0x046d, 0xb023}},
        DevicePath{"RemoteDesktopMouse",
                   R"(\\?\Root#RDP_MOU#0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd})", std::nullopt},
        DevicePath{"VendorWithoutProduct", R"(\\?\HID#VID_046D#1)", std::nullopt},
        DevicePath{"ThreeDigits", R"(\\?\HID#VID_046&PID_C077#1)", std::nullopt},
        DevicePath{"FiveDigits", R"(\\?\HID#VID_046DA&PID_C077#1)", std::nullopt},
        DevicePath{"EightDigitsAfterAnUnderscore", R"(\\?\HID#VID_0002046D&PID_C077#1)",
                   std::nullopt},
        DevicePath{"Empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<DevicePath>& param) { return param.param.name; });

// The system's answer to "which path has this handle", counting the questions.
struct PathsOfHandles {
  std::map<std::uintptr_t, std::string> paths;
  mutable int asked = 0;
  std::string operator()(std::uintptr_t handle) const {
    ++asked;
    const auto found = paths.find(handle);
    return found == paths.end() ? "" : found->second;
  }
};

const std::string kChosen = R"(\\?\HID#VID_046D&PID_C077#7&2a1b3c4d&0&0000#{g})";
const std::string kAlike = R"(\\?\HID#VID_046D&PID_C077#7&19f0e7d2&0&0000#{g})";

TEST(RawInputDeviceFilter, CountsOnlyTheChosenMouse) {
  RawInputDeviceFilter filter(0x10, kChosen);
  PathsOfHandles system{{{0x10, kChosen}, {0x20, kAlike}}};
  EXPECT_TRUE(filter.Counts(0x10, system));
  EXPECT_FALSE(filter.Counts(0x20, system)) << "a mouse of the same model";
  EXPECT_FALSE(filter.Counts(0x30, system)) << "a handle the system does not know";
  EXPECT_FALSE(filter.Counts(0, system)) << "input a program made, which names no device";
  EXPECT_EQ(system.asked, 2) << "only the two new handles are asked for";
  EXPECT_TRUE(filter.Counts(0x10, system));
  EXPECT_FALSE(filter.Counts(0x20, system));
  EXPECT_EQ(system.asked, 2) << "each handle is asked for once";
}

TEST(RawInputDeviceFilter, ChosenMousePluggedInAgainCountsUnderItsNewHandle) {
  RawInputDeviceFilter filter(0x10, kChosen);
  PathsOfHandles system{{{0x40, kChosen}, {0x20, kAlike}}};
  EXPECT_TRUE(filter.Counts(0x40, system));
  EXPECT_FALSE(filter.Counts(0x20, system));
}

TEST(RawInputDeviceFilter, AForgottenHandleIsAskedForAgain) {
  RawInputDeviceFilter filter(0x10, kChosen);
  PathsOfHandles system{{{0x20, kAlike}}};
  EXPECT_FALSE(filter.Counts(0x20, system));
  filter.Forget(0x20);
  system.paths[0x20] = kChosen;  // the handle now names the chosen mouse
  EXPECT_TRUE(filter.Counts(0x20, system));
}

TEST(RawInputDeviceFilter, WithoutAChoiceNothingCounts) {
  RawInputDeviceFilter filter;
  PathsOfHandles system{{{0x10, ""}}};
  EXPECT_FALSE(filter.Counts(0x10, system)) << "an unknown path is no match for no path";
}

}  // namespace
