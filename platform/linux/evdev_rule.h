// What gives a user access to the event devices, with the state of the udev rule that does.
#pragma once

#include <string>

// "reading mice needs the udev rule 70-tachometer.rules (...), or membership of the 'input'
// group, or root": in the parentheses whether the rule is installed, and then when it takes
// effect, or else the command that installs it from this build.
std::string MouseAccessHint();
