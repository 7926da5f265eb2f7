// The udev rule that lets the user at the seat read mice, and whether it is installed.
#include "platform/linux/evdev_rule.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

constexpr char kRule[] = "70-tachometer.rules";
// Where udev reads its rules from.
constexpr const char* kRuleFolders[] = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                        "/usr/local/lib/udev/rules.d", "/usr/lib/udev/rules.d",
                                        "/lib/udev/rules.d"};

bool RuleInstalled() {
  struct stat file;
  for (const char* folder : kRuleFolders)
    if (stat((std::string(folder) + "/" + kRule).c_str(), &file) == 0 && S_ISREG(file.st_mode))
      return true;
  return false;
}

// The build folder this program runs from (host/ under it), if it does.
std::string OwnBuildFolder() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path();
  return !error && fs::exists(folder / "CMakeCache.txt", error) ? folder.string() : "";
}

std::string InstallRuleCommand(bool root) {
  const std::string folder = OwnBuildFolder();
  return std::string(root ? "" : "sudo ") + "cmake --install " +
         (folder.empty() ? "<build folder>" : folder) + " --component udev";
}

}  // namespace

// For a user who may not read the nodes: what gives access.
std::string MouseAccessHint() {
  const bool root = geteuid() == 0;
  std::string hint = "reading mice needs the udev rule " + std::string(kRule);
  if (RuleInstalled())
    hint +=
        " (installed: the user at the seat may read mice once they are plugged in again "
        "or at the next login)";
  else
    hint += " (not installed: " + InstallRuleCommand(root) +
            " installs it from a build, then plug the mouse in again)";
  return hint + ", or membership of the 'input' group" + (root ? "" : ", or root");
}
