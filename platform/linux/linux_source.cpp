// The machine's real mice: the kernel's event devices when any can be read, otherwise the
// X display's pointers. Never both at once, so no step is counted twice.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/linux/evdev_rule.h"
#include "platform/linux/linux_source.h"
#include "platform/common/printable_text.h"

namespace {

// What the X display misses there, and what would give the program every mouse.
std::string WaylandNotice() {
  return "tachometer: this is a Wayland session, where the X display (Xwayland) sees the "
         "pointer only while it is over an X11 window; to see every mouse: " +
         MouseAccessHint();
}

const char kXPointersInstead[] =
    "tachometer: no event device can be read, so these are the X display's pointers, each "
    "by its id";

bool InWaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  return (display && *display) || (session && std::strcmp(session, "wayland") == 0);
}

bool AnyReadable(const std::vector<DeviceDescription>& devices) {
  return std::any_of(devices.begin(), devices.end(),
                     [](const DeviceDescription& device) { return device.unreadable.empty(); });
}

// The mice of the source the program would watch, as Start chooses it: the event devices
// when one of them can be read, else the X display's pointers when it can be reached, else
// the event devices as they are (each unreadable, with why). False, with *why, when
// neither can say. With the X display's pointers, *why says why no event device can be
// read, and *evdevMice how many mice the event devices hold.
bool DescribeWatchedMice(std::vector<DeviceDescription>* devices, bool* onX, std::string* why,
                         std::size_t* evdevMice) {
  *onX = false;
  std::string evdevWhy;
  const bool evdevListed = CreateEvdevSource()->DescribeDevices(devices, &evdevWhy);
  if (evdevListed && AnyReadable(*devices)) return true;
  std::vector<DeviceDescription> pointers;
  std::string x11Why;
  std::unique_ptr<MouseSource> x11 = CreateX11Source();
  if (x11->DescribeDevices(&pointers, &x11Why)) {
    *evdevMice = evdevListed ? devices->size() : 0;
    *devices = std::move(pointers);
    *onX = true;
    *why = evdevWhy;
    return true;
  }
  if (evdevListed) return true;
  *why = evdevWhy + "; " + x11Why;
  return false;
}

// --grab where the program would watch the X display, with the reason the event devices,
// which can be grabbed, cannot be read: where they hold mice, what would let the program read
// them.
std::string GrabOnXRefusal(const std::string& evdevWhy, std::size_t evdevMice) {
  const std::string refused =
      "tachometer: --grab cannot work on the X display, which has no way to keep one mouse's "
      "events from other programs";
  if (evdevMice > 0)
    return refused +
           "; leave out --grab, or let the program read the event devices, which it can grab: " +
           PrintableText(evdevWhy);
  return refused + ", and the event devices, which it could grab, cannot be used: " +
         PrintableText(evdevWhy) + "; leave out --grab";
}

class LinuxSource final : public InputSource {
 public:
  int ListDevices() override {
    std::vector<DeviceDescription> devices;
    bool onX = false;
    std::string why;
    std::size_t evdevMice = 0;
    if (!DescribeWatchedMice(&devices, &onX, &why, &evdevMice)) {
      std::cerr << "tachometer: cannot list the mice: " << PrintableText(why) << std::endl;
      return 1;
    }
    if (onX) std::cerr << kXPointersInstead << std::endl;
    return WriteDeviceList(devices, "", std::cout, std::cerr);
  }

  // Among the mice of the source Start will use; only the event devices can be grabbed.
  int ChooseDevices(const DeviceChoice& choice) override {
    choice_ = DeviceChoice{};
    choiceOnX_ = false;
    chosen_.reset();
    chosenWheel_.reset();
    if (choice.spec.empty()) return 0;
    std::vector<DeviceDescription> devices;
    bool onX = false;
    std::string why;
    std::size_t evdevMice = 0;
    if (!DescribeWatchedMice(&devices, &onX, &why, &evdevMice)) {
      std::cerr << "tachometer: cannot list the mice for --device: " << PrintableText(why)
                << std::endl;
      return 1;
    }
    if (onX && choice.grab) {
      std::cerr << GrabOnXRefusal(why, evdevMice) << std::endl;
      return 2;
    }
    const int refused = ReportMatches(choice, devices, std::cerr);
    if (refused == 0) {
      choice_ = choice;
      choiceOnX_ = onX;
      const DeviceDescription& mouse = devices[MatchDevices(choice.spec, devices).front()];
      chosen_ = EventDeviceIdentity(mouse);
      chosenWheel_ = mouse.systemWheel;
    }
    return refused;
  }

  std::optional<MouseIdentity> ChosenMouseIdentity() const override { return chosen_; }
  std::optional<SystemWheel> ChosenMouseSystemWheel() const override { return chosenWheel_; }

  bool Start(DWORD* error) override {
    tried_.clear();
    if (choiceOnX_) return UseX11(error) || Fail();
    std::unique_ptr<MouseSource> evdev = CreateEvdevSource();
    evdev->Choose(choice_);
    if (Use(std::move(evdev), error)) return true;
    if (!choice_.spec.empty()) return Fail();
    return UseX11(error) || Fail();
  }

  void Stop() override {
    if (active_) active_->Stop();
    active_.reset();
  }

  void Drain() override {
    if (active_) active_->Drain();
  }

  WaitOutcome Wait(DWORD milliseconds, DWORD* error) override {
    if (active_) return active_->Wait(milliseconds, error);
    *error = ERROR_DEVICE_NOT_CONNECTED;
    return WaitOutcome::kFailed;
  }

 private:
  bool Fail() const {
    std::cerr << "tachometer: " << PrintableText(tried_) << std::endl;
    return false;
  }

  bool UseX11(DWORD* error) {
    std::unique_ptr<MouseSource> x11 = CreateX11Source();
    x11->Choose(choice_);
    if (!Use(std::move(x11), error)) return false;
    if (InWaylandSession()) std::cerr << WaylandNotice() << std::endl;
    return true;
  }

  // Descriptions and reasons carry device and display names, which come from outside.
  bool Use(std::unique_ptr<MouseSource> source, DWORD* error) {
    if (source->Start(error)) {
      std::cerr << "tachometer: watching " << PrintableText(source->Description()) << std::endl;
      active_ = std::move(source);
      return true;
    }
    if (!tried_.empty()) tried_ += "; ";
    tried_ += source->FailureReason();
    return false;
  }

  std::unique_ptr<MouseSource> active_;
  std::string tried_;
  DeviceChoice choice_;
  bool choiceOnX_ = false;  // the choice was made among the X display's pointers
  std::optional<MouseIdentity> chosen_;
  std::optional<SystemWheel> chosenWheel_;
};

}  // namespace

InputSource& PlatformInputSource() {
  static LinuxSource source;
  return source;
}
