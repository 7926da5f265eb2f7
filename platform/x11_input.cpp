// The X display's pointers, watched through XInput 2 raw events.
//
// Raw events reach the root window whichever window the pointer is over and, from
// XInput 2.1 on, even while another client has grabbed the pointer; so nothing here grabs
// or touches any client's window. They carry no position, so every notification's pt is
// (0, 0). The server may go away at any moment: Xlib then reports to this source instead
// of ending the process, and the wait fails.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "platform/linux_input.h"
#include "platform/x11_translate.h"

namespace {

// Xlib's own handler prints a few lines of its own; the source says it in one.
int QuietIOErrorHandler(Display*) { return 0; }

int PollTimeout(DWORD milliseconds) {
  if (milliseconds == INFINITE) return -1;
  return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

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
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
  }

  void Drain() override {
    while (display_ && !lost_ && XEventsQueued(display_, QueuedAfterReading) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      QueueRawEvent(event);
    }
  }

  WaitOutcome Wait(DWORD milliseconds, DWORD* error) override {
    if (!display_ || lost_) return Failed(error);
    // Events Xlib has already read sit in its queue, where the descriptor cannot wake us.
    if (XEventsQueued(display_, QueuedAfterFlush) > 0) return WaitOutcome::kInput;
    if (lost_) return Failed(error);
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    const int ready = poll(&connection, 1, PollTimeout(milliseconds));
    if (ready == 0) return WaitOutcome::kTimeout;
    if (ready < 0) return errno == EINTR ? WaitOutcome::kInput : Failed(error);
    // Readable means events or the end of the connection; only reading tells which.
    XEventsQueued(display_, QueuedAfterReading);
    return lost_ ? Failed(error) : WaitOutcome::kInput;
  }

  std::string Description() const override { return "pointers on X display " + name_; }
  std::string FailureReason() const override { return failure_; }

 private:
  bool Connect() {
    const char* requested = std::getenv("DISPLAY");
    lost_ = false;
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
      failure_ = requested && *requested
                     ? "no X display reachable at DISPLAY=" + std::string(requested)
                     : "no X display reachable (DISPLAY is not set)";
      return false;
    }
    name_ = DisplayString(display_);
    XSetIOErrorHandler(QuietIOErrorHandler);
    XSetIOErrorExitHandler(display_, OnConnectionLost, this);
    return true;
  }

  bool SelectRawEvents() {
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(display_, "XInputExtension", &xi_opcode_, &firstEvent, &firstError)) {
      failure_ = "X display " + name_ + " has no XInput extension";
      return false;
    }
    // Asking for 2.1 is also what makes the server send raw events during grabs.
    int major = 2;
    int minor = 1;
    if (XIQueryVersion(display_, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 1)) {
      failure_ = "X display " + name_ + " lacks XInput 2.1";
      return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    // Once Start returns the selection is in force, so no early step is missed.
    XSync(display_, False);
    if (lost_) failure_ = "lost X display " + name_ + " while starting";
    return !lost_;
  }

  void QueueRawEvent(XEvent& event) {
    XGenericEventCookie& cookie = event.xcookie;
    if (cookie.type != GenericEvent || cookie.extension != xi_opcode_) return;
    if (!XGetEventData(display_, &cookie)) return;
    RawPointerEvent raw;
    if (KindOf(cookie.evtype, &raw.kind)) {
      const auto* data = static_cast<const XIRawEvent*>(cookie.data);
      raw.button = data->detail;
      raw.serverTime = data->time;
      for (const MouseNotification& notification : TranslateRawEvent(raw))
        QueueMouseNotification(notification);
    }
    XFreeEventData(display_, &cookie);
  }

  static bool KindOf(int evtype, RawEventKind* kind) {
    switch (evtype) {
      case XI_RawButtonPress:
        *kind = RawEventKind::kButtonPress;
        return true;
      case XI_RawButtonRelease:
        *kind = RawEventKind::kButtonRelease;
        return true;
      case XI_RawMotion:
        *kind = RawEventKind::kMotion;
        return true;
    }
    return false;
  }

  // Called by Xlib in place of ending the process; the Xlib call that met the error then
  // returns, and the display may only be closed.
  static void OnConnectionLost(Display*, void* self) {
    auto* source = static_cast<X11Source*>(self);
    if (!source->lost_) std::cerr << "tachometer: lost X display " << source->name_ << std::endl;
    source->lost_ = true;
  }

  WaitOutcome Failed(DWORD* error) const {
    *error = ERROR_DEVICE_NOT_CONNECTED;
    return WaitOutcome::kFailed;
  }

  Display* display_ = nullptr;
  int xi_opcode_ = 0;
  bool lost_ = false;
  std::string name_;
  std::string failure_;
};

}  // namespace

std::unique_ptr<MouseSource> CreateX11Source() { return std::make_unique<X11Source>(); }
