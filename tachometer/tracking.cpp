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

// The times of a report that ends turns.
TurnTimes EndingReport(const MSLLHOOKSTRUCT& info, std::uint64_t timeUs) {
  TurnTimes ending;
  ending.ended = NotificationTime(info);
  ending.endedOnTurnClock = NotificationTurnClockTime(info);
  ending.endedUs = timeUs;
  return ending;
}

// A turn ends at the notification that completes it; the next one begins there. Before the
// first turn ends, `began` means nothing: the first registered turn only starts the clock.
// Turns completed inside one report took no time of their own: all but the first begin at
// the report's time.
void NoteTurnsEnded(TurnTimes ending, std::int32_t turnsEnded, const WheelPoint& report = {}) {
  TurnTimes& lastTurn = shared.lastTurn;
  for (std::int32_t turn = 0; turn < turnsEnded; ++turn) {
    ending.began = turn > 0 ? ending.ended : lastTurn.ended;
    lastTurn = ending;
    shared.turnEnds.Note(lastTurn, report);
  }
}

// With --average every report is a point of the fit, on the turn under way; as it ends turns,
// that turn's reports join the store's. `reached`: the travel into the turn it reaches, whole
// turns left out.
void GatherReport(const MSLLHOOKSTRUCT& info, std::int32_t travel, std::int32_t reached,
                  std::int32_t turnsEnded) {
  WheelReports& reports = shared.wheelReports;
  const WheelPoint point = reports.Add(NotificationTimeUs(info), travel,
                                       static_cast<std::uint32_t>(reached / WHEEL_DELTA));
  if (turnsEnded == 0) return;
  const bool storesFirstEnd = shared.turnEnds.empty();
  NoteTurnsEnded(EndingReport(info, point.us), turnsEnded, point);
  reports.EndTurn(storesFirstEnd);
}

void CountWheel(const MSLLHOOKSTRUCT& info) {
  const std::int32_t perTurn = shared.wheel.TravelPerTurn();
  const std::int32_t delta = WheelDelta(info);
  AddSignedTravel(delta);
  const std::int32_t travel = std::abs(delta);  // both directions turn the wheel
  // How far the turn under way had gone (`counts` is never negative). Most notifications end
  // no turn: they cost one division, and but for --average's fit the clocks are read only as
  // a turn ends.
  const std::int32_t intoTurn = counts % perTurn;
  counts += travel;
  const std::int32_t reached = intoTurn + travel;
  if (shared.wheelReports.gathered) {
    const bool endsTurns = reached >= perTurn;
    GatherReport(info, travel, endsTurns ? reached % perTurn : reached,
                 endsTurns ? reached / perTurn : 0);
  } else if (reached >= perTurn) {
    NoteTurnsEnded(EndingReport(info, NotificationTimeUs(info)), reached / perTurn);
  }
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

void TurnEnds::Note(const TurnTimes& turn, const WheelPoint& report) {
  if (size_ < kCapacity) {
    entries_[size_++] = TurnEnd{turn, 1, report};
    return;
  }
  // The merged turns began where the entry's first did; they end where the latest does.
  TurnEnd& last = entries_[kCapacity - 1];
  const DWORD began = last.times.began;
  last.times = turn;
  last.times.began = began;
  last.report = report;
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
