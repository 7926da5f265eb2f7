/*
 * Builds the key a mouse's remembered wheel is found by, from a DeviceDescription. Linux keys
 * prefer a udev by-id link, and Raw Input keys always start with VendorProductText's
 * vendor:product. XdgWheelFile places the Linux file of wheels, and nothing here keeps state.
 */
#include "platform/common/mouse_identity.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kByIdFolder = "/dev/input/by-id/";

std::string VendorProductText(const DeviceDescription& device) {
  // Fits "046d:c077" and its terminator; snprintf truncates rather than overrun.
  char text[10];
  std::snprintf(text, sizeof text, "%04x:%04x", device.vendor, device.product);
  return text;
}

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

}  // namespace

MouseIdentity EventDeviceIdentity(const DeviceDescription& device) {
  const auto byId =
      std::find_if(device.links.begin(), device.links.end(),
                   [](const std::string& link) { return link.starts_with(kByIdFolder); });
  MouseIdentity identity;
  identity.key =
      byId != device.links.end() ? *byId : VendorProductText(device) + " \"" + device.name + "\"";
  identity.shared = !device.serial;
  return identity;
}

MouseIdentity RawInputIdentity(const DeviceDescription& device) {
  std::string_view path = device.node;
  std::string_view instance;
  // Cuts at '#' at most three times, leaving the third part (7&1a2b3c4d&0&0000 in the header's
  // example), or the last part when there are fewer; a path without '#' is kept whole.
  for (int part = 0; part < 3 && !path.empty(); ++part) {
    const std::size_t hash = path.find('#');
    instance = path.substr(0, hash);
    path = hash == std::string_view::npos ? std::string_view{} : path.substr(hash + 1);
  }
  MouseIdentity identity;
  identity.key = VendorProductText(device) + " " + std::string(instance);
  identity.shared = instance.find('&') != std::string_view::npos;
  return identity;
}

std::string XdgWheelFile(const char* xdgConfigHome, const char* home) {
  if (IsAbsolute(xdgConfigHome)) return std::string(xdgConfigHome) + "/tachometer/wheels";
  if (IsAbsolute(home)) return std::string(home) + "/.config/tachometer/wheels";
  return "";
}
