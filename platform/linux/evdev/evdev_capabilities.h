// Telling a mouse from every other input device, before it is opened.
//
// udev's marks decide which nodes are mice (ID_INPUT_MOUSE and its kin, never tablets,
// touchpads, touchscreens or joysticks). Where udev keeps no record of a node, the
// kernel's capability bits decide, by the rules udev's input_id applies itself. Either
// way a node that can type text is never opened: this program must not be able to read
// keystrokes.
#pragma once

#include <linux/input.h>

#include <bitset>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

struct DeviceCapabilities {
  std::bitset<REL_CNT> rel;
  std::bitset<KEY_CNT> key;
  std::bitset<ABS_CNT> abs;
  std::bitset<INPUT_PROP_CNT> prop;
};

enum class MouseVerdict {
  kNotAMouse,
  kMouse,
  kMouseThatTypes,  // a mouse whose node also has typing keys: never opened
};

// A udev property of the node by name, or null where it has none.
using PropertyLookup = std::function<const char*(const char* name)>;

// The verdict on a node from udev's properties; from its capabilities where udev has no
// record of it (no ID_INPUT property: no udev daemon, as in containers).
MouseVerdict Classify(const PropertyLookup& property, const DeviceCapabilities& capabilities);

// Keys that type text: digits, letters and the space bar. Escape, Enter, the keypad's plus
// and minus and media keys are not among them.
bool CanTypeText(const DeviceCapabilities& capabilities);

// Reads one sysfs capability bitmap ("10000 0 3" - hexadecimal words of `wordBits` bits,
// most significant first) into `bits`. Codes beyond this build's headers are left out.
// False if the text is not such a bitmap.
// It allocates nothing.
template <std::size_t N>
bool ParseCapabilityBitmap(std::string_view text, std::bitset<N>& bits,
                           unsigned wordBits = sizeof(unsigned long) * 8);

// The capabilities of an input device from its sysfs attributes (capabilities/rel, key,
// abs and properties), looked up by `attribute`. False when one is missing or malformed.
bool ReadCapabilities(const PropertyLookup& attribute, DeviceCapabilities* capabilities);

// The verdict for the udev rule's helper, from its arguments: the node's capability bitmaps
// as sysfs gives them (capabilities/rel, key, abs and properties), then udev's marks as
// NAME=VALUE (an empty value is no mark). A node whose bitmaps cannot be read is not a
// mouse, as for the program; nullopt when the arguments are not of that form.
std::optional<MouseVerdict> ClassifyArguments(std::span<const char* const> arguments);
