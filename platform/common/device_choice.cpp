/*
 * Decides which described mice a --device spec names and writes the one-line description shared by
 * listing and error reports. DeviceMatches picks one rule from the spec's form: a Windows device
 * path, an absolute node or link, vendor:product, or else part of the name. MatchDevices first
 * looks for a device whose node equals the spec exactly and applies the rules only when none does.
 * ReportMatches turns the number of matches into messages and an exit code. No state is kept
 * between calls.
 */
#include "platform/common/device_choice.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/common/printable_text.h"

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects digits already checked by IsHexDigit; `| 0x20` lowercases A to F. For example "046d"
// gives 4·256 + 6·16 + 13 = 1133, which is 0x046d.
unsigned HexValue(std::string_view digits) {
  unsigned value = 0;
  for (const char c : digits) {
    const unsigned digit = c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
    value = value * 16 + digit;
  }
  return value;
}

bool IsVendorProduct(std::string_view spec) {
  // Only exactly nine characters with the colon fifth qualify: "46d:c52b" is searched for in names
  // instead.
  if (spec.size() != 9 || spec[4] != ':') return false;
  return std::all_of(spec.begin(), spec.begin() + 4, IsHexDigit) &&
         std::all_of(spec.begin() + 5, spec.end(), IsHexDigit);
}

// ASCII letters only: a name's other bytes are compared as they are.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool ContainsFolded(std::string_view text, std::string_view part) {
  const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                 [](char a, char b) { return Folded(a) == Folded(b); });
  return found != text.end();
}

// Masked to 16 bits, so at most four digits and the terminator fit in the buffer.
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value & 0xffffu);
  return text;
}

}  // namespace

bool DeviceMatches(std::string_view spec, const DeviceDescription& device) {
  // An empty spec names no device here.
  if (spec.empty()) return false;
  // A Windows device path; a single backslash begins an escape in a name (\x1b).
  if (spec.starts_with(R"(\\?\)")) return spec == device.node;
  if (spec.front() == '/')
    return spec == device.node ||
           std::find(device.links.begin(), device.links.end(), spec) != device.links.end();
  // Compared as numbers, so "046D:C52B" matches vendor 0x046d, product 0xc52b.
  if (IsVendorProduct(spec))
    return HexValue(spec.substr(0, 4)) == device.vendor &&
           HexValue(spec.substr(5)) == device.product;
  // For example "master" matches "Logitech MX Master 2s".
  return ContainsFolded(device.name, spec);
}

std::vector<std::size_t> MatchDevices(std::string_view spec,
                                      std::span<const DeviceDescription> devices) {
  std::vector<std::size_t> matches;
  // A node written out whole names that device alone, before any rule: an X pointer's id
  // is its node, and a name that holds those digits must not make it ambiguous.
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (!spec.empty() && spec == devices[i].node) matches.push_back(i);
  // For example, with spec "12", a pointer whose node is "12" is returned alone, even if another's
  // name contains "12".
  if (!matches.empty()) return matches;
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (DeviceMatches(spec, devices[i])) matches.push_back(i);
  return matches;
}

std::string DeviceLine(const DeviceDescription& device) {
  std::string line = device.node + " " + Hex4(device.vendor) + ":" + Hex4(device.product) + " \"" +
                     device.name + "\" ";
  line += device.unreadable.empty() ? "readable" : "unreadable (" + device.unreadable + ")";
  if (device.systemWheel) {
    // Appended a piece at a time: GCC 12's -Wrestrict takes " " + a number for an overlap.
    line += ' ';
    line += std::to_string(device.systemWheel->notchesPerTurn);
    line += " notches a turn";
  }
  for (const std::string& link : device.links) line += " " + link;
  return line;
}

int WriteDeviceList(std::span<const DeviceDescription> devices, std::string_view note,
                    std::ostream& out, std::ostream& err) {
  if (devices.empty()) err << "tachometer: no mouse found" << std::endl;
  for (const DeviceDescription& device : devices) out << DeviceLine(device) << '\n';
  // Flushed before `fail()` is checked so that a failed buffered write is caught. The note follows
  // the list either way, and an empty list still returns 0.
  out.flush();
  if (!note.empty()) err << note << std::endl;
  if (!out.fail()) return 0;
  err << "tachometer: cannot write to standard output: " << std::strerror(errno) << std::endl;
  return 1;
}

int ReportMatches(const DeviceChoice& choice, std::span<const DeviceDescription> devices,
                  std::ostream& err) {
  const std::vector<std::size_t> matches = MatchDevices(choice.spec, devices);
  const std::string named = "--device " + Quoted(choice.spec);
  if (matches.empty() && devices.empty()) {
    err << "tachometer: no mouse matches " << named << std::endl;
    err << "tachometer: there is no mouse at all" << std::endl;
    return 1;
  }
  if (matches.empty()) {
    // Listed as --list-devices lists them, below a sentence that says what they are.
    err << "tachometer: no mouse matches " << named << "; the mice there are:" << std::endl;
    for (const DeviceDescription& device : devices) err << "  " << DeviceLine(device) << std::endl;
    return 1;
  }
  // Each match is written on its own line so a narrower spec can be chosen. The 2 equals
  // kExitUsage.
  if (matches.size() > 1) {
    for (const std::size_t match : matches)
      err << "tachometer: " << named
          << " matches more than one mouse: " << DeviceLine(devices[match]) << std::endl;
    return 2;
  }
  const DeviceDescription& chosen = devices[matches.front()];
  // Exactly one readable match writes nothing and returns 0.
  if (chosen.unreadable.empty()) return 0;
  err << "tachometer: cannot read " << chosen.node << ", the mouse " << named
      << " names: " << chosen.unreadable << std::endl;
  return 1;
}
