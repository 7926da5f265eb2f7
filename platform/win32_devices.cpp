// Choosing the measuring mouse is not available on Windows yet: the low-level hook does not
// say which mouse a notification came from.
#include <iostream>

#include "platform/platform.h"

int ListDevices() {
  std::cerr << "tachometer: --list-devices is not available on Windows yet" << std::endl;
  return 2;
}

int ChooseDevices(const DeviceChoice& choice) {
  if (choice.spec.empty()) return 0;
  std::cerr << "tachometer: --device is not available on Windows yet" << std::endl;
  return 2;
}
