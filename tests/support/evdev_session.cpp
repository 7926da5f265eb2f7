/*
 * Puts each fake device in two places at once: a udev and sysfs record in the testbed, and a real
 * file behind its node. It also has helpers that build event frames and wait on what the fake has
 * counted. Open builds the testbed and then the mount, and routes EVIOCGRAB from the testbed to
 * the fake. Plug, Unplug and Touch change both sides in step and announce each change. Eventually
 * and SleepWatch poll the fake's counters every 2 ms until kFakePatience runs out, rather than
 * waiting on any signal.
 */
#include "tests/support/evdev_session.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// The number is read from the first digit on, so "event3" gives 3 and the minor 67. stoi stops at
// the first non-digit after it, and a name with no digit makes substr throw std::out_of_range.
int MinorOf(const std::string& name) {
  return 64 + std::stoi(name.substr(name.find_first_of("0123456789")));
}

}  // namespace

InputDescription DescriptionOf(FakeKind kind) {
  InputDescription d;
  d.name = "Fake event device";
  // Type 0 yields the event types themselves, for the ev capability.
  d.ev = Bitmap(FakeEvdev::CodesOf(kind, 0));
  d.key = Bitmap(FakeEvdev::CodesOf(kind, EV_KEY));
  d.rel = Bitmap(FakeEvdev::CodesOf(kind, EV_REL));
  d.abs = "0";
  d.prop = "0";
  // As the fake answers EVIOCGID.
  d.vendor = "1d50";
  // These must agree with the product ids the fake answers to EVIOCGID: 1 for a mouse, 2 for a
  // keyboard.
  d.product = kind == FakeKind::kMouse ? "0001" : "0002";
  if (kind == FakeKind::kMouse) {
    d.udevMarks = {"ID_INPUT_MOUSE"};
  } else {
    d.udevMarks = {"ID_INPUT_KEY", "ID_INPUT_KEYBOARD"};
  }
  return d;
}

std::unique_ptr<EvdevSession> EvdevSession::Open(std::string* why) {
  // Built with new because the constructor is private.
  std::unique_ptr<EvdevSession> session(new EvdevSession);
  session->testbed_ = InputTestbed::Open(why);
  // On failure the partly built session is freed on return, and *why stays as the failed step set
  // it.
  if (!session->testbed_) return nullptr;
  session->fake_ = FakeEvdev::Mount(why);
  if (!session->fake_) return nullptr;
  FakeEvdev* fake = session->fake_.get();
  // Grabs reach the testbed's ioctl handler, not the file, so they are routed by node name to the
  // fake's grab bookkeeping.
  session->testbed_->OnGrab(
      [fake](const std::string& node, int value) { return fake->Grab(node, value); });
  return session;
}

void EvdevSession::Plug(const std::string& name, FakeKind kind) {
  Plug(name, kind, DescriptionOf(kind));
}

void EvdevSession::Plug(const std::string& name, FakeKind kind, const InputDescription& described) {
  // The fake node exists before the testbed links to it, so an open right after the add
  // announcement finds a file.
  fake_->AddNode(name, kind);
  testbed_->Add(name, MinorOf(name), described, fake_->PathOf(name));
  testbed_->Announce(name, "add");
}

void EvdevSession::PlugAlias(const std::string& name, const std::string& original) {
  // The alias gets the original's minor and FUSE file, so both names share one fake node, its
  // queues and its counts. It is always described as a mouse.
  testbed_->Add(name, MinorOf(original), DescriptionOf(FakeKind::kMouse), fake_->PathOf(original));
  testbed_->Announce(name, "add");
}

void EvdevSession::Unplug(const std::string& name) {
  // The node is marked unplugged first, so a reader woken by the remove event already gets ENODEV
  // or POLLHUP. The uevent goes out before Remove deletes the sysfs path it names.
  fake_->Unplug(name);
  testbed_->Announce(name, "remove");
  testbed_->Remove(name);
}

void EvdevSession::Touch(const std::string& name) { testbed_->Announce(name, "change"); }

input_event InputEvent(unsigned type, unsigned code, int value) {
  input_event event{};  // its time is the fake's to stamp
  event.type = static_cast<__u16>(type);
  event.code = static_cast<__u16>(code);
  event.value = value;
  return event;
}

std::vector<input_event> Frame(std::vector<input_event> events) {
  // The SYN_REPORT goes last; without it a reader would not take the events as a complete frame.
  events.push_back(InputEvent(EV_SYN, SYN_REPORT, 0));
  return events;
}

std::vector<input_event> WheelFrames(int count) {
  std::vector<input_event> events;
  for (int i = 0; i < count; ++i) {
    // Each frame is REL_WHEEL 1 and then SYN_REPORT, so a count of 3 gives six events.
    const std::vector<input_event> frame = Frame({InputEvent(EV_REL, REL_WHEEL, 1)});
    events.insert(events.end(), frame.begin(), frame.end());
  }
  return events;
}

bool SleepWatch::Asleep() {
  // An idle poll before the last feed was taken is no sleep: the program may be between two
  // reads of what was fed.
  bool ended = false;
  const bool slept = Eventually([&] {
    const FakeNodeCounts counts = fake_.CountsOf(node_);
    // Both checks are needed. If the last call saw 4 and the count is now 5 but idlePollsSinceFeed
    // is 0, that idle poll came before the latest Feed, so the wait goes on.
    if (counts.idlePolls > idlePolls_ && counts.idlePollsSinceFeed > 0) return true;
    ended = HasEnded(program_);
    return ended;
  });
  // Read again after the wait, so the next call needs a further idle poll; this count may already
  // include polls made after the one that ended the wait.
  idlePolls_ = fake_.CountsOf(node_).idlePolls;
  // A program that ended gives false, even though the wait stopped.
  return slept && !ended;
}

bool HasEnded(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  // The name is in parentheses and may hold spaces: the state follows the last ')'.
  std::string line;
  // A stat file that cannot be read, as for a pid that no longer exists, counts as ended.
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  // The three characters after ')' must be " Z ", so a zombie (exited but not waited for) counts
  // as ended; so does a line with no ')'.
  return close == std::string::npos || line.compare(close + 1, 3, " Z ") == 0;
}

bool Eventually(const std::function<bool()>& condition) {
  // The steady clock keeps changes to wall time from stretching or shortening the wait.
  const auto deadline = std::chrono::steady_clock::now() + kFakePatience;
  while (!condition()) {
    // The condition is always tried at least once, and once more after each 2 ms sleep until the
    // deadline passes.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
