// Which of an X display's devices --list-devices and --device see, and the vendor:product
// read from the "Device Product ID" property (platform/linux/x11/x11_devices.cpp).
#include "platform/linux/x11/x11_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Use = XInputDevice::Use;

// Devices as XIQueryDevice lists them, in the server's order: Xvfb's own, a laptop's
// touchpad and mice, a floating mouse, a receiver's keyboard, and a hostile name.
const std::vector<XInputDevice> kDesktop = {
    {2, Use::kMasterPointer, true, 10, "Virtual core pointer", {}},
    {3, Use::kMasterKeyboard, true, 0, "Virtual core keyboard", {}},
    {4, Use::kSlavePointer, true, 10, "Virtual core XTEST pointer", {}},
    {5, Use::kSlaveKeyboard, true, 0, "Virtual core XTEST keyboard", {}},
    {6, Use::kSlavePointer, true, 3, "Xvfb mouse", {}},
    {10, Use::kSlavePointer, true, 7, "SYNA8004:00 06CB:CD8B Touchpad",
     VendorProduct{0x06cb, 0xcd8b}},
    {11, Use::kSlavePointer, true, 12, "Logitech M705", VendorProduct{0x046d, 0x406d}},
    {12, Use::kSlavePointer, false, 9, "Logitech USB Receiver Mouse",
     VendorProduct{0x046d, 0xc52b}},
    {13, Use::kFloating, true, 9, "Detached Mouse", VendorProduct{0x413c, 0x3016}},
    {14, Use::kSlaveKeyboard, true, 0, "Logitech USB Receiver", VendorProduct{0x046d, 0xc52b}},
    {15, Use::kSlavePointer, true, 10, "Evil\x1b[2J\nMouse", {}},
};

// Only the slave pointers with five or more buttons are kept, in the server's order, whether
// enabled or not. The master pointer, the keyboards, the three-button Xvfb mouse and the floating
// mouse all drop out.
TEST(WheelPointers, AreTheAttachedSlavePointersWithAWheel) {
  std::vector<std::string> lines;
  for (const DeviceDescription& pointer : WheelPointers(kDesktop))
    lines.push_back(DeviceLine(pointer));
  // A disabled device is still listed, but marked unreadable. One without a product ID shows
  // 0000:0000, and IDs are four lowercase hex digits. The escape and line feed in the last name
  // come out as the text \x1b and \x0a, so that name cannot clear or break the listing.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "4 0000:0000 \"Virtual core XTEST pointer\" readable",
                       "10 06cb:cd8b \"SYNA8004:00 06CB:CD8B Touchpad\" readable",
                       "11 046d:406d \"Logitech M705\" readable",
                       "12 046d:c52b \"Logitech USB Receiver Mouse\" unreadable (disabled in the X "
                       "server)",
                       "15 0000:0000 \"Evil\\x1b[2J\\x0aMouse\" readable",
                   }));
}

TEST(WheelPointers, FiveButtonsAreTheLeastWithAWheel) {
  // Button counts just under the bound, at it and far below it: of the three, only the five-button
  // one is kept.
  const std::vector<XInputDevice> devices = {
      {20, Use::kSlavePointer, true, 4, "four", {}},
      {21, Use::kSlavePointer, true, 5, "five", {}},
      {22, Use::kSlavePointer, true, 0, "none", {}},
  };
  const std::vector<DeviceDescription> pointers = WheelPointers(devices);
  ASSERT_EQ(pointers.size(), 1u);
  // The node is the device's id written in decimal.
  EXPECT_EQ(pointers[0].node, "21");
}

// One reply to the property read, named for its test. ids holds the vendor and product expected,
// or nothing when the reply must be turned down.
struct Property {
  std::string name;
  std::uint32_t type;
  std::uint8_t format;
  std::vector<std::uint32_t> items;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> ids;
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const Property& p, std::ostream* os) { *os << p.name; }

class ProductIdProperty : public ::testing::TestWithParam<Property> {};

TEST_P(ProductIdProperty, GivesVendorProductOnlyWhenWellFormed) {
  const Property& p = GetParam();
  const std::optional<VendorProduct> ids = VendorProductFromProperty(p.type, p.format, p.items);
  ASSERT_EQ(ids.has_value(), p.ids.has_value());
  // Both are empty, so the case has passed and there is nothing to dereference.
  if (!ids) return;
  EXPECT_EQ(ids->vendor, p.ids->first);
  EXPECT_EQ(ids->product, p.ids->second);
}

constexpr std::uint32_t kInteger = 19;  // XA_INTEGER
// The same 32-bit items as the accepted INTEGER ones but a different type, which the OtherType
// case expects to be rejected.
constexpr std::uint32_t kCardinal = 6;  // XA_CARDINAL
// A reply is accepted only with type INTEGER, format 32, exactly two items and each at most
// 0xffff. 0x1046d is one bit past 16 and is refused, as is 0x10000. Type 0 with format 0 stands
// for no property at all.
INSTANTIATE_TEST_SUITE_P(
    Replies, ProductIdProperty,
    ::testing::Values(
        Property{"AsDriversSetIt", kInteger, 32, {0x046d, 0xc52b}, std::pair{0x046d, 0xc52b}},
        Property{"Zeros", kInteger, 32, {0, 0}, std::pair{0, 0}},
        Property{"Largest", kInteger, 32, {0xffff, 0xffff}, std::pair{0xffff, 0xffff}},
        Property{"NotThere", 0, 0, {}, std::nullopt},
        Property{"VendorBeyond16Bits", kInteger, 32, {0x1046d, 0xc52b}, std::nullopt},
        Property{"ProductBeyond16Bits", kInteger, 32, {0x046d, 0x10000}, std::nullopt},
        Property{"OneItem", kInteger, 32, {0x046d}, std::nullopt},
        Property{"ThreeItems", kInteger, 32, {0x046d, 0xc52b, 1}, std::nullopt},
        Property{"OtherType", kCardinal, 32, {0x046d, 0xc52b}, std::nullopt},
        Property{"OtherFormat", kInteger, 16, {0x046d, 0xc52b}, std::nullopt}),
    [](const ::testing::TestParamInfo<Property>& param) { return param.param.name; });

}  // namespace
