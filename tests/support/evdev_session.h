// Fake event devices as the event-device source finds them: udev's records and sysfs in a
// umockdev testbed, and each node a link to a FUSE-served fake device, so a test can also
// count opens, reads and polls, and make drops and unplugs happen mid-read.
#pragma once

#include <linux/input.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fake_evdev.h"
#include "tests/support/input_testbed.h"

// What udev and sysfs say of a fake device of this kind.
InputDescription DescriptionOf(FakeKind kind);

class EvdevSession {
 public:
  // Null, with *why set, where FUSE can't be mounted or umockdev is missing.
  static std::unique_ptr<EvdevSession> Open(std::string* why);

  FakeEvdev& fake() { return *fake_; }

  // Adds the device and announces it, as the kernel and udev would.
  void Plug(const std::string& name, FakeKind kind);
  // As Plug, but udev and sysfs describe the node as `described` whatever it really is.
  void Plug(const std::string& name, FakeKind kind, const InputDescription& described);
  // Another node for the device of an earlier one (the same device number).
  void PlugAlias(const std::string& name, const std::string& original);
  // The device goes and its node with it.
  void Unplug(const std::string& name);
  // Announces a change of the node, as udev does when it grants access.
  void Touch(const std::string& name);

 private:
  EvdevSession() = default;
  std::unique_ptr<InputTestbed> testbed_;
  std::unique_ptr<FakeEvdev> fake_;
};

// How long a test waits for what the fake should see next: far beyond the few milliseconds
// it takes, and short enough that a test fails at once when it never comes.
inline constexpr std::chrono::milliseconds kFakePatience(5000);

// True once the condition holds, false if it still doesn't after kFakePatience. For what the
// fake sees after the fact: FUSE tells it of a close only some time after close returns.
bool Eventually(const std::function<bool()>& condition);

// Tells when the program has taken all a node was fed and sleeps again: each call waits
// for one more poll of the node that found nothing to read than the last call saw.
class SleepWatch {
 public:
  // `program` is the process that polls the node: once it has ended it never sleeps again.
  SleepWatch(FakeEvdev& fake, std::string node, pid_t program)
      : fake_(fake), node_(std::move(node)), program_(program) {}
  // False if the program does not go back to sleep within kFakePatience, or as soon as it
  // has ended.
  bool Asleep();

 private:
  FakeEvdev& fake_;
  std::string node_;
  pid_t program_;
  int idlePolls_ = 0;
};

// True once the process has ended (waited for or not).
bool HasEnded(pid_t process);

// The system calls umockdev's preload library makes: it passes each read of a node through
// its own socket first. Never the program's.
inline const std::vector<std::string> kTestbedCalls = {"sendto", "recvfrom", "rt_sigprocmask",
                                                       "clock_nanosleep"};

// Builders for the events a test feeds.
input_event InputEvent(unsigned type, unsigned code, int value);
// The events, then the SYN_REPORT that ends their frame.
std::vector<input_event> Frame(std::vector<input_event> events);
// `count` frames of one wheel detent each.
std::vector<input_event> WheelFrames(int count);
