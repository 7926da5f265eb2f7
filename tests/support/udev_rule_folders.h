// udev's rule folders made the test's own, to show the program the rule installed or not.
#pragma once

#include <string>

// udev's rule folders as this process and the programs it starts see them from now on: in a
// mount namespace of its own, each empty, or with a copy of the project's rule in
// /etc/udev/rules.d. False, with *why set, where that cannot be made (it needs root).
bool PrivateUdevRuleFolders(bool withRule, std::string* why);
