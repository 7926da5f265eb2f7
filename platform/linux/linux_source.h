// The real mouse sources on Linux, tried in this order by linux_source.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/posix_source.h"

// A source that can say what it watches and, when Start fails, why.
class MouseSource : public InputSource {
 public:
  // One line for standard error naming what is being watched, e.g. "event devices in /dev/input".
  virtual std::string Description() const = 0;
  // After a failed Start: what was looked at and how to get access, in one line.
  virtual std::string FailureReason() const = 0;
  // The mice it would watch, each readable or not, as --list-devices and --device see them.
  // False, with *why set, when this source cannot tell one mouse from another; true, with
  // *why set as after a failed Start, when none of them can be read.
  virtual bool DescribeDevices(std::vector<DeviceDescription>* devices, std::string* why) {
    devices->clear();
    *why = FailureReason();
    return false;
  }
  // From the next Start on: which mice count, and whether the chosen one is grabbed.
  virtual void Choose(const DeviceChoice&) {}
};

// Every mouse among the kernel's event devices that udev knows of (evdev_source.cpp).
std::unique_ptr<MouseSource> CreateEvdevSource();

// Every pointer of the X display named by DISPLAY, through XInput 2 raw events (x11_source.cpp).
std::unique_ptr<MouseSource> CreateX11Source();

// For builds of the program that watch one kind of device only (x11_only_source.cpp,
// evdev_only_source.cpp): a source that never starts and says `what` is left out.
std::unique_ptr<MouseSource> LeftOutOfThisBuild(std::string what);
