// The notches a turn that the system's mouse database knows for a mouse's wheel (systemd's
// hwdb gives udev the properties MOUSE_WHEEL_CLICK_COUNT and MOUSE_WHEEL_CLICK_ANGLE). Pure,
// so a table tests each rule; the event devices' source reads the properties.
#pragma once

#include <optional>
#include <string>

struct SystemWheel {
  int notchesPerTurn = 0;
  std::string property;  // the udev property it came from
};

// From the properties' values (null: not set): the click count, which the database asks its
// readers to prefer, else the click angle where it divides 360. A negative value counts as its
// absolute value; one that is then not a whole number from 1 to 1000 is ignored.
std::optional<SystemWheel> SystemWheelFrom(const char* clickCount, const char* clickAngle);
