// Fake event devices for tests, served by FUSE from the test's own process.
//
// Each node is a file that answers the event-device ioctls libevdev asks, as a mouse or a
// keyboard would, and reads back the events a test feeds it. Like the kernel, it gives
// each open file its own queue that starts empty at open, stamps each event with the time
// it is fed on the clock that file chose (EVIOCSCLOCKID; CLOCK_REALTIME until then), keeps
// the key state the fed events leave, and after an unplug fails reads with ENODEV and
// polls with POLLHUP.
//
// It goes with its object even when a file is still open on it, as one leaked by the code
// under test would be: it says so on standard error, then cuts the files off.
#pragma once

#include <linux/input.h>

#include <memory>
#include <string>
#include <vector>

enum class FakeKind { kMouse, kKeyboard };

struct FakeNodeCounts {
  int opens = 0;
  int openNow = 0;    // files open on it at the moment
  int reads = 0;      // read calls that returned events
  int idlePolls = 0;  // polls that found nothing to read
  // Idle polls since events were last fed: the program has taken everything it was given.
  int idlePollsSinceFeed = 0;
  int writableOpens = 0;
  int nonBlockingOpens = 0;
  int clockId = -1;        // the last EVIOCSCLOCKID, -1 if none
  std::size_t queued = 0;  // events fed but not read yet, over all open files
  int grabs = 0;           // EVIOCGRAB 1 asked
  int grabsWithAButtonHeld = 0;
  int ungrabs = 0;       // EVIOCGRAB 0 asked
  bool grabbed = false;  // until EVIOCGRAB 0, or until no file is open on it
};

class FakeEvdev {
 public:
  // Mounts the file system in a new temporary folder; null, with *why set, where FUSE
  // can't be mounted on this machine.
  static std::unique_ptr<FakeEvdev> Mount(std::string* why);
  ~FakeEvdev();

  std::string PathOf(const std::string& name) const;
  // Adds the node, or plugs it in again after Unplug.
  void AddNode(const std::string& name, FakeKind kind);
  // Opens fail with this errno value until it is set back to 0.
  void RefuseOpens(const std::string& name, int error);
  // Every ioctl fails with this errno value until it is set back to 0, as on a node whose
  // driver is not an event device's: it opens, but libevdev cannot take it.
  void RefuseIoctls(const std::string& name, int error);
  // Queues the events, stamped now, for every file open on the node; key events update its
  // key state.
  void Feed(const std::string& name, const std::vector<input_event>& events);
  // As the kernel when a reader falls behind: what is queued is lost, SYN_DROPPED is queued.
  void Overflow(const std::string& name);
  void Unplug(const std::string& name);
  // EVIOCGRAB with `value` on the node: the errno value it answers, 0 for success.
  int Grab(const std::string& name, int value);
  // Grabs fail with this errno value, as when another program holds the device.
  void RefuseGrabs(const std::string& name, int error);
  FakeNodeCounts CountsOf(const std::string& name) const;
  // The nodes that a file is still open on, each named once, after a second for closes
  // that FUSE has not passed on yet.
  std::vector<std::string> StillOpen() const;

  // The codes of one event type (0: the types themselves) a device of this kind reports.
  static std::vector<unsigned> CodesOf(FakeKind kind, unsigned type);

  struct State;

 private:
  FakeEvdev() = default;
  std::unique_ptr<State> state_;
};
