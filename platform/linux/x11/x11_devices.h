// The X display's pointers as --list-devices and --device see them.
//
// Kept apart from the connection to the X server so that it can be checked without one: the
// source reads what XIQueryDevice and the "Device Product ID" property say, and these turn it
// into descriptions. A pointer's node is its id, the number xinput shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/common/device_choice.h"

// What XIQueryDevice says of one device, and its vendor:product where the server gives it.
struct XInputDevice {
  enum class Use { kMasterPointer, kMasterKeyboard, kSlavePointer, kSlaveKeyboard, kFloating };

  std::uint16_t id = 0;
  Use use = Use::kSlavePointer;
  bool enabled = true;
  int buttons = 0;   // of its button class; 0 without one
  std::string name;  // as the server gives it
  std::optional<VendorProduct> ids;
};

// X sends a wheel's notches as buttons 4 and 5: a pointer with fewer buttons has no wheel.
constexpr int kWheelButtons = 5;

// The pointers whose wheel can count, in the server's order: the slave pointers attached to a
// master (a floating one's events reach no master, where the program listens) that have a
// wheel. XTEST pointers are kept: X says nothing that they are no mice, and the input xdotool
// or a remote desktop makes comes from them. A disabled pointer is unreadable; one without
// vendor:product shows 0000:0000, as an event device without them does.
std::vector<DeviceDescription> WheelPointers(std::span<const XInputDevice> devices);

// vendor:product from the "Device Product ID" property, as X's input drivers set it: two
// 32-bit INTEGERs, each within 16 bits. Anything else is no answer.
std::optional<VendorProduct> VendorProductFromProperty(std::uint32_t type, std::uint8_t format,
                                                       std::span<const std::uint32_t> items);
