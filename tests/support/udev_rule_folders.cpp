/*
 * Gives this process a mount namespace of its own and covers each udev rule folder there with an
 * empty tmpfs, optionally adding one rule file; programs started afterwards see the same folders.
 */
#include "tests/support/udev_rule_folders.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

bool PrivateUdevRuleFolders(bool withRule, std::string* why) {
  if (geteuid() != 0) {
    *why = "a private mount namespace needs root";
    return false;
  }
  // Private propagation keeps the tmpfs mounts below out of the host's namespace.
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *why = std::string("no private mount namespace here: ") + std::strerror(errno);
    return false;
  }
  for (const char* folder :
       {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
        "/usr/lib/udev/rules.d", "/lib/udev/rules.d"}) {
    // A folder that does not exist is skipped.
    if (mount("tmpfs", folder, "tmpfs", 0, "mode=755") != 0 && errno != ENOENT) {
      *why = std::string("cannot cover ") + folder + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!withRule) return true;
  std::ofstream rule("/etc/udev/rules.d/70-tachometer.rules");
  rule << "# a copy for the test\n";
  if (!rule) *why = "/etc/udev/rules.d is missing (package udev)";
  return static_cast<bool>(rule);
}
