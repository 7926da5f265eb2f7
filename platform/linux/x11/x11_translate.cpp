/*
 * Turns one XInput 2 raw pointer event into the hook notifications Windows would give for it.
 * TranslateRawEvent picks by kind: motion gives one WM_MOUSEMOVE, and presses and releases go by X
 * button number to TranslatePress or TranslateRelease. Both build each notification through
 * Notification, stamped with the server's time. A button with no case yields an empty vector.
 */
#include "platform/linux/x11/x11_translate.h"

namespace {

// A server time past 32 bits wraps in the cast, e.g. 4294967396 becomes 100, and timeUs is then
// 100 * 1000 = 100000.
MouseNotification Notification(UINT message, DWORD mouseData, unsigned long serverTime) {
  MouseNotification notification;
  notification.message = message;
  notification.info.mouseData = mouseData;
  // X server time is a 32-bit millisecond counter, as the hook's time is.
  notification.info.time = static_cast<DWORD>(serverTime);
  // Nothing finer than the server's millisecond is known.
  notification.timeUs = std::uint64_t{notification.info.time} * 1000u;
  return notification;
}

std::vector<MouseNotification> TranslatePress(int button, unsigned long time) {
  switch (button) {
    case 1:
      return {Notification(WM_LBUTTONDOWN, 0, time)};
    case 2:
      return {Notification(WM_MBUTTONDOWN, 0, time)};
    case 3:
      return {Notification(WM_RBUTTONDOWN, 0, time)};
    case 4:
      // Buttons 4 and 5 give one notch each in the high word of mouseData: up is +WHEEL_DELTA,
      // down is -WHEEL_DELTA.
      return {Notification(WM_MOUSEWHEEL, MouseDataHighWord(WHEEL_DELTA), time)};
    case 5:
      return {Notification(WM_MOUSEWHEEL, MouseDataHighWord(-WHEEL_DELTA), time)};
    case 6:
      // Button 6 tilts left, which WM_MOUSEHWHEEL counts as negative; button 7, right, is
      // positive.
      return {Notification(WM_MOUSEHWHEEL, MouseDataHighWord(-WHEEL_DELTA), time)};
    case 7:
      return {Notification(WM_MOUSEHWHEEL, MouseDataHighWord(WHEEL_DELTA), time)};
    case 8:
      return {Notification(WM_XBUTTONDOWN, MouseDataHighWord(XBUTTON1), time)};
    case 9:
      return {Notification(WM_XBUTTONDOWN, MouseDataHighWord(XBUTTON2), time)};
    default:
      return {};
  }
}

std::vector<MouseNotification> TranslateRelease(int button, unsigned long time) {
  switch (button) {
    case 1:
      return {Notification(WM_LBUTTONUP, 0, time)};
    case 2:
      return {Notification(WM_MBUTTONUP, 0, time)};
    case 3:
      return {Notification(WM_RBUTTONUP, 0, time)};
    case 8:
      return {Notification(WM_XBUTTONUP, MouseDataHighWord(XBUTTON1), time)};
    case 9:
      return {Notification(WM_XBUTTONUP, MouseDataHighWord(XBUTTON2), time)};
    default:
      return {};  // a wheel notch is whole at its press
  }
}

}  // namespace

std::vector<MouseNotification> TranslateRawEvent(const RawPointerEvent& event) {
  switch (event.kind) {
    case RawEventKind::kButtonPress:
      return TranslatePress(event.button, event.serverTime);
    case RawEventKind::kButtonRelease:
      return TranslateRelease(event.button, event.serverTime);
    case RawEventKind::kMotion:
      return {Notification(WM_MOUSEMOVE, 0, event.serverTime)};
  }
  // Reached only when kind holds none of the three enumerators.
  return {};
}
