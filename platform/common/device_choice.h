// Choosing the measuring mouse among the devices a source describes (--device SPEC), and the
// line that --list-devices writes for each. Pure functions, shared by every input source:
// each source only gathers the descriptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/system_wheel.h"

// The vendor and product numbers of a device, as USB assigns them; Bluetooth's likewise.
struct VendorProduct {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  bool operator==(const VendorProduct&) const = default;
};

// One mouse as its source knows it.
struct DeviceDescription {
  // /dev/input/event3; an X pointer's id, such as 12; on Windows the device path, \\?\HID#...
  std::string node;
  std::vector<std::string> links;  // stable links to the node (/dev/input/by-id/..., by-path)
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::string name;        // as the program writes names (PrintableText)
  std::string unreadable;  // why it cannot be read now; empty when it can
  bool serial = false;     // it gives a serial number, which tells it from others of its model
  // Its notches a turn, where the system knows them.
  std::optional<SystemWheel> systemWheel = std::nullopt;
};

// Which mice count and whether their events are kept from other programs.
struct DeviceChoice {
  std::string spec;  // empty: every mouse counts
  bool grab = false;
};

// Whether SPEC names the device. SPEC is read in this order: starting with '/', a node or a
// link to it (on Windows, starting with \\?\, its device path); four hex digits, a colon and four
// hex digits (any case), vendor:product; else a part of the name, whatever its case.
bool DeviceMatches(std::string_view spec, const DeviceDescription& device);

// The positions of the devices SPEC names, in their order. A SPEC that is a device's node
// exactly names it alone, whatever the rules above would say (an X pointer's node is its
// id, such as "12", and "12" is then no part of a name).
std::vector<std::size_t> MatchDevices(std::string_view spec,
                                      std::span<const DeviceDescription> devices);

// The device on one line: its node, vendor:product, name, whether it can be read, its notches
// a turn where the system knows them, and its links, e.g.
//   /dev/input/event3 046d:c52b "Logitech USB Receiver" readable /dev/input/by-id/usb-...
//   /dev/input/event4 046d:4069 "Logitech MX Master 2s" readable 24 notches a turn /dev/...
//   /dev/input/event5 413c:3016 "Dell Mouse" unreadable (Permission denied)
std::string DeviceLine(const DeviceDescription& device);

// --list-devices' answer: a line on `out` for each of `devices`, or a line on `err` that there
// is none; then `note`, when there is one, on `err`. The exit code: 0, or 1 when `out` could
// not be written, which it then says on `err`.
int WriteDeviceList(std::span<const DeviceDescription> devices, std::string_view note,
                    std::ostream& out, std::ostream& err);

// Says on `err` which of the described mice SPEC matches, when not exactly one, in the
// program's words (for none, the mice there are, each on a line of its own as --list-devices
// writes it); the exit code: 0 for one mouse that can be read, 1 for none or one that cannot,
// 2 for several.
int ReportMatches(const DeviceChoice& choice, std::span<const DeviceDescription> devices,
                  std::ostream& err);
