/*
 * Gives tests a fake /dev/input and /sys/class/input to run the event-device source against. Open
 * mounts the FUSE fake first, and only then makes a temporary folder with `nodes` and
 * `descriptions` inside it. Plug adds a fake node, writes its sysfs-style capability files and
 * then links `nodes/name` to the fake's file; Unplug removes those three in the same order. The
 * remaining functions build input_event frames and wait on conditions that the fake sees only some
 * time later.
 */
#include "tests/evdev_session.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

std::unique_ptr<EvdevSession> EvdevSession::Open(std::string* why) {
  // Plain new rather than std::make_unique, because the constructor is private.
  std::unique_ptr<EvdevSession> session(new EvdevSession);
  session->fake_ = FakeEvdev::Mount(why);
  // Returning here leaves root_ empty, so the destructor of the discarded session removes nothing.
  if (!session->fake_) return nullptr;
  std::string pattern = (fs::temp_directory_path() / "evdev-session-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer in place, which is why pattern then names the made
  // folder; failing here throws, since *why is only for FUSE.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  session->root_ = pattern;
  session->nodes_ = pattern + "/nodes";
  session->descriptions_ = pattern + "/descriptions";
  fs::create_directory(session->nodes_);
  fs::create_directory(session->descriptions_);
  return session;
}

EvdevSession::~EvdevSession() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; the empty check covers a session
  // whose mount failed.
  if (!root_.empty()) fs::remove_all(root_, ignored);
}

void EvdevSession::Plug(const std::string& name, FakeKind kind) { Plug(name, kind, kind); }

void EvdevSession::Plug(const std::string& name, FakeKind kind, FakeKind described) {
  fake_->AddNode(name, kind);
  const fs::path capabilities = fs::path(descriptions_) / name / "device" / "capabilities";
  fs::create_directories(capabilities);
  for (const char* type : {"rel", "key"})
    std::ofstream(capabilities / type) << FakeEvdev::CapabilityText(described, type) << "\n";
  // The link is what a program opens as the node; its target is the fake's own file, so reads and
  // ioctls reach FakeEvdev.
  fs::create_symlink(fake_->PathOf(name), fs::path(nodes_) / name);
}

void EvdevSession::Unplug(const std::string& name) {
  fake_->Unplug(name);
  // Only the link goes here; the fake's side has already been dropped by fake_->Unplug.
  fs::remove(fs::path(nodes_) / name);
  fs::remove_all(fs::path(descriptions_) / name);
}

void EvdevSession::Touch(const std::string& name) {
  const std::string path = nodes_ + "/" + name;
  // Null times set both access and modification to now, and AT_SYMLINK_NOFOLLOW changes the link
  // itself rather than the FUSE file it points to.
  utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
}

input_event InputEvent(unsigned type, unsigned code, int value) {
  input_event event{};
  // Every built event carries the same fixed time stamp, 12 s 345000 µs, so no test can rely on
  // event times.
  event.input_event_sec = 12;
  event.input_event_usec = 345000;
  event.type = static_cast<__u16>(type);
  event.code = static_cast<__u16>(code);
  event.value = value;
  return event;
}

std::vector<input_event> Frame(std::vector<input_event> events) {
  // The SYN_REPORT always goes last, after the events passed in.
  events.push_back(InputEvent(EV_SYN, SYN_REPORT, 0));
  return events;
}

// For example, WheelFrames(2) gives four events: wheel, SYN_REPORT, wheel, SYN_REPORT.
std::vector<input_event> WheelFrames(int count) {
  std::vector<input_event> events;
  for (int i = 0; i < count; ++i) {
    const std::vector<input_event> frame = Frame({InputEvent(EV_REL, REL_WHEEL, 1)});
    events.insert(events.end(), frame.begin(), frame.end());
  }
  return events;
}

bool Eventually(const std::function<bool()>& condition) {
  // The condition is checked every 2 ms, and a last time after the deadline has passed before
  // giving up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
