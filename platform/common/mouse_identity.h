// What names the chosen mouse again at a later run (--device with --calibrate), so that the
// wheel measured on it is used again, and where those wheels are kept. Pure functions, shared
// by every platform, so a table tests each rule.
#pragma once

#include <string>

#include "platform/common/device_choice.h"

// The key a mouse's remembered wheel is found by, and whether other mice may have the same
// one: a mouse with no serial number looks alike to the system as every other of its model,
// and mice behind one receiver are one device.
struct MouseIdentity {
  std::string key;
  bool shared = false;
};

// On Linux: udev's by-id link where the node has one (the first in order), else its
// vendor:product and name, as in `046d:c077 "Logitech USB Optical Mouse"`. Shared unless udev
// knows its serial number.
MouseIdentity EventDeviceIdentity(const DeviceDescription& device);

// On Windows: vendor:product and the device path's instance, its third part
// (\\?\HID#VID_046D&PID_C077#7&1a2b3c4d&0&0000#{...}); an instance with '&' in it is one the
// system made up for a device without a serial number: shared.
MouseIdentity RawInputIdentity(const DeviceDescription& device);

// The file of remembered wheels on Linux: in $XDG_CONFIG_HOME when it is an absolute path,
// else in ~/.config, as the XDG base directory rules say; `home` is $HOME. Empty when neither
// gives a folder (null or not absolute).
std::string XdgWheelFile(const char* xdgConfigHome, const char* home);
