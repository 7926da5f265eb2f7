// Every mouse among the kernel's event devices, read through libevdev.
//
// Mice are found when the hook is installed and whenever a node appears or changes (udev
// may grant access only after the node exists); an unplugged mouse is simply dropped.
// Nodes are opened read-only and never grabbed, so every other program still gets every
// event, and only nodes described as mice are opened at all.
#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/evdev_capabilities.h"
#include "platform/evdev_input.h"
#include "platform/evdev_translate.h"

namespace {

constexpr uint32_t kWatchedChanges = IN_CREATE | IN_ATTRIB | IN_MOVED_TO;
constexpr char kAccessHint[] = "reading mice needs membership of the 'input' group, or root";

bool IsEventNodeName(const std::string& name) {
  return name.size() > 5 && name.rfind("event", 0) == 0 &&
         std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// event2 before event10.
bool NodeOrder(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

DeviceCapabilities CapabilitiesOf(const libevdev* device) {
  DeviceCapabilities capabilities;
  for (unsigned code = 0; code < REL_CNT; ++code)
    capabilities.rel[code] = libevdev_has_event_code(device, EV_REL, code) != 0;
  for (unsigned code = 0; code < KEY_CNT; ++code)
    capabilities.key[code] = libevdev_has_event_code(device, EV_KEY, code) != 0;
  return capabilities;
}

struct Mouse {
  Mouse(std::string nodeName, int descriptor) : name(std::move(nodeName)), fd(descriptor) {}
  ~Mouse() {
    libevdev_free(device);
    close(fd);
  }
  Mouse(const Mouse&) = delete;
  Mouse& operator=(const Mouse&) = delete;

  std::string name;
  int fd;
  libevdev* device = nullptr;
  EvdevFrame frame;
  bool hungUp = false;  // the last wait saw the device go; it goes once read dry
};

class EvdevSource final : public MouseSource {
 public:
  EvdevSource(std::string folder, std::string descriptions)
      : folder_(std::move(folder)), descriptions_(std::move(descriptions)) {}
  ~EvdevSource() override { Stop(); }

  bool Start(DWORD* error) override {
    Stop();
    unopened_.clear();
    failure_.clear();
    // Watch before looking, so that a node appearing in between is not missed.
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0 || inotify_add_watch(inotify_, folder_.c_str(), kWatchedChanges) < 0 ||
        !Scan(true)) {
      failure_ = "cannot read " + folder_ + " (" + std::strerror(errno) + ")";
    } else if (mice_.empty()) {
      failure_ = NoMouseReason();
    }
    if (failure_.empty()) return true;
    failure_ += ": " + std::string(kAccessHint);
    *error = unopened_.empty() ? ERROR_DEVICE_NOT_CONNECTED : ERROR_ACCESS_DENIED;
    Stop();
    return false;
  }

  void Stop() override {
    mice_.clear();
    if (inotify_ >= 0) close(inotify_);
    inotify_ = -1;
  }

  void Drain() override {
    std::vector<MouseNotification> arrived;
    std::erase_if(
        mice_, [&](const std::unique_ptr<Mouse>& mouse) { return !ReadEvents(*mouse, arrived); });
    for (const MouseNotification& notification : arrived) QueueMouseNotification(notification);
    ReadHotplug();
  }

  WaitOutcome Wait(DWORD milliseconds, DWORD* error) override {
    std::vector<pollfd> watched;
    for (const auto& mouse : mice_) watched.push_back({mouse->fd, POLLIN, 0});
    if (inotify_ >= 0) watched.push_back({inotify_, POLLIN, 0});
    const int timeout =
        milliseconds == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(milliseconds, INT_MAX));
    const int ready = poll(watched.data(), watched.size(), timeout);
    if (ready == 0) return WaitOutcome::kTimeout;
    if (ready < 0 && errno != EINTR) {
      *error = errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_HANDLE;
      return WaitOutcome::kFailed;
    }
    for (std::size_t i = 0; ready > 0 && i < mice_.size(); ++i)
      if (watched[i].revents & (POLLERR | POLLHUP | POLLNVAL)) mice_[i]->hungUp = true;
    return WaitOutcome::kInput;  // a signal's wake-up may be spurious; the caller waits again
  }

  std::string Description() const override {
    std::string text = "event devices in " + folder_ + ":";
    for (const auto& mouse : mice_)
      text += " " + mouse->name + " \"" + libevdev_get_name(mouse->device) + "\"";
    return text;
  }

  std::string FailureReason() const override { return failure_; }

 private:
  // Opens every mouse in the folder not open yet. False if the folder cannot be listed.
  bool Scan(bool report) {
    DIR* folder = opendir(folder_.c_str());
    if (!folder) return false;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder))
      if (IsEventNodeName(entry->d_name)) names.push_back(entry->d_name);
    closedir(folder);
    std::sort(names.begin(), names.end(), NodeOrder);
    for (const std::string& name : names) TryAdd(name, report);
    return true;
  }

  void TryAdd(const std::string& name, bool report) {
    const auto open_already = [&](const auto& mouse) { return mouse->name == name; };
    if (std::any_of(mice_.begin(), mice_.end(), open_already)) return;
    std::string why;
    std::unique_ptr<Mouse> mouse = OpenMouse(name, &why);
    if (mouse) {
      mice_.push_back(std::move(mouse));
    } else if (!why.empty()) {
      unopened_.push_back(name + ": " + why);
      if (report)
        std::cerr << "tachometer: cannot open " << folder_ << "/" << name << ": " << why
                  << std::endl;
    }
  }

  // Null with *why empty for anything that is not a mouse: that is not worth a word.
  std::unique_ptr<Mouse> OpenMouse(const std::string& name, std::string* why) const {
    DeviceCapabilities described;
    if (!ReadDescribedCapabilities(descriptions_ + "/" + name, &described) || !IsMouse(described))
      return nullptr;  // never opened: no description, a keyboard, or something else
    const std::string path = folder_ + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *why = std::strerror(errno);
      return nullptr;
    }
    auto mouse = std::make_unique<Mouse>(name, fd);
    if (libevdev_new_from_fd(fd, &mouse->device) < 0) return nullptr;  // not an event device
    if (!IsMouse(CapabilitiesOf(mouse->device))) return nullptr;
    // Event times on GetTickCount's clock. Should the device refuse, they stay on the
    // wall clock; they only fill the hook's record.
    libevdev_set_clock_id(mouse->device, CLOCK_MONOTONIC);
    return mouse;
  }

  std::string NoMouseReason() const {
    if (unopened_.empty()) return "no mouse among the event devices in " + folder_;
    std::string reason = "no mouse could be opened in " + folder_ + " (";
    for (std::size_t i = 0; i < unopened_.size(); ++i) reason += (i ? ", " : "") + unopened_[i];
    return reason + ")";
  }

  // Translates everything the mouse has for us. False once it is gone.
  static bool ReadEvents(Mouse& mouse, std::vector<MouseNotification>& arrived) {
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    for (;;) {
      input_event event{};
      const int rc = libevdev_next_event(mouse.device, flags, &event);
      if (rc == LIBEVDEV_READ_STATUS_SUCCESS || rc == LIBEVDEV_READ_STATUS_SYNC) {
        // SYN_DROPPED comes with the sync status; the sync's events follow until -EAGAIN.
        if (rc == LIBEVDEV_READ_STATUS_SYNC) flags = LIBEVDEV_READ_FLAG_SYNC;
        TranslateEvent(mouse.frame, event, arrived);
      } else if (rc == -EAGAIN && flags == LIBEVDEV_READ_FLAG_SYNC) {
        flags = LIBEVDEV_READ_FLAG_NORMAL;  // in step again; read on
      } else if (rc == -EAGAIN) {
        return !mouse.hungUp;
      } else if (rc != -EINTR) {
        return false;  // -ENODEV when unplugged
      }
    }
  }

  void ReadHotplug() {
    if (inotify_ < 0) return;
    alignas(inotify_event) char buffer[4096];
    bool overflowed = false;
    for (;;) {
      const ssize_t got = read(inotify_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* change = reinterpret_cast<const inotify_event*>(buffer + at);
        if (change->mask & IN_Q_OVERFLOW) overflowed = true;
        if (change->len && IsEventNodeName(change->name)) TryAdd(change->name, false);
        at += static_cast<ssize_t>(sizeof(inotify_event) + change->len);
      }
    }
    if (overflowed) Scan(false);  // some changes were lost: look at everything again
  }

  std::string folder_;
  std::string descriptions_;
  int inotify_ = -1;
  std::vector<std::unique_ptr<Mouse>> mice_;
  std::vector<std::string> unopened_;  // "event3: Permission denied"
  std::string failure_;
};

}  // namespace

std::unique_ptr<MouseSource> CreateEvdevSource(std::string folder, std::string descriptions) {
  return std::make_unique<EvdevSource>(std::move(folder), std::move(descriptions));
}

std::unique_ptr<MouseSource> CreateEvdevSource(std::string folder) {
  return CreateEvdevSource(std::move(folder), "/sys/class/input");
}
