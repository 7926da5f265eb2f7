// The one way a test puts back the state the hook procedure and the wait loop share
// (tachometer/tachometer.h), as a fresh program starts with it.
#pragma once

#include "tachometer/tachometer.h"

// The button flags only change as the hook sees buttons, so they are cleared as the hook
// would clear them: with button-up notifications. Handles are forgotten, not closed: a test
// that made them closes them itself.
inline void ResetSharedState() {
  MSLLHOOKSTRUCT record{};
  TrackNotification(HC_ACTION, WM_LBUTTONUP, reinterpret_cast<LPARAM>(&record));
  TrackNotification(HC_ACTION, WM_RBUTTONUP, reinterpret_cast<LPARAM>(&record));
  wheel = Wheel{};
  counts = 0;
  lastTurn = {};
  turnEnds.Clear();
  signedTravel = {};
  lastNotification = 0;
  g_Hook = nullptr;
  g_evExit = nullptr;
  hookCountsWheel = true;
}
