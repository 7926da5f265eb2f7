// Where every mouse notification of the desktop enters the program.
#include "tachometer/tachometer.h"

std::int32_t counts = 0;
HHOOK g_Hook = nullptr;
HANDLE g_evExit = nullptr;

namespace {

// As last reported by the hook; a button already held at start counts as up.
bool left_down = false;
bool right_down = false;

}  // namespace

bool TrackNotification(int code, WPARAM wParam) {
  if (code != HC_ACTION) return false;
  switch (wParam) {
    case WM_MOUSEWHEEL:
      ++counts;  // one step whatever the delta or direction
      break;
    case WM_LBUTTONDOWN:
      left_down = true;
      break;
    case WM_LBUTTONUP:
      left_down = false;
      break;
    case WM_RBUTTONDOWN:
      right_down = true;
      break;
    case WM_RBUTTONUP:
      right_down = false;
      break;
    default:
      break;
  }
  return left_down && right_down;
}

// Runs inside the main thread's message pump. It must stay quick and never block:
// Windows drops a low-level hook that keeps the desktop's input waiting.
LRESULT CALLBACK LowLevelMouseProc(int code, WPARAM wParam, LPARAM lParam) {
  if (TrackNotification(code, wParam)) SetEvent(g_evExit);
  return CallNextHookEx(g_Hook, code, wParam, lParam);
}
