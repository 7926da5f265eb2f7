/*
 * Pure decisions behind Windows Raw Input: one input's vertical wheel delta, a device path's
 * vendor and product, and a per-handle memory of whether a device is the chosen mouse.
 * VendorProductFromPath relies on NumberAfter, which finds a tag whatever its case, measures the
 * hex run after it and converts its last four digits. The filter's constructor records the chosen
 * handle as counting, so Counts never asks for that handle's path.
 */
#include "platform/common/raw_input_filter.h"

#include <algorithm>

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Where `key` (upper case) first appears in `path`, whatever its case; npos when it does not.
std::size_t FindFolded(std::string_view path, std::string_view key) {
  // Only the path's characters are folded, so `key` must already be upper case.
  const auto found = std::search(path.begin(), path.end(), key.begin(), key.end(),
                                 [](char a, char b) { return Upper(a) == b; });
  return found == path.end() ? std::string_view::npos : std::size_t(found - path.begin());
}

// The number of hex digits at `from`.
std::size_t HexRun(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && IsHexDigit(text[end])) ++end;
  return end - from;
}

std::uint16_t Hex16(std::string_view digits) {
  unsigned value = 0;
  for (const char c : digits)
    value = value * 16 + unsigned(c <= '9' ? c - '0' : Upper(c) - 'A' + 10);
  return std::uint16_t(value);
}

// The four digits after `key`: "VID_" or "PID_" and four digits; "VID&" or "PID&" and, for a
// vendor, 6 or 8 digits whose last four are the number (the first say who assigned it).
std::optional<std::uint16_t> NumberAfter(std::string_view path, std::string_view key,
                                         bool assignedPrefix) {
  // '_' is tried first, and '&' is tried when its digits do not fit; only the first occurrence of
  // each tag is looked at.
  for (const char separator : {'_', '&'}) {
    std::string tagged(key);
    tagged += separator;
    const std::size_t at = FindFolded(path, tagged);
    if (at == std::string_view::npos) continue;
    const std::size_t from = at + tagged.size();
    const std::size_t digits = HexRun(path, from);
    const bool prefixed = separator == '&' && assignedPrefix;
    // Bluetooth's "VID&0002046d" has eight digits, and the last four, 046d, give 0x046D; a PID
    // needs exactly four.
    if (digits == 4 || (prefixed && (digits == 6 || digits == 8)))
      return Hex16(path.substr(from + digits - 4, 4));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int16_t> RawWheelDelta(std::uint16_t buttonFlags, std::uint16_t buttonData) {
  if (!(buttonFlags & kRawMouseWheel) || (buttonFlags & kRawMouseHorizontalWheel)) return {};
  // Raw 0xFF88 reads as -120, one notch the other way from +120.
  const auto delta = static_cast<std::int16_t>(buttonData);
  // A zero delta turns nothing and is dropped.
  if (delta == 0) return {};
  return delta;
}

std::optional<VendorProduct> VendorProductFromPath(std::string_view path) {
  const std::optional<std::uint16_t> vendor = NumberAfter(path, "VID", true);
  const std::optional<std::uint16_t> product = NumberAfter(path, "PID", false);
  if (!vendor || !product) return std::nullopt;
  return VendorProduct{*vendor, *product};
}

RawInputDeviceFilter::RawInputDeviceFilter(std::uintptr_t chosen, std::string path)
    : path_(std::move(path)) {
  Remember(chosen, true);
}

void RawInputDeviceFilter::Forget(std::uintptr_t device) {
  // Removes every entry for the handle, so the next Counts asks for its path again.
  std::erase_if(seen_, [device](const auto& entry) { return entry.first == device; });
}

std::optional<bool> RawInputDeviceFilter::Known(std::uintptr_t device) const {
  for (const auto& [handle, counts] : seen_)
    if (handle == device) return counts;
  return std::nullopt;
}

void RawInputDeviceFilter::Remember(std::uintptr_t device, bool counts) {
  seen_.emplace_back(device, counts);
}
