// Where every mouse notification of the desktop enters the program, and where it is counted.
#include <climits>
#include <cstdlib>

#include "tachometer/tachometer.h"

std::int32_t counts = 0;
HHOOK g_Hook = nullptr;
HANDLE g_evExit = nullptr;
SharedState shared;

namespace {

// As last reported by the hook; a button already held at start counts as up.
bool left_down = false;
bool right_down = false;

// Far below where `counts` would overflow, even with the largest delta added.
constexpr std::int32_t kCountsCeiling = INT32_MAX / 2;

// The wheel's delta is the signed high word of mouseData, in 1/WHEEL_DELTA of a notch.
std::int32_t WheelDelta(const MSLLHOOKSTRUCT& info) {
  return static_cast<SHORT>(static_cast<WORD>(info.mouseData >> 16));
}

// A counter needs each way apart; a turn is a turn whichever way the wheel went.
void AddSignedTravel(std::int32_t delta) {
  SignedTravel& travel = shared.signedTravel;
  travel.total += delta;
  if (travel.firstDelta == 0) travel.firstDelta = delta;
  if (delta % WHEEL_DELTA != 0) travel.fractions = true;
}

// A turn ends at the notification that completes it; the next one begins there. Before the
// first turn ends, `began` means nothing: the first registered turn only starts the clock.
// Turns completed inside one report took no time of their own: all but the first begin at
// the report's time.
void NoteTurnsEnded(const MSLLHOOKSTRUCT& info, std::int32_t turnsEnded) {
  const DWORD time = NotificationTime(info);
  const DWORD onTurnClock = NotificationTurnClockTime(info);
  const std::uint64_t timeUs = NotificationTimeUs(info);
  TurnTimes& lastTurn = shared.lastTurn;
  for (std::int32_t turn = 0; turn < turnsEnded; ++turn) {
    lastTurn.began = turn > 0 ? time : lastTurn.ended;
    lastTurn.ended = time;
    lastTurn.endedOnTurnClock = onTurnClock;
    lastTurn.endedUs = timeUs;
    shared.turnEnds.Note(lastTurn);
  }
}

void CountWheel(const MSLLHOOKSTRUCT& info) {
  const std::int32_t perTurn = shared.wheel.TravelPerTurn();
  const std::int32_t delta = WheelDelta(info);
  AddSignedTravel(delta);
  const std::int32_t travel = std::abs(delta);  // both directions turn the wheel
  // How far the turn under way had gone (`counts` is never negative). Most notifications end
  // no turn: they cost one division, and the clocks are read only as a turn ends.
  const std::int32_t intoTurn = counts % perTurn;
  counts += travel;
  if (intoTurn + travel >= perTurn) NoteTurnsEnded(info, (intoTurn + travel) / perTurn);
  // Only if the loop were held up for millions of notches: whole turns go, one stays due.
  if (counts > kCountsCeiling) counts = counts % perTurn + perTurn;
}

// The button flags after this notification; true when both main buttons are held.
bool TrackButtons(int code, WPARAM wParam) {
  if (code != HC_ACTION) return false;
  switch (wParam) {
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

// On the clock of the system's last input, so a dropped hook can be told (WatchMouseHook).
void NoteNotificationTime(int code, LPARAM lParam) {
  if (code == HC_ACTION && lParam)
    shared.lastNotification = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)->time;
}

}  // namespace

void TurnEnds::Note(const TurnTimes& turn) {
  if (size_ < kCapacity) {
    entries_[size_++] = TurnEnd{turn, 1};
    return;
  }
  TurnEnd& last = entries_[kCapacity - 1];
  last.times.ended = turn.ended;
  last.times.endedOnTurnClock = turn.endedOnTurnClock;
  last.times.endedUs = turn.endedUs;
  ++last.turns;
}

bool TrackNotification(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == WM_MOUSEWHEEL && lParam)
    CountWheel(*reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam));
  return TrackButtons(code, wParam);
}

void ResetSharedState() {
  TrackButtons(HC_ACTION, WM_LBUTTONUP);
  TrackButtons(HC_ACTION, WM_RBUTTONUP);
  counts = 0;
  g_Hook = nullptr;
  g_evExit = nullptr;
  shared = SharedState{};
}

// Through TrackNotification, so that the hook's path has the counting inline: a wheel
// notification changes no button.
void CountWheelNotification(const MSLLHOOKSTRUCT& record) {
  TrackNotification(HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&record));
}

// Both hook procedures run inside the main thread's message pump. They must stay quick and
// never block: Windows drops a low-level hook that keeps the desktop's input waiting.
LRESULT CALLBACK LowLevelMouseProc(int code, WPARAM wParam, LPARAM lParam) {
  NoteNotificationTime(code, lParam);
  if (TrackNotification(code, wParam, lParam)) SetEvent(g_evExit);
  return CallNextHookEx(g_Hook, code, wParam, lParam);
}

LRESULT CALLBACK LowLevelChordProc(int code, WPARAM wParam, LPARAM lParam) {
  NoteNotificationTime(code, lParam);
  if (TrackButtons(code, wParam)) SetEvent(g_evExit);
  return CallNextHookEx(g_Hook, code, wParam, lParam);
}
