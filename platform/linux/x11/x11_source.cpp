// The X display's pointers, watched through XInput 2 raw events over XCB.
//
// Raw events reach the root window whichever window the pointer is over and, from
// XInput 2.1 on, even while another client has grabbed the pointer; so nothing here grabs
// or touches any client's window. They carry no position, so every notification's pt is
// (0, 0). XCB reads the connection only when asked to, so a wake-up costs one poll and one
// read, and the server's end shows as an error on the connection, never as an exit.
//
// The raw events come through the master pointers, each naming the slave pointer it came
// from (its sourceid). With --device the buttons of every pointer still count, for the exit
// chord, but the wheel only of the slave pointer chosen at start.
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <span>

#include "platform/linux/linux_source.h"
#include "platform/common/printable_text.h"
#include "platform/linux/x11/x11_devices.h"
#include "platform/linux/x11/x11_translate.h"

namespace {

// The mask of one xcb_input_event_mask_t: its header, then as many 32-bit words.
struct RawEventMask {
  xcb_input_event_mask_t header{XCB_INPUT_DEVICE_ALL_MASTER, 1};
  std::uint32_t bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                       XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                       XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
};

class X11Source final : public MouseSource {
 public:
  ~X11Source() override { Stop(); }

  bool Start(DWORD* error) override {
    if (!Connect() || !AskForXInput21() || !ChoosePointer() || !SelectRawEvents()) {
      Stop();
      *error = ERROR_DEVICE_NOT_CONNECTED;
      return false;
    }
    return true;
  }

  bool DescribeDevices(std::vector<DeviceDescription>* devices, std::string* why) override {
    devices->clear();
    const bool described = Connect() && AskForXInput21() && DescribePointers(devices);
    if (!described) *why = failure_;
    Stop();
    return described;
  }

  void Choose(const DeviceChoice& choice) override { spec_ = choice.spec; }

  void Stop() override {
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
  }

  // Only what has been read already: reading is for Wait, once per wake-up.
  void Drain() override {
    if (!connection_ || lost_) return;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) Take(event);
  }

  WaitOutcome Wait(DWORD milliseconds, DWORD* error) override {
    if (!connection_ || Lost()) return Failed(error);
    // Events read with a reply sit in XCB's queue, where the descriptor cannot wake us.
    if (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
      readTick_ = MonotonicTick();
      Take(event);
      return WaitOutcome::kInput;
    }
    xcb_flush(connection_);  // nothing to send once started, so no call
    if (Lost()) return Failed(error);
    pollfd connection{xcb_get_file_descriptor(connection_), POLLIN, 0};
    const int ready = PollForInput(&connection, 1, PollTimeout(milliseconds));
    if (ready == 0) return WaitOutcome::kTimeout;
    if (ready < 0) return errno == EINTR ? WaitOutcome::kInput : Failed(error);
    // Readable means events or the end of the connection; one read tells which.
    readTick_ = MonotonicTick();
    if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      Take(event);
      Drain();
    }
    return Lost() ? Failed(error) : WaitOutcome::kInput;
  }

  std::string Description() const override {
    std::string text = "pointers on X display " + name_;
    if (chosen_) text += "; counting the wheel of " + chosenLine_ + " only";
    return text;
  }
  std::string FailureReason() const override { return failure_; }

 private:
  bool Connect() {
    const char* requested = std::getenv("DISPLAY");
    lost_ = false;
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection_)) {
      failure_ = requested && *requested
                     ? "no X display reachable at DISPLAY=" + std::string(requested)
                     : "no X display reachable (DISPLAY is not set)";
      return false;
    }
    name_ = requested ? requested : "";
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (; roots.rem && screen > 0; --screen) xcb_screen_next(&roots);
    root_ = roots.data->root;
    return true;
  }

  bool AskForXInput21() {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection_, &xcb_input_id);
    if (!extension || !extension->present) return Refused("has no XInput extension");
    xi_opcode_ = extension->major_opcode;
    // Asking for 2.1 is also what makes the server send raw events during grabs.
    xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
        connection_, xcb_input_xi_query_version(connection_, 2, 1), nullptr);
    const bool recent = version && (version->major_version > 2 ||
                                    (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!recent) return Refused("lacks XInput 2.1");
    return true;
  }

  bool SelectRawEvents() {
    RawEventMask mask;
    // Checked, which waits for the server's answer: once Start returns the selection is
    // in force, so no early step is missed.
    xcb_generic_error_t* refused = xcb_request_check(
        connection_, xcb_input_xi_select_events_checked(connection_, root_, 1, &mask.header));
    std::free(refused);
    if (refused) return Refused("refuses raw pointer events");
    return true;
  }

  // Start fails: because the server said no, or because it went away meanwhile.
  bool Refused(const std::string& why) {
    failure_ = xcb_connection_has_error(connection_) ? "lost X display " + name_ + " while starting"
                                                     : "X display " + name_ + " " + why;
    return false;
  }

  // With --device: the one pointer SPEC names now. The program checked SPEC before it
  // started, so failing here means the pointer went in between.
  bool ChoosePointer() {
    chosen_.reset();
    if (spec_.empty()) return true;
    std::vector<DeviceDescription> pointers;
    if (!DescribePointers(&pointers)) return false;
    const std::vector<std::size_t> matches = MatchDevices(spec_, pointers);
    if (matches.size() != 1 || !pointers[matches.front()].unreadable.empty())
      return Refused("no longer has exactly one pointer that --device \"" + spec_ + "\" names");
    const DeviceDescription& pointer = pointers[matches.front()];
    chosen_ = static_cast<std::uint16_t>(std::stoul(pointer.node));
    chosenLine_ = "pointer " + pointer.node + " \"" + pointer.name + "\"";
    return true;
  }

  bool DescribePointers(std::vector<DeviceDescription>* pointers) {
    xcb_input_xi_query_device_reply_t* reply = xcb_input_xi_query_device_reply(
        connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL), nullptr);
    if (!reply) return Refused("did not say which pointers it has");
    std::vector<XInputDevice> devices;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply); it.rem;
         xcb_input_xi_device_info_next(&it))
      devices.push_back(DeviceOf(it.data));
    std::free(reply);
    const xcb_atom_t productId = AtomIfAny("Device Product ID");
    for (XInputDevice& device : devices)
      if (productId != XCB_NONE && device.use == XInputDevice::Use::kSlavePointer)
        device.ids = VendorProductOf(device.id, productId);
    *pointers = WheelPointers(devices);
    return true;
  }

  static XInputDevice DeviceOf(const xcb_input_xi_device_info_t* info) {
    XInputDevice device;
    device.id = info->deviceid;
    device.use = UseOf(info->type);
    device.enabled = info->enabled != 0;
    device.name.assign(xcb_input_xi_device_info_name(info),
                       static_cast<std::size_t>(xcb_input_xi_device_info_name_length(info)));
    for (auto it = xcb_input_xi_device_info_classes_iterator(info); it.rem;
         xcb_input_device_class_next(&it))
      if (it.data->type == XCB_INPUT_DEVICE_CLASS_TYPE_BUTTON)
        device.buttons = reinterpret_cast<const xcb_input_button_class_t*>(it.data)->num_buttons;
    return device;
  }

  static XInputDevice::Use UseOf(std::uint16_t type) {
    switch (type) {
      case XCB_INPUT_DEVICE_TYPE_MASTER_POINTER:
        return XInputDevice::Use::kMasterPointer;
      case XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD:
        return XInputDevice::Use::kMasterKeyboard;
      case XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER:
        return XInputDevice::Use::kSlavePointer;
      case XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD:
        return XInputDevice::Use::kSlaveKeyboard;
    }
    return XInputDevice::Use::kFloating;
  }

  // XCB_NONE where no device has ever had the property.
  xcb_atom_t AtomIfAny(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
  }

  std::optional<VendorProduct> VendorProductOf(std::uint16_t device, xcb_atom_t property) {
    xcb_input_xi_get_property_reply_t* reply = xcb_input_xi_get_property_reply(
        connection_,
        xcb_input_xi_get_property(connection_, device, 0, property, XCB_ATOM_ANY, 0, 2), nullptr);
    if (!reply) return std::nullopt;
    std::span<const std::uint32_t> items;
    if (reply->format == 32)
      items = {static_cast<const std::uint32_t*>(xcb_input_xi_get_property_items(reply)),
               reply->num_items};
    const std::optional<VendorProduct> ids =
        VendorProductFromProperty(reply->type, reply->format, items);
    std::free(reply);
    return ids;
  }

  void Take(xcb_generic_event_t* event) {
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    RawPointerEvent raw;
    if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == xi_opcode_ &&
        KindOf(generic->event_type, &raw.kind)) {
      const auto* data = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
      raw.button = static_cast<int>(data->detail);
      raw.serverTime = data->time;
      const bool wheelCounts = !chosen_ || data->sourceid == *chosen_;
      // The server's time times the turns; but its clock is its own, maybe far from ours
      // (another machine's, another time namespace's), so the log dates them as they come.
      for (MouseNotification& notification : TranslateRawEvent(raw)) {
        notification.turnClockTime = TurnClockTime(notification.info.time, false, readTick_);
        QueueFromMouse(notification, wheelCounts);
      }
    }
    std::free(event);
  }

  static bool KindOf(std::uint16_t eventType, RawEventKind* kind) {
    switch (eventType) {
      case XCB_INPUT_RAW_BUTTON_PRESS:
        *kind = RawEventKind::kButtonPress;
        return true;
      case XCB_INPUT_RAW_BUTTON_RELEASE:
        *kind = RawEventKind::kButtonRelease;
        return true;
      case XCB_INPUT_RAW_MOTION:
        *kind = RawEventKind::kMotion;
        return true;
    }
    return false;
  }

  // The connection ends with an error of its own, once; say so the first time.
  bool Lost() {
    if (!lost_ && xcb_connection_has_error(connection_)) {
      lost_ = true;
      std::cerr << "tachometer: lost the X display " << PrintableText(name_) << std::endl;
    }
    return lost_;
  }

  WaitOutcome Failed(DWORD* error) const {
    *error = ERROR_DEVICE_NOT_CONNECTED;
    return WaitOutcome::kFailed;
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  std::uint8_t xi_opcode_ = 0;
  bool lost_ = false;
  DWORD readTick_ = 0;  // when the connection was last read, on GetTickCount's clock
  std::string name_;
  std::string failure_;
  std::string spec_;                     // --device; empty: every pointer's wheel counts
  std::optional<std::uint16_t> chosen_;  // the slave pointer whose wheel counts
  std::string chosenLine_;               // it, for the line that says what is watched
};

}  // namespace

std::unique_ptr<MouseSource> CreateX11Source() { return std::make_unique<X11Source>(); }
