// tachometer-mouse-check: asked by the udev rule 70-tachometer.rules whether an event node is
// a mouse that cannot type text, the only kind the user at the seat is given.
//
//   tachometer-mouse-check REL KEY ABS PROPERTIES [ID_INPUT...=VALUE]...
//
// It runs as root for every input device, so it only reads its arguments: the node's
// capability bitmaps and udev's marks. It prints TACHOMETER_MOUSE=1 for such a mouse and
// nothing for any other node.
#include <cstdio>
#include <span>

#include "platform/linux/evdev/evdev_capabilities.h"

int main(int argc, char** argv) {
  const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                               argc > 0 ? static_cast<std::size_t>(argc - 1) : 0);
  const std::optional<MouseVerdict> verdict = ClassifyArguments(arguments);
  if (!verdict) {
    std::fputs("usage: tachometer-mouse-check REL KEY ABS PROPERTIES [ID_INPUT...=VALUE]...\n",
               stderr);
    return 2;
  }
  if (*verdict == MouseVerdict::kMouse) std::fputs("TACHOMETER_MOUSE=1\n", stdout);
  return 0;
}
