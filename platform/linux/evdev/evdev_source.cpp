// Every mouse among the kernel's event devices, found through udev and known through libevdev.
//
// Mice are found when the hook is installed and whenever udev announces a node (its
// announcement comes after its rules have set the node's permissions); an unplugged mouse
// is simply dropped. Nodes are opened read-only and never grabbed, so every other program
// still gets every event, and only nodes that are mice and cannot type text are opened.
// The one exception is --grab, for the one mouse chosen by --device.
//
// With --device every mouse is still read, for the exit chord, but only the chosen one's
// wheel counts. It is chosen again each time a matching mouse is plugged in while none is.
//
// Events are read here, not by libevdev, whose reading tries once more after each event:
// a wake-up costs one poll and one read of each mouse that poll found ready, and that read
// takes at most one batch, so a mouse that never stops sending cannot hold up the loop.
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <libudev.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "platform/common/device_choice.h"
#include "platform/linux/evdev/evdev_capabilities.h"
#include "platform/linux/evdev_rule.h"
#include "platform/linux/evdev/evdev_translate.h"
#include "platform/linux/linux_source.h"
#include "platform/common/printable_text.h"
#include "platform/common/system_wheel.h"

namespace {

constexpr char kNodeFolder[] = "/dev/input";
// Events taken from one mouse per wake-up: the least the kernel keeps for each reader.
constexpr std::size_t kEventsPerRead = 64;
bool IsAccessError(int error) { return error == EACCES || error == EPERM; }

// A lookup in udev's records or sysfs that found nothing: null, and errno says whether the
// thing is not there or could not be read (as when descriptors run out). The first failure
// to read is kept in *error.
template <typename T>
T* Checked(T* value, int* error) {
  const int why = errno;
  if (!value && why != 0 && why != ENOENT && why != ENODEV && *error == 0) *error = why;
  return value;
}

DeviceCapabilities CapabilitiesOf(const libevdev* device) {
  DeviceCapabilities capabilities;
  for (unsigned code = 0; code < KEY_CNT; ++code)
    capabilities.key[code] = libevdev_has_event_code(device, EV_KEY, code) != 0;
  return capabilities;
}

// Its wheel is then counted from the fractions, until it shows that it does not send them.
bool AnnouncesHighResolutionWheel(const libevdev* device) {
  return libevdev_has_event_code(device, EV_REL, REL_WHEEL_HI_RES) != 0;
}

bool IsEventName(const char* name) { return name && std::strncmp(name, "event", 5) == 0; }

bool IsEventNode(udev_device* device) { return IsEventName(udev_device_get_sysname(device)); }

// The input device above an event node holds its name and capabilities.
udev_device* InputParent(udev_device* node) {
  return udev_device_get_parent_with_subsystem_devtype(node, "input", nullptr);
}

std::string NameOf(udev_device* node) {
  udev_device* parent = InputParent(node);
  const char* name = parent ? udev_device_get_sysattr_value(parent, "name") : nullptr;
  return name ? name : "";
}

// The verdict on a node; meaningless when *error is set, when its records could not be read.
MouseVerdict Judge(udev_device* node, int* error) {
  errno = 0;
  udev_device* parent = Checked(InputParent(node), error);
  if (!parent) return MouseVerdict::kNotAMouse;
  DeviceCapabilities capabilities;
  const auto attribute = [&](const char* name) {
    errno = 0;
    return Checked(udev_device_get_sysattr_value(parent, name), error);
  };
  // Without its capabilities nothing shows that a node cannot type: it is not opened.
  if (!ReadCapabilities(attribute, &capabilities)) return MouseVerdict::kNotAMouse;
  const auto property = [&](const char* name) {
    errno = 0;
    return Checked(udev_device_get_property_value(node, name), error);
  };
  return Classify(property, capabilities);
}

std::uint16_t HexAttribute(udev_device* parent, const char* name) {
  const char* text = parent ? udev_device_get_sysattr_value(parent, name) : nullptr;
  return text ? static_cast<std::uint16_t>(std::strtoul(text, nullptr, 16)) : 0;
}

// What --device and --list-devices know of a mouse's node, from udev and sysfs: its links
// are udev's, made again at every plug-in.
DeviceDescription Describe(udev_device* node, const std::string& path) {
  DeviceDescription device;
  device.node = PrintableText(path);
  const char* devlinks = udev_device_get_property_value(node, "DEVLINKS");
  std::istringstream links(devlinks ? devlinks : "");
  for (std::string link; links >> link;) device.links.push_back(PrintableText(link));
  std::sort(device.links.begin(), device.links.end());
  udev_device* parent = InputParent(node);
  device.vendor = HexAttribute(parent, "id/vendor");
  device.product = HexAttribute(parent, "id/product");
  device.name = PrintableText(NameOf(node));
  // udev's input_id and usb_id set it from the device's own serial number, if it has one.
  const char* serial = udev_device_get_property_value(node, "ID_SERIAL_SHORT");
  device.serial = serial && *serial;
  device.systemWheel =
      SystemWheelFrom(udev_device_get_property_value(node, "MOUSE_WHEEL_CLICK_COUNT"),
                      udev_device_get_property_value(node, "MOUSE_WHEEL_CLICK_ANGLE"));
  return device;
}

// Why no mouse among the event devices can be read: there are none, none is a mouse, or the
// mice could not be opened (`unopened`: "event3: Permission denied"), with what gives access
// when that was refused.
std::string NoMouseReason(int eventNodes, const std::vector<std::string>& unopened,
                          bool accessDenied) {
  const std::string folder = kNodeFolder;
  if (eventNodes == 0) return "no event devices in " + folder;
  if (unopened.empty())
    return "no mouse among the " + std::to_string(eventNodes) +
           (eventNodes == 1 ? " event device in " : " event devices in ") + folder;
  std::string reason = "no mouse could be opened in " + folder + " (";
  for (std::size_t i = 0; i < unopened.size(); ++i) reason += (i ? ", " : "") + unopened[i];
  reason += ")";
  return accessDenied ? reason + ": " + MouseAccessHint() : reason;
}

struct Mouse {
  Mouse(std::string nodeName, dev_t number, int descriptor)
      : name(std::move(nodeName)), devnum(number), fd(descriptor) {}
  // The close gives the grab back too, as the kernel does when the program is killed.
  ~Mouse() {
    if (grabbed) ioctl(fd, EVIOCGRAB, 0);
    libevdev_free(device);
    close(fd);
  }
  Mouse(const Mouse&) = delete;
  Mouse& operator=(const Mouse&) = delete;

  std::string name;  // event3
  dev_t devnum;      // one device, whatever names its node has
  int fd;
  libevdev* device = nullptr;
  EvdevFrame frame;
  std::bitset<KEY_CNT> keys;      // the buttons as the events read so far leave them
  bool skippingToReport = false;  // after a drop, the rest of the broken frame is stale
  bool counted = true;            // its wheel counts: every mouse's, or only the chosen one's
  bool grabWanted = false;        // --grab, not taken yet: a button is still held
  bool grabbed = false;
  // The device took the monotonic clock for its stamps. One that refused keeps stamps of its
  // own, which may lie hours off: they are moved onto the turn clock by the whole
  // milliseconds between its latest stamp and our clock at its first read, so turns keep the
  // stamps' spacing however the events were delivered, and mice on different clocks can
  // share a turn. A stamp that steps back still starts the clock again.
  bool stampsOnTurnClock = false;
  std::optional<std::uint64_t> clockOffsetMs;
};

class EvdevSource final : public MouseSource {
 public:
  ~EvdevSource() override { Stop(); }

  bool Start(DWORD* error) override {
    Stop();
    unopened_.clear();
    miceThatType_.clear();
    unreadableNodes_.clear();
    eventNodes_ = 0;
    passedOver_.clear();
    accessDenied_ = false;
    failure_.clear();
    if (const int why = WatchAndScan()) {
      failure_ = "cannot ask udev for the event devices in " + std::string(kNodeFolder) + " (" +
                 std::strerror(why) + ")";
    } else if (mice_.empty()) {
      failure_ = NoMouseReason(eventNodes_, unopened_, accessDenied_);
    }
    if (failure_.empty()) return true;
    *error = unopened_.empty() ? ERROR_DEVICE_NOT_CONNECTED : ERROR_ACCESS_DENIED;
    Stop();
    return false;
  }

  void Stop() override {
    mice_.clear();
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
    monitor_ = nullptr;
    udev_ = nullptr;
  }

  // Everything is read in Wait, one batch of each mouse that woke it.
  void Drain() override {}

  WaitOutcome Wait(DWORD milliseconds, DWORD* error) override {
    watched_.clear();
    for (const auto& mouse : mice_) watched_.push_back({mouse->fd, POLLIN, 0});
    if (monitor_) watched_.push_back({udev_monitor_get_fd(monitor_), POLLIN, 0});
    const int ready = PollForInput(watched_.data(), watched_.size(), PollTimeout(milliseconds));
    if (ready == 0) return WaitOutcome::kTimeout;
    if (ready < 0 && errno != EINTR) {
      *error = errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_HANDLE;
      return WaitOutcome::kFailed;
    }
    if (ready > 0) ReadReady();
    return WaitOutcome::kInput;  // possibly nothing for the hook; the platform waits again
  }

  std::string Description() const override {
    std::string text = "event devices in " + std::string(kNodeFolder) + ":";
    for (const auto& mouse : mice_)
      text += " " + mouse->name + " \"" + libevdev_get_name(mouse->device) + "\"";
    if (choice_.spec.empty()) return text;
    const Mouse* chosen = Chosen();
    return text + "; counting the wheel of " + (chosen ? chosen->name : "none yet") + " only";
  }

  std::string FailureReason() const override { return failure_; }

  void Choose(const DeviceChoice& choice) override { choice_ = choice; }

  bool DescribeDevices(std::vector<DeviceDescription>* devices, std::string* why) override {
    devices->clear();
    udev* context = udev_new();
    udev_enumerate* enumeration = context ? udev_enumerate_new(context) : nullptr;
    const bool listed = enumeration &&
                        udev_enumerate_add_match_subsystem(enumeration, "input") >= 0 &&
                        udev_enumerate_scan_devices(enumeration) >= 0;
    if (!listed)
      *why = "cannot ask udev for the event devices in " + std::string(kNodeFolder) + " (" +
             std::strerror(errno) + ")";
    udev_list_entry* entry = listed ? udev_enumerate_get_list_entry(enumeration) : nullptr;
    int eventNodes = 0;
    std::vector<std::string> unopened;
    bool accessDenied = false;
    for (; entry; entry = udev_list_entry_get_next(entry)) {
      udev_device* node = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
      if (!node) continue;
      int error = 0;
      const char* path = IsEventNode(node) ? udev_device_get_devnode(node) : nullptr;
      eventNodes += path ? 1 : 0;
      if (path && Judge(node, &error) == MouseVerdict::kMouse && error == 0) {
        devices->push_back(Describe(node, path));
        if (const int refused = ReadError(path, udev_device_get_sysname(node))) {
          devices->back().unreadable = std::strerror(refused);
          unopened.push_back(std::string(udev_device_get_sysname(node)) + ": " +
                             std::strerror(refused));
          accessDenied = accessDenied || IsAccessError(refused);
        }
      }
      udev_device_unref(node);
    }
    if (enumeration) udev_enumerate_unref(enumeration);
    if (context) udev_unref(context);
    if (listed && unopened.size() == devices->size())
      *why = NoMouseReason(eventNodes, unopened, accessDenied);
    return listed;
  }

 private:
  // Watches udev's announcements, then opens the mice it knows of. 0, or the errno of the
  // call that failed, read before any other call can change it.
  int WatchAndScan() {
    // Watch before looking, so that a node appearing in between is not missed.
    errno = 0;
    udev_ = udev_new();
    if (!udev_) return ErrnoOr(ENOMEM);
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) return ErrnoOr(ENOMEM);
    if (const int result =
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "input", nullptr);
        result < 0)
      return -result;
    if (const int result = udev_monitor_enable_receiving(monitor_); result < 0) return -result;
    return Scan(true);
  }

  static int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

  // Opens every mouse udev knows of that is not open yet. 0, or the errno of the call that
  // kept udev from being asked.
  int Scan(bool report) {
    errno = 0;
    udev_enumerate* enumeration = udev_enumerate_new(udev_);
    if (!enumeration) return ErrnoOr(ENOMEM);
    int refusal = -udev_enumerate_add_match_subsystem(enumeration, "input");
    if (refusal <= 0) refusal = -udev_enumerate_scan_devices(enumeration);
    const bool listed = refusal <= 0;
    udev_list_entry* entry = listed ? udev_enumerate_get_list_entry(enumeration) : nullptr;
    for (; entry; entry = udev_list_entry_get_next(entry)) {
      const std::string syspath = udev_list_entry_get_name(entry);
      const std::string name = syspath.substr(syspath.rfind('/') + 1);
      if (!IsEventName(name.c_str())) continue;
      if (report) ++eventNodes_;
      errno = 0;
      int why = 0;
      udev_device* device = Checked(udev_device_new_from_syspath(udev_, syspath.c_str()), &why);
      if (why) CannotLookAt(name, why, report);
      if (!device) continue;
      TryAdd(device, report);
      udev_device_unref(device);
    }
    udev_enumerate_unref(enumeration);
    return listed ? 0 : refusal;
  }

  bool IsOpen(dev_t devnum) const {
    return std::any_of(mice_.begin(), mice_.end(),
                       [&](const auto& mouse) { return mouse->devnum == devnum; });
  }

  void TryAdd(udev_device* node, bool report) {
    const std::string name = udev_device_get_sysname(node);
    int why = 0;
    errno = 0;
    const char* devnode = Checked(udev_device_get_devnode(node), &why);
    const dev_t devnum = devnode ? udev_device_get_devnum(node) : 0;
    if (devnode && IsOpen(devnum)) return;
    const MouseVerdict verdict = devnode ? Judge(node, &why) : MouseVerdict::kNotAMouse;
    if (why) return CannotLookAt(name, why, report);
    unreadableNodes_.erase(name);
    if (verdict == MouseVerdict::kNotAMouse) return;
    const std::string path = devnode;
    if (verdict == MouseVerdict::kMouseThatTypes) {
      if (miceThatType_.insert(devnum).second)
        std::cerr << "tachometer: not watching " << PrintableText(path) << " \""
                  << PrintableText(NameOf(node))
                  << "\": it can also type text, and keystrokes are not this program's to read"
                  << std::endl;
      return;
    }
    int openError = 0;
    std::unique_ptr<Mouse> mouse = OpenMouse(path, name, devnum, &openError);
    if (mouse) {
      Assign(*mouse, Describe(node, path));
      mice_.push_back(std::move(mouse));
    } else if (openError && (report || !IsAccessError(openError))) {
      // Refusals are named only at start: a node announced later may be refused until
      // udev's rules have run.
      Unopened(name, openError, report);
      std::cerr << "tachometer: cannot open " << PrintableText(path) << ": "
                << std::strerror(openError) << std::endl;
    }
  }

  // A node's records could not be read, so nothing is known of it: named once, and at start
  // counted among the nodes that could not be opened.
  void CannotLookAt(const std::string& name, int error, bool report) {
    if (!unreadableNodes_.insert(name).second) return;
    Unopened(name, error, report);
    std::cerr << "tachometer: cannot look at " << kNodeFolder << "/" << PrintableText(name) << ": "
              << std::strerror(error) << std::endl;
  }

  void Unopened(const std::string& name, int error, bool report) {
    if (!report) return;
    unopened_.push_back(name + ": " + std::strerror(error));
    accessDenied_ = accessDenied_ || IsAccessError(error);
  }

  // Whether the node can be read now as Start would read it: 0, or the errno value that says
  // why not. A node that opens but that libevdev cannot take cannot be read either.
  static int ReadError(const std::string& path, const std::string& name) {
    int error = 0;
    OpenMouse(path, name, 0, &error);
    return error;
  }

  // Null with *error 0 when the open node turns out not to be a mouse to watch, and with
  // *error set when it cannot be opened or libevdev cannot take it.
  static std::unique_ptr<Mouse> OpenMouse(const std::string& path, const std::string& name,
                                          dev_t devnum, int* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      *error = errno;
      return nullptr;
    }
    auto mouse = std::make_unique<Mouse>(name, devnum, fd);
    // Not an event device after all, or one that answers libevdev's questions wrongly.
    if (const int refused = libevdev_new_from_fd(fd, &mouse->device); refused < 0) {
      *error = -refused;
      return nullptr;
    }
    if (CanTypeText(CapabilitiesOf(mouse->device))) return nullptr;  // sysfs was wrong
    mouse->frame.highResolutionWheel = AnnouncesHighResolutionWheel(mouse->device);
    // Event times on GetTickCount's clock, if the device agrees.
    mouse->stampsOnTurnClock = libevdev_set_clock_id(mouse->device, CLOCK_MONOTONIC) == 0;
    for (unsigned code = 0; code < KEY_CNT; ++code)
      mouse->keys[code] = libevdev_get_event_value(mouse->device, EV_KEY, code) != 0;
    return mouse;
  }

  const Mouse* Chosen() const {
    for (const auto& mouse : mice_)
      if (mouse->counted) return mouse.get();
    return nullptr;
  }

  // With --device: the first matching mouse while none is chosen counts; another that
  // matches is named once and read only for the exit chord, as every mouse that does not.
  void Assign(Mouse& mouse, const DeviceDescription& description) {
    if (choice_.spec.empty()) return;
    mouse.counted = false;
    if (!DeviceMatches(choice_.spec, description)) return;
    if (const Mouse* chosen = Chosen()) {
      if (passedOver_.insert(mouse.devnum).second)
        std::cerr << "tachometer: not counting " << description.node << " \"" << description.name
                  << "\": it matches --device \"" << PrintableText(choice_.spec) << "\" too, and "
                  << kNodeFolder << "/" << chosen->name << " was chosen first" << std::endl;
      return;
    }
    mouse.counted = true;
    mouse.grabWanted = choice_.grab;
    TryGrab(mouse);
  }

  // Taken only once none of the mouse's buttons is held, so that no button stays down for
  // the programs that stop seeing its events. A refusal is named once and measuring goes on.
  static void TryGrab(Mouse& mouse) {
    if (!mouse.grabWanted || mouse.keys.any()) return;
    mouse.grabWanted = false;
    mouse.grabbed = ioctl(mouse.fd, EVIOCGRAB, 1) == 0;
    if (!mouse.grabbed)
      std::cerr << "tachometer: cannot keep the events of " << kNodeFolder << "/" << mouse.name
                << " from other programs (--grab): " << std::strerror(errno)
                << "; measuring goes on without it" << std::endl;
  }

  // One read of each mouse the wait found ready, then udev's announcements if it has any.
  void ReadReady() {
    const bool announced = monitor_ && watched_.back().revents != 0;
    for (std::size_t i = 0; i < mice_.size(); ++i) {
      if (!watched_[i].revents) continue;
      arrived_.clear();
      const bool open = ReadBatch(*mice_[i], watched_[i].revents, arrived_);
      for (const MouseNotification& notification : arrived_)
        QueueFromMouse(notification, mice_[i]->counted);
      if (open) {
        TryGrab(*mice_[i]);
      } else {
        mice_[i].reset();
      }
    }
    std::erase(mice_, nullptr);
    if (announced) ReadHotplug();
  }

  // Translates at most one batch of what the mouse has for us. False once it is gone.
  static bool ReadBatch(Mouse& mouse, short revents, std::vector<MouseNotification>& arrived) {
    input_event events[kEventsPerRead];
    const ssize_t length = read(mouse.fd, events, sizeof events);
    if (length < 0) {
      // Gone is ENODEV, or nothing left to read after the wait saw it hang up.
      const bool hungUp = revents & (POLLERR | POLLHUP | POLLNVAL);
      return (errno == EAGAIN || errno == EINTR) && !hungUp;
    }
    const std::size_t count = static_cast<std::size_t>(length) / sizeof(input_event);
    const std::size_t first = arrived.size();
    for (std::size_t i = 0; i < count; ++i) Take(mouse, events[i], arrived);
    const std::uint64_t readMs = MonotonicMilliseconds();
    if (!mouse.stampsOnTurnClock && !mouse.clockOffsetMs && count > 0)
      mouse.clockOffsetMs = readMs - EventMicroseconds(events[count - 1]) / 1000u;
    for (std::size_t i = first; i < arrived.size(); ++i) {
      MouseNotification& notification = arrived[i];
      if (!mouse.stampsOnTurnClock) MoveOntoTurnClock(notification, *mouse.clockOffsetMs);
      notification.turnClockTime = TurnClockTime(notification.info.time, mouse.stampsOnTurnClock,
                                                 static_cast<DWORD>(readMs));
    }
    return length > 0;
  }

  // Both stamps, by the same whole milliseconds: the turn clock's is GetTickCount's, and a
  // turn's microseconds still tell its milliseconds.
  static void MoveOntoTurnClock(MouseNotification& notification, std::uint64_t offsetMs) {
    notification.info.time += static_cast<DWORD>(offsetMs);
    notification.timeUs += offsetMs * 1000u;
  }

  static void Take(Mouse& mouse, const input_event& event,
                   std::vector<MouseNotification>& arrived) {
    const bool report = event.type == EV_SYN && event.code == SYN_REPORT;
    if (mouse.skippingToReport) {
      mouse.skippingToReport = !report;
      return;
    }
    if (event.type == EV_SYN && event.code == SYN_DROPPED) {
      TranslateEvent(mouse.frame, event, arrived);
      Resync(mouse, event, arrived);
      mouse.skippingToReport = true;
      return;
    }
    if (event.type == EV_KEY && event.code < KEY_CNT && event.value != 2) {
      // The device never repeats a button's state, but after a resync the events still
      // queued are in that state already: as libevdev does, they are dropped.
      if (mouse.keys[event.code] == (event.value != 0)) return;
      mouse.keys[event.code] = event.value != 0;
    }
    TranslateEvent(mouse.frame, event, arrived);
  }

  // After a drop, as libevdev syncs: each button whose state the lost events changed comes
  // out as an event of its own, compared with what the device says now, in one frame.
  // Every release comes before any press: a lost right release and left press must not
  // look like both buttons down, which is the exit chord.
  static void Resync(Mouse& mouse, const input_event& dropped,
                     std::vector<MouseNotification>& arrived) {
    constexpr std::size_t kBitsPerWord = CHAR_BIT * sizeof(unsigned long);
    unsigned long down[(KEY_CNT + kBitsPerWord - 1) / kBitsPerWord] = {};
    if (ioctl(mouse.fd, EVIOCGKEY(sizeof down), down) < 0) return;
    std::bitset<KEY_CNT> now;
    for (unsigned code = 0; code < KEY_CNT; ++code)
      now[code] = (down[code / kBitsPerWord] >> (code % kBitsPerWord)) & 1;
    for (const bool pressed : {false, true}) {
      input_event change = dropped;
      change.type = EV_KEY;
      change.value = pressed ? 1 : 0;
      for (unsigned code = 0; code < KEY_CNT; ++code) {
        if (now[code] != pressed || mouse.keys[code] == pressed) continue;
        mouse.keys[code] = pressed;
        change.code = static_cast<__u16>(code);
        TranslateEvent(mouse.frame, change, arrived);
      }
    }
    input_event end = dropped;
    end.code = SYN_REPORT;
    TranslateEvent(mouse.frame, end, arrived);
  }

  void ReadHotplug() {
    if (!monitor_) return;
    for (;;) {
      errno = 0;
      udev_device* device = udev_monitor_receive_device(monitor_);
      if (!device) {
        const int why = errno;  // before Scan, which may set it again
        // The socket's buffer overflowed and announcements were lost: look at everything.
        if (why == ENOBUFS) Scan(false);
        if (why == ENOBUFS || why == EINTR) continue;
        return;
      }
      const char* action = udev_device_get_action(device);
      if (action && std::strcmp(action, "remove") == 0) {
        const dev_t devnum = udev_device_get_devnum(device);
        std::erase_if(mice_, [&](const auto& mouse) { return mouse->devnum == devnum; });
        miceThatType_.erase(devnum);
        passedOver_.erase(devnum);
        if (const char* name = udev_device_get_sysname(device)) unreadableNodes_.erase(name);
      } else if (IsEventNode(device)) {
        TryAdd(device, false);
      }
      udev_device_unref(device);
    }
  }

  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  std::vector<std::unique_ptr<Mouse>> mice_;
  std::vector<pollfd> watched_;  // the mice in order, then udev's monitor
  std::vector<MouseNotification> arrived_;
  DeviceChoice choice_;                    // --device and --grab; an empty spec counts every mouse
  std::set<dev_t> passedOver_;             // matching mice named once for not being chosen
  std::set<dev_t> miceThatType_;           // mice named once for their typing keys
  std::set<std::string> unreadableNodes_;  // nodes named once for records that could not be read
  std::vector<std::string> unopened_;      // at start: "event3: Permission denied"
  int eventNodes_ = 0;                     // at start
  bool accessDenied_ = false;              // at start, some node refused to be opened
  std::string failure_;
};

}  // namespace

std::unique_ptr<MouseSource> CreateEvdevSource() { return std::make_unique<EvdevSource>(); }
