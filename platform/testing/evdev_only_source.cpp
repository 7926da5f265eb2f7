// For a build of the program that watches the event devices alone, never the X display,
// whatever DISPLAY says.
#include "platform/linux/linux_source.h"

std::unique_ptr<MouseSource> CreateX11Source() { return LeftOutOfThisBuild("X display"); }
