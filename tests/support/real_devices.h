// Input devices of real machines, as /proc/bus/input/devices and `udevadm info` show them:
// one of each kind the event-device source must tell apart.
#pragma once

#include <linux/input.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/input_testbed.h"

// Pairs a description with the verdict a test expects; no entry in RealDevices sets both watched
// and typist.
struct RealDevice {
  std::string kind;  // a test name
  InputDescription description;
  bool watched;  // a mouse to count
  bool typist;   // a mouse never opened because it can type text, and named for it
};

// Prints only the kind, so a device given as a test parameter shows by its name.
inline void PrintTo(const RealDevice& device, std::ostream* os) { *os << device.kind; }

// Builds a new list on each call; each description fills name, ev, key, rel, abs, prop and
// udevMarks in that order and leaves parentMarks, links, vendor and product at their defaults.
inline std::vector<RealDevice> RealDevices() {
  // The same text Bitmap({}) gives: one zero word printed in hex.
  const std::string noAxes = "0";
  // Codes 0, 1, 6, 8, 11 and 12 of the input header set bits that sum to 0x1943, so this is
  // "1943", one word.
  const std::string wheelMouseRel =
      Bitmap({REL_X, REL_Y, REL_HWHEEL, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES});
  // BTN_LEFT to BTN_TASK are eight consecutive codes, appended as a block below.
  const std::initializer_list<unsigned> mouseButtons = {
      BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA, BTN_FORWARD, BTN_BACK, BTN_TASK};
  // Two ranges of key codes with a gap between them; their highest codes fall in the fourth 64-bit
  // word of the bitmap.
  std::vector<unsigned> fullKeyboard;
  for (unsigned code = KEY_ESC; code <= KEY_KPDOT; ++code) fullKeyboard.push_back(code);
  for (unsigned code = KEY_ZENKAKUHANKAKU; code <= KEY_MICMUTE; ++code)
    fullKeyboard.push_back(code);
  // The keyboard's keys plus the buttons, which lie in the fifth word, so this node's key bitmap
  // prints five words.
  std::vector<unsigned> fullKeyboardMouse = fullKeyboard;
  fullKeyboardMouse.insert(fullKeyboardMouse.end(), mouseButtons);
  // Each entry is kind, description, watched, typist; the Keyboard entry keeps its sysfs bitmaps
  // as literal strings rather than building them with Bitmap.
  return {
      // Behind a Logitech receiver, kernels since 6.1.y/6.6.y give the mouse's node the
      // consumer page's keys too.
      {"ReceiverMouseWithConsumerKeys",
       {"Logitech MX Anywhere 3",
        Bitmap({EV_SYN, EV_KEY, EV_REL, EV_MSC}),
        Bitmap({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA, BTN_FORWARD, BTN_BACK,
                BTN_TASK, KEY_ESC, KEY_ENTER, KEY_KPMINUS, KEY_KPPLUS, KEY_MUTE, KEY_VOLUMEDOWN,
                KEY_VOLUMEUP, KEY_NEXTSONG, KEY_PLAYPAUSE, KEY_PREVIOUSSONG}),
        wheelMouseRel,
        noAxes,
        "0",
        {"ID_INPUT_MOUSE", "ID_INPUT_KEY"}},
       true,
       false},
      // hid-logitech-hidpp over Bluetooth: the one node lists a whole keyboard.
      {"MouseWhoseNodeListsAFullKeyboard",
       {"MX Master 3 Mouse",
        Bitmap({EV_SYN, EV_KEY, EV_REL, EV_MSC, EV_REP}),
        Bitmap(fullKeyboardMouse),
        wheelMouseRel,
        noAxes,
        "0",
        {"ID_INPUT_MOUSE", "ID_INPUT_KEY", "ID_INPUT_KEYBOARD"}},
       false,
       true},
      {"PenTabletWithAPuckWheel",
       {"Wacom Intuos4 6x9 Pen",
        Bitmap({EV_SYN, EV_KEY, EV_REL, EV_ABS, EV_MSC}),
        Bitmap({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA, BTN_TOOL_PEN, BTN_TOOL_RUBBER,
                BTN_TOOL_BRUSH, BTN_TOOL_PENCIL, BTN_TOOL_AIRBRUSH, BTN_TOOL_MOUSE, BTN_TOOL_LENS,
                BTN_TOUCH, BTN_STYLUS, BTN_STYLUS2}),
        Bitmap({REL_WHEEL}),
        Bitmap({ABS_X, ABS_Y, ABS_Z, ABS_RZ, ABS_THROTTLE, ABS_WHEEL, ABS_PRESSURE, ABS_DISTANCE,
                ABS_TILT_X, ABS_TILT_Y, ABS_MISC}),
        Bitmap({INPUT_PROP_POINTER}),
        {"ID_INPUT_TABLET"}},
       false,
       false},
      {"TabletPadDial",
       {"Wacom Intuos Pro M Pad",
        Bitmap({EV_SYN, EV_KEY, EV_REL, EV_ABS}),
        Bitmap({BTN_0, BTN_1, BTN_2, BTN_3, BTN_4, BTN_5, BTN_6, BTN_7, BTN_8, BTN_STYLUS}),
        Bitmap({REL_WHEEL, REL_WHEEL_HI_RES}),
        Bitmap({ABS_X, ABS_Y, ABS_WHEEL, ABS_MISC}),
        "0",
        {"ID_INPUT_TABLET", "ID_INPUT_TABLET_PAD"}},
       false,
       false},
      {"VirtualMachinesAbsolutePointerWithAWheel",
       {"QEMU QEMU USB Tablet",
        Bitmap({EV_SYN, EV_KEY, EV_REL, EV_ABS, EV_MSC}),
        Bitmap({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}),
        Bitmap({REL_WHEEL, REL_WHEEL_HI_RES}),
        Bitmap({ABS_X, ABS_Y}),
        "0",
        {"ID_INPUT_MOUSE"}},
       true,
       false},
      {"RelativeModeTouchpad",
       {"SynPS/2 Synaptics TouchPad",
        Bitmap({EV_SYN, EV_KEY, EV_REL}),
        Bitmap({BTN_LEFT, BTN_RIGHT, BTN_TOOL_FINGER, BTN_TOUCH, BTN_TOOL_DOUBLETAP}),
        Bitmap({REL_X, REL_Y}),
        noAxes,
        Bitmap({INPUT_PROP_POINTER}),
        {"ID_INPUT_MOUSE", "ID_INPUT_TOUCHPAD"}},
       false,
       false},
      {"Keyboard",
       {"AT Translated Set 2 keyboard",
        "120013",
        "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe",
        "0",
        noAxes,
        "0",
        {"ID_INPUT_KEY", "ID_INPUT_KEYBOARD"}},
       false,
       false},
      {"KeyboardWithAPointerOnTheSameNode",
       {"Logitech K400",
        Bitmap({EV_SYN, EV_KEY, EV_REL, EV_MSC, EV_LED, EV_REP}),
        "70000 0 0 0 fffffffffffffffe",
        Bitmap({REL_X, REL_Y, REL_HWHEEL, REL_WHEEL}),
        noAxes,
        "0",
        {"ID_INPUT_MOUSE", "ID_INPUT_KEY", "ID_INPUT_KEYBOARD"}},
       false,
       true},
  };
}

// The device of this kind above.
inline RealDevice RealDeviceOfKind(const std::string& kind) {
  // A linear search over a freshly built list; the match is returned as a copy.
  for (const RealDevice& device : RealDevices())
    if (device.kind == kind) return device;
  // An unknown kind throws rather than giving an empty device, so a mistyped name fails the test
  // that asks for it.
  throw std::invalid_argument("no real device of kind " + kind);
}

// The same device where udev keeps no record of it: only the kernel's description.
inline RealDevice WithoutUdevRecord(RealDevice device) {
  // The suffix keeps each copy's name apart from its original when both run in one parameter list.
  device.kind += "WithoutUdev";
  // An empty udevMarks is how InputDescription says udev keeps no record; the kernel's bitmaps
  // stay as they are.
  device.description.udevMarks.clear();
  return device;
}

// Every device above, then each again without udev's record.
inline std::vector<RealDevice> WithAndWithoutUdev() {
  // Originals first, then the copies in the same order: twice as many entries as RealDevices
  // gives.
  std::vector<RealDevice> devices = RealDevices();
  for (const RealDevice& device : RealDevices()) devices.push_back(WithoutUdevRecord(device));
  return devices;
}
