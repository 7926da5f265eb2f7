#include "platform/linux/evdev/evdev_translate.h"

#include <algorithm>
#include <cstdint>

namespace {

struct ButtonMessages {
  UINT down;
  UINT up;
  WORD xbutton;  // which extra button, for WM_XBUTTON*; 0 for the others
};

bool ButtonMessagesFor(unsigned code, ButtonMessages* messages) {
  switch (code) {
    case BTN_LEFT:
      *messages = {WM_LBUTTONDOWN, WM_LBUTTONUP, 0};
      return true;
    case BTN_RIGHT:
      *messages = {WM_RBUTTONDOWN, WM_RBUTTONUP, 0};
      return true;
    case BTN_MIDDLE:
      *messages = {WM_MBUTTONDOWN, WM_MBUTTONUP, 0};
      return true;
    case BTN_SIDE:
      *messages = {WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON1};
      return true;
    case BTN_EXTRA:
      *messages = {WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON2};
      return true;
    default:
      return false;
  }
}

// Device values are chosen by the device: a sum of them stops at the field's limits.
LONG SaturatingSum(LONG sum, std::int32_t value) {
  return static_cast<LONG>(
      std::clamp<std::int64_t>(std::int64_t{sum} + value, INT32_MIN, INT32_MAX));
}

// Made in its place at the end of `to`: one built apart and copied there costs the hot path
// more than the rest of the translation (its fields are read back before they are stored).
MouseNotification& AddNotification(std::vector<MouseNotification>& to, UINT message,
                                   DWORD mouseData, const input_event& event) {
  MouseNotification& notification = to.emplace_back();
  notification.message = message;
  notification.info.mouseData = mouseData;
  notification.info.time = EventMilliseconds(event);
  notification.timeUs = EventMicroseconds(event);
  return notification;
}

void OnButton(EvdevFrame& frame, const input_event& event) {
  ButtonMessages messages{};
  if (!ButtonMessagesFor(event.code, &messages)) return;
  if (event.value != 0 && event.value != 1) return;  // 2 is autorepeat
  const UINT message = event.value ? messages.down : messages.up;
  AddNotification(frame.pending, message, MouseDataHighWord(messages.xbutton), event);
}

constexpr std::size_t kNoDetent = EvdevFrame::kNoDetent;

// One detent event is one notification, however far it went, unless the frame carries the
// same travel in fractions.
void OnDetent(EvdevFrame& frame, const input_event& event) {
  if (frame.highResolutionInFrame) return;
  if (frame.highResolutionWheel && frame.firstDetent == kNoDetent)
    frame.firstDetent = frame.pending.size();
  AddNotification(frame.pending, WM_MOUSEWHEEL,
                  MouseDataHighWord(std::int64_t{event.value} * WHEEL_DELTA), event);
}

// The kernel sends the fractions before the detent they add up to, but nothing promises
// that order: detents that came first in the frame are taken back.
void OnHighResolutionWheel(EvdevFrame& frame, const input_event& event) {
  if (!frame.highResolutionWheel) return;
  frame.highResolutionInFrame = true;
  if (frame.firstDetent != kNoDetent) {
    const auto from = frame.pending.begin() + static_cast<std::ptrdiff_t>(frame.firstDetent);
    frame.pending.erase(
        std::remove_if(from, frame.pending.end(),
                       [](const MouseNotification& n) { return n.message == WM_MOUSEWHEEL; }),
        frame.pending.end());
    frame.firstDetent = kNoDetent;
  }
  AddNotification(frame.pending, WM_MOUSEWHEEL, MouseDataHighWord(event.value), event);
}

void ForgetWheelOfFrame(EvdevFrame& frame) {
  frame.highResolutionInFrame = false;
  frame.firstDetent = kNoDetent;
}

// A detent kept to the frame's end came without fractions: the device does not send the axis it
// announced, and its detents count from here on.
void SettleWheel(EvdevFrame& frame) {
  if (frame.firstDetent != kNoDetent) frame.highResolutionWheel = false;
  ForgetWheelOfFrame(frame);
}

void OnRelative(EvdevFrame& frame, const input_event& event) {
  switch (event.code) {
    case REL_X:
      frame.moved = true;
      frame.dx = SaturatingSum(frame.dx, event.value);
      break;
    case REL_Y:
      frame.moved = true;
      frame.dy = SaturatingSum(frame.dy, event.value);
      break;
    case REL_WHEEL:
      OnDetent(frame, event);
      break;
    case REL_WHEEL_HI_RES:
      OnHighResolutionWheel(frame, event);
      break;
    case REL_HWHEEL:
      AddNotification(frame.pending, WM_MOUSEHWHEEL,
                      MouseDataHighWord(std::int64_t{event.value} * WHEEL_DELTA), event);
      break;
    default:
      break;  // the horizontal wheel's fractions: that wheel is never counted
  }
}

void Emit(EvdevFrame& frame, std::vector<MouseNotification>& out) {
  for (const MouseNotification& notification : frame.pending) {
    out.push_back(notification);
    out.back().info.pt = frame.cursor;
  }
  frame.pending.clear();
}

void EndFrame(EvdevFrame& frame, const input_event& event, std::vector<MouseNotification>& out) {
  if (frame.moved) {
    frame.cursor.x = SaturatingSum(frame.cursor.x, frame.dx);
    frame.cursor.y = SaturatingSum(frame.cursor.y, frame.dy);
    AddNotification(out, WM_MOUSEMOVE, 0, event).info.pt = frame.cursor;
  }
  SettleWheel(frame);
  Emit(frame, out);
  frame.moved = false;
  frame.dx = frame.dy = 0;
}

void DropFrame(EvdevFrame& frame, std::vector<MouseNotification>& out) {
  std::erase_if(frame.pending,
                [](const MouseNotification& n) { return IsWheelMessage(n.message); });
  ForgetWheelOfFrame(frame);  // a broken frame shows nothing of the axis
  Emit(frame, out);
  frame.moved = false;
  frame.dx = frame.dy = 0;
}

}  // namespace

DWORD EventMilliseconds(const input_event& event) {
  const auto ms = static_cast<std::uint64_t>(event.input_event_sec) * 1000u +
                  static_cast<std::uint64_t>(event.input_event_usec) / 1000u;
  return static_cast<DWORD>(ms);
}

std::uint64_t EventMicroseconds(const input_event& event) {
  return static_cast<std::uint64_t>(event.input_event_sec) * 1000000u +
         static_cast<std::uint64_t>(event.input_event_usec);
}

void TranslateEvent(EvdevFrame& frame, const input_event& event,
                    std::vector<MouseNotification>& out) {
  switch (event.type) {
    case EV_KEY:
      OnButton(frame, event);
      break;
    case EV_REL:
      OnRelative(frame, event);
      break;
    case EV_SYN:
      if (event.code == SYN_REPORT) EndFrame(frame, event, out);
      if (event.code == SYN_DROPPED) DropFrame(frame, out);
      break;
    default:
      break;
  }
}
