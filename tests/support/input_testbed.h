// Input devices as udev and sysfs describe them, in a umockdev testbed: what the
// event-device source finds through libudev, and the uevents that announce changes.
//
// A test program that uses it runs under umockdev's preload library, which redirects /sys,
// /dev and udev's records into the testbed; it restarts itself under it when needed.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the kernel and udev say of one input device, as /proc/bus/input/devices and
// `udevadm info` show it.
struct InputDescription {
  std::string name;
  // sysfs capability bitmaps ("1f", "70000 0 0 0 0"); empty: sysfs has no such attribute
  std::string ev, key, rel, abs, prop;
  // udev's marks of the event node: ID_INPUT_MOUSE (set to 1), or ID_INPUT_JOYSTICK=0 with a
  // value of its own; none: udev keeps no record
  std::vector<std::string> udevMarks;
  std::vector<std::string> parentMarks = {};  // the same of the input device above the node
  std::vector<std::string> links = {};        // udev's links to the node (DEVLINKS)
  std::string vendor = "", product = "";      // sysfs id/vendor and id/product ("046d")
};

// The sysfs bitmap with these codes set, in 64-bit words, most significant first.
inline std::string Bitmap(const std::vector<unsigned>& codes) {
  std::vector<unsigned long long> words(1, 0);
  for (unsigned code : codes) {
    if (code / 64 >= words.size()) words.resize(code / 64 + 1, 0);
    words[code / 64] |= 1ull << (code % 64);
  }
  std::string text;
  char word[24];
  for (std::size_t i = words.size(); i-- > 0;) {
    std::snprintf(word, sizeof word, "%llx", words[i]);
    text += (text.empty() ? "" : " ") + std::string(word);
  }
  return text;
}

class InputTestbed {
 public:
  // Null, with *why set, where umockdev is not available.
  static std::unique_ptr<InputTestbed> Open(std::string* why);
  ~InputTestbed();

  // Adds /dev/input/`node` (eventN) and its input device; `minor` gives its device number
  // (13:minor). The node is a link to `target`, a file that plays the device.
  void Add(const std::string& node, int minor, const InputDescription& description,
           const std::string& target);
  void Remove(const std::string& node);
  // Sends a uevent for the node ("add", "change", "remove").
  void Announce(const std::string& node, const char* action);
  // EVIOCGRAB on a node goes to `grab` (the node, as event3, and the value asked), which
  // answers with an errno value, 0 for success. A FUSE file cannot take it: the kernel reads
  // the ioctl's value as an address there.
  using GrabHandler = std::function<int(const std::string& node, int value)>;
  void OnGrab(GrabHandler grab);

  struct State;

 private:
  InputTestbed() = default;
  void HandOnIoctls(const std::string& node);
  std::unique_ptr<State> state_;
};
