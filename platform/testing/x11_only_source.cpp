// For a build of the program that always falls back to the X display, even on a machine
// where event devices can be read: no event device is ever opened.
#include "platform/linux/linux_source.h"

std::unique_ptr<MouseSource> CreateEvdevSource() { return LeftOutOfThisBuild("event devices"); }
