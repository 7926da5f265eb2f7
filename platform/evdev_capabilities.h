// Telling a mouse from every other input device, before and after it is opened.
//
// A node is opened only when the kernel's description of it (sysfs: capabilities/rel and
// capabilities/key) says it is a mouse, so a keyboard is never opened at all. Once open,
// libevdev's view of the same bits must agree.
#pragma once

#include <linux/input.h>

#include <bitset>
#include <string>

struct DeviceCapabilities {
  std::bitset<REL_CNT> rel;
  std::bitset<KEY_CNT> key;
};

// A mouse reports relative motion with a left or right button, or a vertical wheel. A
// device that also has typing keys is a keyboard all the same and is never watched: this
// program must not be able to read keystrokes.
bool IsMouse(const DeviceCapabilities& capabilities);

// Reads one sysfs capability bitmap ("10000 0 3" - hexadecimal words of `wordBits` bits,
// most significant first) into `bits`. False if the text is not such a bitmap.
template <std::size_t N>
bool ParseCapabilityBitmap(const std::string& text, std::bitset<N>& bits,
                           unsigned wordBits = sizeof(unsigned long) * 8);

// The capabilities sysfs gives for an event node, from the folder that describes it (for
// /dev/input/event3, /sys/class/input/event3). False when there is no such description.
bool ReadDescribedCapabilities(const std::string& description, DeviceCapabilities* capabilities);
