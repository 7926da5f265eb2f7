// Choosing a mouse by --device SPEC among the devices a source describes
// (platform/common/device_choice.cpp), and the line --list-devices writes for each.
#include "platform/common/device_choice.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kById = "/dev/input/by-id/usb-Logitech_USB_Receiver-if01-event-mouse";
const std::string kByPath = "/dev/input/by-path/pci-0000:00:14.0-usb-0:2:1.1-event-mouse";

const std::string kTrackballPath =
    R"(\\?\HID#VID_045E&PID_0025#7&2a1b3c4d&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd})";
const std::string kOtherTrackballPath =
    R"(\\?\HID#VID_045E&PID_0025#7&19f0e7d2&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd})";

// A receiver, a second receiver of the same model on another port, a Dell mouse, and mice
// whose names look like a node or like vendor:product, or hold escaped control bytes.
const std::vector<DeviceDescription> kDevices = {
    {"/dev/input/event3", {kById, kByPath}, 0x046d, 0xc52b, "Logitech USB Receiver", ""},
    {"/dev/input/event4",
     {"/dev/input/by-path/pci-0000:00:14.0-usb-0:3:1.1-event-mouse"},
     0x046d,
     0xc52b,
     "Logitech USB Receiver",
     ""},
    {"/dev/input/event5",
     {},
     0x413c,
     0x3016,
     "Dell Premium USB Optical Mouse",
     "Permission denied"},
    {"/dev/input/event6", {}, 0x1234, 0x0001, "/dev/input/event3", ""},
    {"/dev/input/event7", {}, 0x1234, 0x0002, "beef:cafe mouse", ""},
    {"/dev/input/event8", {}, 0x1234, 0x0003, "Evil\\x1b[2J \\u202eMouse", ""},
    // Windows: two trackballs of the same model, known by their device paths.
    {kTrackballPath, {}, 0x045e, 0x0025, "Trackball Explorer", ""},
    {kOtherTrackballPath, {}, 0x045e, 0x0025, "", ""},
};

struct Choice {
  std::string name;
  std::string spec;
  std::vector<std::size_t> matches;  // positions in kDevices
};

void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }

class Choosing : public ::testing::TestWithParam<Choice> {};

TEST_P(Choosing, MatchesWhatTheSpecNames) {
  EXPECT_EQ(MatchDevices(GetParam().spec, kDevices), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Specs, Choosing,
    ::testing::Values(
        // A node matches only that node, never a name that reads like it.
        Choice{"Node", "/dev/input/event3", {0}}, Choice{"OtherNode", "/dev/input/event6", {3}},
        Choice{"NodeOfNoDevice", "/dev/input/event9", {}},
        Choice{"NodePrefixIsNoNode", "/dev/input/event", {}}, Choice{"ByIdLink", kById, {0}},
        Choice{"ByPathLink", kByPath, {0}},
        Choice{"ByPathLinkOfTheSecondOfTwoAlike",
               "/dev/input/by-path/pci-0000:00:14.0-usb-0:3:1.1-event-mouse",
               {1}},
        Choice{"LinkFolderIsNoLink", "/dev/input/by-id", {}},
        // vendor:product, in any case; two of the same model both match.
        Choice{"VendorProduct", "413c:3016", {2}},
        Choice{"VendorProductUpperCase", "413C:3016", {2}},
        Choice{"TwoOfTheSameModel", "046d:C52B", {0, 1}},
        Choice{"VendorProductOfNoDevice", "046d:c52c", {}},
        // Read as vendor:product, never as a part of the name that holds it.
        Choice{"VendorProductLookalikeName", "beef:cafe", {}},
        // Anything else is a part of the name, whatever its case.
        Choice{"NamePart", "dell", {2}}, Choice{"NamePartMixedCase", "oPTICAL mou", {2}},
        Choice{"WholeName", "Dell Premium USB Optical Mouse", {2}},
        Choice{"NamePartOfSeveral", "mouse", {2, 4, 5}},
        Choice{"NamePartOfTwoAlike", "receiver", {0, 1}}, Choice{"NameOfNoDevice", "Wacom", {}},
        Choice{"NotQuiteVendorProduct", "046d:c52", {}},
        Choice{"VendorProductWithAPrefix", "0x046d:c52b", {}},
        Choice{"NamePartThatLooksLikeVendorProduct", "beef:cafe m", {4}},
        // Hostile names are matched as the program writes them.
        Choice{"EscapedControlBytes", "\\x1b[2j", {5}}, Choice{"RawControlBytes", "\x1b[2J", {}},
        Choice{"EscapedBidiControl", "\\u202emouse", {5}},
        Choice{"RelativePathIsAName", "dev/input/event3", {3}},
        // A Windows device path matches only that device; two alike differ in their paths.
        Choice{"WindowsDevicePath", kTrackballPath, {6}},
        Choice{"WindowsDevicePathOfTheSecondOfTwoAlike", kOtherTrackballPath, {7}},
        Choice{"WindowsDevicePathPrefixIsNone", R"(\\?\HID#VID_045E&PID_0025)", {}},
        Choice{"WindowsTwoOfTheSameModel", "045e:0025", {6, 7}},
        Choice{"WindowsNamePart", "trackball", {6}}),
    [](const ::testing::TestParamInfo<Choice>& param) { return param.param.name; });

TEST(Choosing, EmptySpecMatchesNothing) { EXPECT_TRUE(MatchDevices("", kDevices).empty()); }

// An X display's slave pointers, whose node is their id: two XTEST pointers, a mouse with
// vendor:product, and one whose name holds another's id.
const std::vector<DeviceDescription> kPointers = {
    {"4", {}, 0, 0, "Virtual core XTEST pointer", ""},
    {"10", {}, 0, 0, "second XTEST pointer", ""},
    {"12", {}, 0x046d, 0xc52b, "Logitech M705", ""},
    {"13", {}, 0x1234, 0x5678, "Mouse 12 of 10", ""},
};

class ChoosingAnXPointer : public ::testing::TestWithParam<Choice> {};

TEST_P(ChoosingAnXPointer, MatchesWhatTheSpecNames) {
  EXPECT_EQ(MatchDevices(GetParam().spec, kPointers), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Specs, ChoosingAnXPointer,
    ::testing::Values(
        // An id names that pointer alone, even where a name holds the same digits.
        Choice{"Id", "4", {0}}, Choice{"IdAlsoInAName", "12", {2}},
        Choice{"OtherIdAlsoInAName", "10", {1}},
        // An id that no pointer has is read as a part of the name.
        Choice{"NoSuchIdIsANamePart", "1", {3}}, Choice{"NoSuchIdNorName", "99", {}},
        Choice{"IdWithASpaceIsANamePart", "12 ", {3}}, Choice{"VendorProduct", "046D:C52B", {2}},
        Choice{"NamePart", "xtest", {0, 1}}, Choice{"NamePartOfOne", "SECOND", {1}}),
    [](const ::testing::TestParamInfo<Choice>& param) { return param.param.name; });

struct Report {
  std::string name;
  std::string spec;
  std::vector<DeviceDescription> devices;
  int exitCode;
  std::string err;
};

void PrintTo(const Report& r, std::ostream* os) { *os << r.name; }

class Reporting : public ::testing::TestWithParam<Report> {};

TEST_P(Reporting, SaysWhatTheSpecMatchesInSentences) {
  std::ostringstream err;
  EXPECT_EQ(ReportMatches({GetParam().spec, false}, GetParam().devices, err), GetParam().exitCode);
  EXPECT_EQ(err.str(), GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Matches, Reporting,
    ::testing::Values(
        Report{"One", "logitech", {kDevices[0], kDevices[4]}, 0, ""},
        // The mice there are follow a sentence, each as --list-devices lists it: an X
        // pointer's id read as "there is 4 ..." before.
        Report{"NoneOfSome",
               "wacom",
               {kPointers[0], kDevices[2]},
               1,
               "tachometer: no mouse matches --device \"wacom\"; the mice there are:\n"
               "  4 0000:0000 \"Virtual core XTEST pointer\" readable\n"
               "  /dev/input/event5 413c:3016 \"Dell Premium USB Optical Mouse\" unreadable "
               "(Permission denied)\n"},
        Report{"NoMouseAtAll",
               "wacom",
               {},
               1,
               "tachometer: no mouse matches --device \"wacom\"\n"
               "tachometer: there is no mouse at all\n"},
        Report{"Several",
               "receiver",
               {kDevices[0], kDevices[1]},
               2,
               "tachometer: --device \"receiver\" matches more than one mouse: " +
                   DeviceLine(kDevices[0]) +
                   "\n"
                   "tachometer: --device \"receiver\" matches more than one mouse: " +
                   DeviceLine(kDevices[1]) + "\n"},
        Report{"OneUnreadable",
               "dell",
               {kDevices[2]},
               1,
               "tachometer: cannot read /dev/input/event5, the mouse --device \"dell\" names: "
               "Permission denied\n"}),
    [](const ::testing::TestParamInfo<Report>& param) { return param.param.name; });

TEST(DeviceLine, NamesNodeVendorProductNameReadabilityAndLinks) {
  EXPECT_EQ(
      DeviceLine(kDevices[0]),
      "/dev/input/event3 046d:c52b \"Logitech USB Receiver\" readable " + kById + " " + kByPath);
  EXPECT_EQ(DeviceLine(kDevices[2]),
            "/dev/input/event5 413c:3016 \"Dell Premium USB Optical Mouse\" unreadable "
            "(Permission denied)");
  EXPECT_EQ(DeviceLine(DeviceDescription{"/dev/input/event9", {}, 0, 0xa, "", ""}),
            "/dev/input/event9 0000:000a \"\" readable");
}

// The wheel's notches a turn, where the system knows them, after its readability.
TEST(DeviceLine, NamesTheNotchesATurnTheSystemKnows) {
  DeviceDescription mouse = kDevices[0];
  mouse.systemWheel = SystemWheel{18, "MOUSE_WHEEL_CLICK_ANGLE"};
  EXPECT_EQ(DeviceLine(mouse),
            "/dev/input/event3 046d:c52b \"Logitech USB Receiver\" readable 18 "
            "notches a turn " +
                kById + " " + kByPath);
  mouse.unreadable = "Permission denied";
  EXPECT_EQ(DeviceLine(mouse),
            "/dev/input/event3 046d:c52b \"Logitech USB Receiver\" unreadable "
            "(Permission denied) 18 notches a turn " +
                kById + " " + kByPath);
}

}  // namespace
