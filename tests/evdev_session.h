// A folder of fake event devices for the event-device source, as /dev/input and
// /sys/class/input would hold them: `nodes/eventN` links to a FUSE-served fake device and
// `descriptions/eventN` holds what sysfs would say of it.
#pragma once

#include <linux/input.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/fake_evdev.h"

class EvdevSession {
 public:
  // Null, with *why set, where FUSE can't be mounted.
  static std::unique_ptr<EvdevSession> Open(std::string* why);
  ~EvdevSession();

  const std::string& nodes() const { return nodes_; }
  const std::string& descriptions() const { return descriptions_; }
  FakeEvdev& fake() { return *fake_; }

  // Describes the node, then links it into the folder, as the kernel and udev would.
  void Plug(const std::string& name, FakeKind kind);
  // As Plug, but sysfs describes the node as `described` whatever it really is.
  void Plug(const std::string& name, FakeKind kind, FakeKind described);
  // The device goes and its node with it.
  void Unplug(const std::string& name);
  // Changes the node's metadata only, as udev does when it grants access.
  void Touch(const std::string& name);

 private:
  EvdevSession() = default;
  std::unique_ptr<FakeEvdev> fake_;
  std::string root_;
  std::string nodes_;
  std::string descriptions_;
};

// True once the condition holds, false if it still doesn't after ten seconds. For what the
// fake sees after the fact: FUSE tells it of a close only some time after close returns.
bool Eventually(const std::function<bool()>& condition);

// Builders for the events a test feeds.
input_event InputEvent(unsigned type, unsigned code, int value);
// The events, then the SYN_REPORT that ends their frame.
std::vector<input_event> Frame(std::vector<input_event> events);
// `count` frames of one wheel detent each.
std::vector<input_event> WheelFrames(int count);
