// What the Windows Raw Input path decides (platform/common/raw_input_filter.cpp): which listed
// devices are mice, how far one WM_INPUT turns the wheel, the vendor:product in a device path,
// and whose wheel counts.
#include "platform/common/raw_input_filter.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

// One case for RawWheelDelta: the flags word and data word of a raw mouse input, and the signed
// delta expected, or nullopt where the input is no vertical turn. The cases read the data word as
// a two's-complement 16-bit value, so 0xFF88 gives -120 and 0x8000 gives -32768. A zero data word
// gives nullopt. Button bits beside the vertical flag still count (0x0401), but both wheel flags
// together (0x0C00) do not.
struct WheelInput {
  std::string name;
  std::uint16_t buttonFlags;
  std::uint16_t buttonData;
  std::optional<std::int16_t> delta;
};

// Lets a failing case print its name rather than the struct's bytes; the same holds for the other
// PrintTo overloads.
void PrintTo(const WheelInput& c, std::ostream* os) { *os << c.name; }

class RawWheel : public ::testing::TestWithParam<WheelInput> {};

// Only the flags and data word decide the result, so each case is checked on its own.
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

// One case for VendorProductFromPath. VID_ and PID_ must each take exactly four hex digits, in
// either case, and eight digits after the underscore are refused. The Bluetooth forms put eight
// hex digits after "VID&" and yield the last four, e.g. 0002057e gives 0x057e. A path with no PID,
// or with no HID ids at all, gives nullopt.
struct DevicePath {
  std::string name;
  std::string path;
  std::optional<VendorProduct> named;
};

void PrintTo(const DevicePath& c, std::ostream* os) { *os << c.name; }

class PathVendorProduct : public ::testing::TestWithParam<DevicePath> {};

// Compares the whole optional, so a wrong pair and a pair found where none is expected both fail.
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
  // Maps each handle to its path; a handle not in the map gets an empty string, as a failed lookup
  // would.
  std::map<std::uintptr_t, std::string> paths;
  // Mutable because operator() is const; it counts the lookups so a test can check that the filter
  // keeps the answers it got.
  mutable int asked = 0;
  std::string operator()(std::uintptr_t handle) const {
    ++asked;
    const auto found = paths.find(handle);
    return found == paths.end() ? "" : found->second;
  }
};

// kChosen and kAlike share vendor and product and differ only in the instance part, so a filter
// that matched on vendor:product alone would accept both.
const std::string kChosen = R"(\\?\HID#VID_046D&PID_C077#7&2a1b3c4d&0&0000#{g})";
const std::string kAlike = R"(\\?\HID#VID_046D&PID_C077#7&19f0e7d2&0&0000#{g})";

// The filter is built knowing that 0x10 is the chosen mouse, so 0x10 needs no lookup. Handle 0 is
// refused without one. That leaves 0x20 and 0x30, hence two lookups after four calls. The repeated
// calls add none, so refusals are kept as well as matches.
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

// The handle given at construction is gone; 0x40 counts because its looked-up path equals the
// chosen path, not because of its number.
TEST(RawInputDeviceFilter, ChosenMousePluggedInAgainCountsUnderItsNewHandle) {
  RawInputDeviceFilter filter(0x10, kChosen);
  PathsOfHandles system{{{0x40, kChosen}, {0x20, kAlike}}};
  EXPECT_TRUE(filter.Counts(0x40, system));
  EXPECT_FALSE(filter.Counts(0x20, system));
}

// Without Forget, the refusal already kept for 0x20 would be answered again and the new path never
// looked up.
TEST(RawInputDeviceFilter, AForgottenHandleIsAskedForAgain) {
  RawInputDeviceFilter filter(0x10, kChosen);
  PathsOfHandles system{{{0x20, kAlike}}};
  EXPECT_FALSE(filter.Counts(0x20, system));
  filter.Forget(0x20);
  system.paths[0x20] = kChosen;  // the handle now names the chosen mouse
  EXPECT_TRUE(filter.Counts(0x20, system));
}

// A filter with no choice gets back an empty path for 0x10, and that empty path must not match the
// empty choice.
TEST(RawInputDeviceFilter, WithoutAChoiceNothingCounts) {
  RawInputDeviceFilter filter;
  PathsOfHandles system{{{0x10, ""}}};
  EXPECT_FALSE(filter.Counts(0x10, system)) << "an unknown path is no match for no path";
}

// A desk's devices as Raw Input lists them, by handle and type, and the description the system
// gives each handle; the devices described, in the order asked.
struct RawInputDesk {
  // Handle and type code pairs in the order the listing gives them.
  std::vector<RawInputDevice> listed;
  // Read with at(), so describing a handle with no entry throws and fails the test.
  std::map<std::uintptr_t, DeviceDescription> descriptions;
  // Records each described handle in order, so a test can check that only mice were described and
  // in listing order.
  mutable std::vector<std::uintptr_t> described;
  DeviceDescription operator()(std::uintptr_t handle) const {
    described.push_back(handle);
    return descriptions.at(handle);
  }
};

// A USB mouse, its receiver's keyboard and a game pad of the same maker; a second mouse, which
// gives no product name.
const DeviceDescription kMouse{R"(\\?\HID#VID_046D&PID_C077#7&2a1b3c4d&0&0000#{m})",
                               {},
                               0x046d,
                               0xc077,
                               "Logitech USB Optical Mouse",
                               ""};
// Same vendor as kMouse; only its type code keeps it out of the mice.
const DeviceDescription kKeyboard{R"(\\?\HID#VID_046D&PID_C52B&MI_00#8&1f2e3d4c&0&0000#{k})",
                                  {},
                                  0x046d,
                                  0xc52b,
                                  "Logitech USB Receiver",
                                  ""};
// Also the mouse's vendor, and its name shares a word with the mouse's, which AGamePadOnTheDesk
// relies on.
const DeviceDescription kGamePad{R"(\\?\HID#VID_046D&PID_C219#7&3c4d5e6f&0&0000#{h})",
                                 {},
                                 0x046d,
                                 0xc219,
                                 "Logitech Cordless RumblePad 2",
                                 ""};
// A mouse with an empty product name.
const DeviceDescription kSecondMouse{
    R"(\\?\HID#VID_845E&PID_0001#0&0000&0&0#{m})", {}, 0x845e, 0x0001, "", ""};

// Every desk carries all four descriptions; the listing alone decides which ones the code sees.
RawInputDesk Desk(std::vector<RawInputDevice> listed) {
  return {std::move(listed),
          {{0x10, kMouse}, {0x20, kKeyboard}, {0x30, kGamePad}, {0x40, kSecondMouse}},
          {}};
}

// Reduces descriptions to their paths, so a mismatch prints readable paths.
std::vector<std::string> Nodes(const std::vector<DeviceDescription>& devices) {
  std::vector<std::string> nodes;
  for (const DeviceDescription& device : devices) nodes.push_back(device.node);
  return nodes;
}

// A listing and the handles expected as mice, in the order RawInputMice must return them.
struct ListedDevices {
  std::string name;
  std::vector<RawInputDevice> listed;
  std::vector<std::uintptr_t> mice;
};

void PrintTo(const ListedDevices& c, std::ostream* os) { *os << c.name; }

class RawInputListing : public ::testing::TestWithParam<ListedDevices> {};

// Checks both what comes back and what was asked for. Type codes other than 0, such as 7, are
// skipped, and listing order is kept, e.g. 0x40 before 0x10.
TEST_P(RawInputListing, DescribesTheMiceAloneInTheirOrder) {
  const RawInputDesk desk = Desk(GetParam().listed);
  std::vector<std::string> expected;
  for (const std::uintptr_t mouse : GetParam().mice)
    expected.push_back(desk.descriptions.at(mouse).node);
  EXPECT_EQ(Nodes(RawInputMice(desk.listed, desk)), expected);
  EXPECT_EQ(desk.described, GetParam().mice) << "only mice are asked about";
}

// RIM_TYPEMOUSE 0, RIM_TYPEKEYBOARD 1, RIM_TYPEHID 2.
INSTANTIATE_TEST_SUITE_P(
    Desks, RawInputListing,
    ::testing::Values(ListedDevices{"MouseKeyboardGamePadMouse",
                                    {{0x10, 0}, {0x20, 1}, {0x30, 2}, {0x40, 0}},
                                    {0x10, 0x40}},
                      ListedDevices{
                          "GamePadFirst", {{0x30, 2}, {0x40, 0}, {0x10, 0}}, {0x40, 0x10}},
                      ListedDevices{"NoMouse", {{0x20, 1}, {0x30, 2}}, {}},
                      ListedDevices{"AnUnknownType", {{0x30, 7}, {0x10, 0}}, {0x10}},
                      ListedDevices{"Nothing", {}, {}}),
    [](const ::testing::TestParamInfo<ListedDevices>& param) { return param.param.name; });

// What --list-devices writes and --device chooses among, a game pad of the mouse's maker on
// the desk: the pad is never listed, and a SPEC that names it names no mouse.
class AGamePadOnTheDesk : public ::testing::Test {
 protected:
  // The pad is listed first and the keyboard last; of the three listed devices only 0x10 has type
  // 0, so mice holds kMouse alone.
  const RawInputDesk desk = Desk({{0x30, 2}, {0x10, 0}, {0x20, 1}});
  // Computed once for each test from the desk above.
  const std::vector<DeviceDescription> mice = RawInputMice(desk.listed, desk);

  // Matches spec against the mice alone and returns ReportMatches' exit code; the error text goes
  // to said when a pointer is given.
  int Choose(const std::string& spec, std::string* said = nullptr) const {
    std::ostringstream err;
    const int exitCode = ReportMatches({spec, false}, mice, err);
    if (said) *said = err.str();
    return exitCode;
  }
};

// Exit 0, one line for the mouse, and nothing on the error stream.
TEST_F(AGamePadOnTheDesk, IsNotListed) {
  std::ostringstream out, err;
  EXPECT_EQ(WriteDeviceList(mice, "", out, err), 0);
  EXPECT_EQ(out.str(), DeviceLine(kMouse) + "\n");
  EXPECT_EQ(err.str(), "");
}

// The pad's name, id pair and path each give exit 1. A lowercase piece of the name shared with the
// mouse gives 0, so name matching ignores case and accepts a part of the name.
TEST_F(AGamePadOnTheDesk, IsNeverChosen) {
  std::string said;
  EXPECT_EQ(Choose("RumblePad", &said), 1);
  EXPECT_EQ(said, "tachometer: no mouse matches --device \"RumblePad\"; the mice there are:\n  " +
                      DeviceLine(kMouse) + "\n");
  EXPECT_EQ(Choose("046d:c219"), 1) << "its vendor:product";
  EXPECT_EQ(Choose(kGamePad.node), 1) << "its device path";
  EXPECT_EQ(Choose("logitech"), 0) << "a part of the name the pad shares with the mouse";
}

}  // namespace
