// What the Windows Raw Input path decides, as pure functions that every platform can test:
// which of the devices Raw Input lists are mice, which device's wheel counts, how much one
// WM_INPUT turns the wheel, and the vendor and product a device path carries. The values of
// the Raw Input flags and types are Microsoft's documented ones (RAWMOUSE's usButtonFlags,
// RAWINPUTDEVICELIST's dwType).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/common/device_choice.h"

// RAWMOUSE usButtonFlags: the vertical wheel turned, its delta in usButtonData.
constexpr std::uint16_t kRawMouseWheel = 0x0400;
// RAWMOUSE usButtonFlags: the horizontal wheel (tilt) turned, its delta in usButtonData.
constexpr std::uint16_t kRawMouseHorizontalWheel = 0x0800;

// RAWINPUTDEVICELIST dwType: a mouse (RIM_TYPEMOUSE); a keyboard (RIM_TYPEKEYBOARD); any other
// HID device, such as a game pad, a pen or a joystick (RIM_TYPEHID).
constexpr std::uint32_t kRawInputMouse = 0;
constexpr std::uint32_t kRawInputKeyboard = 1;
constexpr std::uint32_t kRawInputHid = 2;

// One device as GetRawInputDeviceList gives it.
struct RawInputDevice {
  std::uintptr_t handle = 0;
  std::uint32_t type = kRawInputMouse;
};

// The mice among the devices Raw Input lists, in its order, each as `describe(handle)` gives
// it: those --list-devices writes and --device chooses among. Keyboards and other HID devices
// are left out, and never described: no wheel of theirs reaches the hook or a mouse's raw input.
template <typename Describe>
auto RawInputMice(std::span<const RawInputDevice> devices, const Describe& describe) {
  std::vector<std::invoke_result_t<const Describe&, std::uintptr_t>> mice;
  for (const RawInputDevice& device : devices)
    if (device.type == kRawInputMouse) mice.push_back(describe(device.handle));
  return mice;
}

// The vertical wheel's signed delta in 1/120 notch, as the hook's mouseData carries it, from a
// mouse's raw input; none when the input turns no vertical wheel. Flags that name both wheels
// leave the shared delta ambiguous: none.
std::optional<std::int16_t> RawWheelDelta(std::uint16_t buttonFlags, std::uint16_t buttonData);

// The vendor and product a device path names, in any case: USB's "VID_046D&PID_C52B";
// Bluetooth's "VID&0002046d_PID&b01a" and Bluetooth LE's "VID&02046d_PID&b023", whose first
// digits say who assigned the vendor number. None when the path names no such pair.
std::optional<VendorProduct> VendorProductFromPath(std::string_view path);

// The one mouse whose wheel counts with --device, known by its device path. Raw input from any
// other device is dropped; input that programs make (SendInput) names no device, handle 0, and
// never counts. A handle seen for the first time is asked for its path once, so the chosen
// mouse counts again when it is plugged in anew under another handle.
class RawInputDeviceFilter {
 public:
  RawInputDeviceFilter() = default;
  RawInputDeviceFilter(std::uintptr_t chosen, std::string path);

  // `pathOf(handle)` gives a device's path, or "" when the system no longer knows it.
  template <typename PathOf>
  bool Counts(std::uintptr_t device, const PathOf& pathOf) {
    if (device == 0) return false;
    if (const std::optional<bool> known = Known(device)) return *known;
    const bool counts = !path_.empty() && pathOf(device) == path_;
    Remember(device, counts);
    return counts;
  }

  // A device gone: its handle may name another one later.
  void Forget(std::uintptr_t device);

 private:
  std::optional<bool> Known(std::uintptr_t device) const;
  void Remember(std::uintptr_t device, bool counts);

  std::string path_;
  std::vector<std::pair<std::uintptr_t, bool>> seen_;
};
