/*
 * Turns what XIQueryDevice and the product-id property report into device descriptions: slave
 * pointers with at least five buttons are kept in input order, and the property's two integers
 * become vendor:product only when each fits 16 bits.
 */
#include "platform/linux/x11/x11_devices.h"

#include "platform/common/printable_text.h"

namespace {

constexpr std::uint32_t kIntegerAtom = 19;  // XA_INTEGER, predefined by the core protocol

DeviceDescription Described(const XInputDevice& device) {
  DeviceDescription description;
  // The node is the id in decimal, so id 11 lists as "11".
  description.node = std::to_string(device.id);
  if (device.ids) {
    description.vendor = device.ids->vendor;
    description.product = device.ids->product;
  }
  description.name = PrintableText(device.name);
  // A disabled pointer is still listed, only marked unreadable.
  if (!device.enabled) description.unreadable = "disabled in the X server";
  return description;
}

}  // namespace

std::vector<DeviceDescription> WheelPointers(std::span<const XInputDevice> devices) {
  std::vector<DeviceDescription> pointers;
  for (const XInputDevice& device : devices)
    if (device.use == XInputDevice::Use::kSlavePointer && device.buttons >= kWheelButtons)
      pointers.push_back(Described(device));
  return pointers;
}

std::optional<VendorProduct> VendorProductFromProperty(std::uint32_t type, std::uint8_t format,
                                                       std::span<const std::uint32_t> items) {
  if (type != kIntegerAtom || format != 32 || items.size() != 2) return std::nullopt;
  // Rejected rather than cut down, so 0x10000 is no answer instead of vendor 0000.
  if (items[0] > 0xffff || items[1] > 0xffff) return std::nullopt;
  return VendorProduct{static_cast<std::uint16_t>(items[0]), static_cast<std::uint16_t>(items[1])};
}
