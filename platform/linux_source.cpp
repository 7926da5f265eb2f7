// The machine's real mice: the kernel's event devices when any can be read, otherwise the
// X display's pointers. Never both at once, so no step is counted twice.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/evdev_rule.h"
#include "platform/linux_source.h"
#include "platform/printable_text.h"

namespace {

// What the X display misses there, and what would give the program every mouse.
std::string WaylandNotice() {
  return "tachometer: this is a Wayland session, where the X display (Xwayland) sees the "
         "pointer only while it is over an X11 window; to see every mouse: " +
         MouseAccessHint();
}

bool InWaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  return (display && *display) || (session && std::strcmp(session, "wayland") == 0);
}

class LinuxSource final : public InputSource {
 public:
  int ListDevices() override {
    std::vector<DeviceDescription> devices;
    std::string why;
    if (!CreateEvdevSource()->DescribeDevices(&devices, &why)) {
      std::cerr << "tachometer: cannot list the mice: " << PrintableText(why) << std::endl;
      return 1;
    }
    if (devices.empty()) std::cerr << "tachometer: no mouse found" << std::endl;
    for (const DeviceDescription& device : devices) std::cout << DeviceLine(device) << '\n';
    std::cout.flush();
    if (!std::cout.fail()) return 0;
    std::cerr << "tachometer: cannot write to standard output: " << std::strerror(errno)
              << std::endl;
    return 1;
  }

  // Only the event devices tell one mouse from another, and only they can be grabbed: with
  // --device the X display is never tried.
  int ChooseDevices(const DeviceChoice& choice) override {
    choice_ = DeviceChoice{};
    if (choice.spec.empty()) return 0;
    std::vector<DeviceDescription> devices;
    std::string why;
    if (!CreateEvdevSource()->DescribeDevices(&devices, &why)) {
      std::cerr << "tachometer: "
                << (choice.grab ? "--grab needs the event devices: the X display cannot keep "
                                  "a mouse's events from other programs"
                                : "--device needs the event devices: the X display cannot "
                                  "tell one mouse from another")
                << " (" << PrintableText(why) << ")" << std::endl;
      return 2;
    }
    const int refused = ReportMatches(choice, devices, std::cerr);
    if (refused == 0) choice_ = choice;
    return refused;
  }

  bool Start(DWORD* error) override {
    tried_.clear();
    std::unique_ptr<MouseSource> evdev = CreateEvdevSource();
    evdev->Choose(choice_);
    if (Use(std::move(evdev), error)) return true;
    if (!choice_.spec.empty()) return Fail();
    std::unique_ptr<MouseSource> x11 = CreateX11Source();
    if (Use(std::move(x11), error)) {
      if (InWaylandSession()) std::cerr << WaylandNotice() << std::endl;
      return true;
    }
    return Fail();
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
};

}  // namespace

InputSource& PlatformInputSource() {
  static LinuxSource source;
  return source;
}
