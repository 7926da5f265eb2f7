// The X display's pointers, watched through XInput 2 raw events over XCB.
//
// Raw events reach the root window whichever window the pointer is over and, from
// XInput 2.1 on, even while another client has grabbed the pointer; so nothing here grabs
// or touches any client's window. They carry no position, so every notification's pt is
// (0, 0). XCB reads the connection only when asked to, so a wake-up costs one poll and one
// read, and the server's end shows as an error on the connection, never as an exit.
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "platform/linux_source.h"
#include "platform/printable_text.h"
#include "platform/x11_translate.h"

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
    if (!Connect() || !SelectRawEvents()) {
      Stop();
      *error = ERROR_DEVICE_NOT_CONNECTED;
      return false;
    }
    return true;
  }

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
    const int ready = poll(&connection, 1, PollTimeout(milliseconds));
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

  std::string Description() const override { return "pointers on X display " + name_; }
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

  bool SelectRawEvents() {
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

  void Take(xcb_generic_event_t* event) {
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    RawPointerEvent raw;
    if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == xi_opcode_ &&
        KindOf(generic->event_type, &raw.kind)) {
      const auto* data = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
      raw.button = static_cast<int>(data->detail);
      raw.serverTime = data->time;
      // The server's time times the turns; but its clock is its own, maybe far from ours
      // (another machine's, another time namespace's), so the log dates them as they come.
      for (MouseNotification& notification : TranslateRawEvent(raw)) {
        notification.turnClockTime = TurnClockTime(notification.info.time, false, readTick_);
        QueueMouseNotification(notification);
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
};

}  // namespace

std::unique_ptr<MouseSource> CreateX11Source() { return std::make_unique<X11Source>(); }
