// The event-device source with the folder that describes its nodes named, for tests: a
// node `folder`/eventN is opened only if `descriptions`/eventN says it is a mouse, as
// /sys/class/input/eventN does for /dev/input/eventN.
#pragma once

#include <memory>
#include <string>

#include "platform/linux_input.h"

std::unique_ptr<MouseSource> CreateEvdevSource(std::string folder, std::string descriptions);
