// What names a mouse again (platform/common/mouse_identity.cpp), and where its wheel is kept.
#include "platform/common/mouse_identity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a description that differs only in its links and in whether a serial was reported. Node,
// vendor, product and name stay fixed, so each expectation isolates those two inputs.
DeviceDescription Mouse(std::vector<std::string> links, bool serial) {
  DeviceDescription device;
  device.node = "/dev/input/event3";
  device.links = std::move(links);
  device.vendor = 0x046d;
  device.product = 0xc077;
  device.name = "Logitech USB Optical Mouse";
  device.serial = serial;
  return device;
}

// A by-id link, whose name comes from the device itself rather than from the port it is plugged
// into.
const std::string kById = "/dev/input/by-id/usb-Logitech_USB_Optical_Mouse-event-mouse";
const std::string kByPath = "/dev/input/by-path/pci-0000:00:14.0-usb-0:2:1.0-event-mouse";

TEST(EventDeviceIdentity, IsTheByIdLinkElseVendorProductAndName) {
  // The by-path link names the port, not the mouse: never the key.
  EXPECT_EQ(EventDeviceIdentity(Mouse({kById, kByPath}, true)).key, kById);
  EXPECT_EQ(EventDeviceIdentity(Mouse({kByPath, kById}, true)).key, kById);
  // With no by-id link, the key falls back to vendor and product as four lowercase hex digits
  // each, then the name in double quotes: 0x046d and 0xc077 give 046d:c077.
  EXPECT_EQ(EventDeviceIdentity(Mouse({kByPath}, false)).key,
            "046d:c077 \"Logitech USB Optical Mouse\"");
  EXPECT_EQ(EventDeviceIdentity(Mouse({}, false)).key, "046d:c077 \"Logitech USB Optical Mouse\"");
  EXPECT_FALSE(EventDeviceIdentity(Mouse({kById}, true)).shared);
  // Shared follows only the serial flag here, since the key is the same by-id link in both rows.
  EXPECT_TRUE(EventDeviceIdentity(Mouse({kById}, false)).shared);
}

TEST(RawInputIdentity, IsVendorProductAndTheInstance) {
  DeviceDescription device;
  device.vendor = 0x045e;
  device.product = 0x0025;
  device.node =
      R"(\\?\HID#VID_045E&PID_0025#7&2a1b3c4d&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd})";
  // The key is vendor:product, then a space, then the node's third '#'-separated field, the part
  // between the second and third '#'.
  EXPECT_EQ(RawInputIdentity(device).key, "045e:0025 7&2a1b3c4d&0&0000");
  // The instance made of '&'-separated parts is marked shared, while the plain A1B2C3D4 below is
  // not.
  EXPECT_TRUE(RawInputIdentity(device).shared);
  device.node = R"(\\?\HID#VID_045E&PID_0025#A1B2C3D4#{378de44c-56ef-11d1-bc8c-00a0c91405dd})";
  EXPECT_EQ(RawInputIdentity(device).key, "045e:0025 A1B2C3D4");
  EXPECT_FALSE(RawInputIdentity(device).shared);
}

struct Folders {
  const char* xdgConfigHome;
  const char* home;
  // The expected wheel file path; empty means no location could be formed.
  std::string file;
};

// Prints a null as (unset), so gtest's parameter dumps stay readable and a null char pointer is
// never streamed.
void PrintTo(const Folders& f, std::ostream* os) {
  *os << "XDG_CONFIG_HOME=" << (f.xdgConfigHome ? f.xdgConfigHome : "(unset)")
      << " HOME=" << (f.home ? f.home : "(unset)");
}

class WheelFile : public ::testing::TestWithParam<Folders> {};

TEST_P(WheelFile, FollowsTheXdgRules) {
  EXPECT_EQ(XdgWheelFile(GetParam().xdgConfigHome, GetParam().home), GetParam().file);
}

// An absolute XDG_CONFIG_HOME is used as given. A null, empty or relative one falls back to HOME
// plus .config. With no usable HOME, and in these rows a relative HOME counts as unusable, the
// result is empty.
INSTANTIATE_TEST_SUITE_P(
    Environments, WheelFile,
    ::testing::Values(Folders{"/home/ann/conf", "/home/ann", "/home/ann/conf/tachometer/wheels"},
                      Folders{nullptr, "/home/ann", "/home/ann/.config/tachometer/wheels"},
                      Folders{"", "/home/ann", "/home/ann/.config/tachometer/wheels"},
                      // A relative one is to be ignored, as if it were unset.
                      Folders{"conf", "/home/ann", "/home/ann/.config/tachometer/wheels"},
                      Folders{nullptr, nullptr, ""}, Folders{"conf", "relative", ""}));

}  // namespace
