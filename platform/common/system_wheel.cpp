#include "platform/common/system_wheel.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMostNotchesATurn = 1000;

// The value as a whole number of notches or degrees, its sign dropped; none when it is not one
// from 1 to kMostNotchesATurn.
std::optional<int> WholeFigure(const char* text) {
  if (!text) return std::nullopt;
  const char* end = text + std::strlen(text);
  long value = 0;
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc{} || stop != end) return std::nullopt;
  value = std::labs(value);
  if (value < 1 || value > kMostNotchesATurn) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<SystemWheel> SystemWheelFrom(const char* clickCount, const char* clickAngle) {
  if (const std::optional<int> count = WholeFigure(clickCount))
    return SystemWheel{*count, "MOUSE_WHEEL_CLICK_COUNT"};
  const std::optional<int> angle = WholeFigure(clickAngle);
  if (angle && 360 % *angle == 0) return SystemWheel{360 / *angle, "MOUSE_WHEEL_CLICK_ANGLE"};
  return std::nullopt;
}
