// The tachometer: a mouse wheel used as a measuring wheel.
//
// Words used alike in the code, its comments, tests and documents:
//   notch   one click of the wheel; Windows reports it as a wheel delta of WHEEL_DELTA (120).
//   turn    one revolution of the measuring wheel: `notchesPerTurn` notches (24 by default).
//   travel  how far the wheel has moved, in 1/WHEEL_DELTA notch as Windows reports it, so that
//           a high-resolution wheel's fractions of a notch add up.
//   readout the framed line that shows one turn's figures.
// Some names below are older than these words and are kept as they are, because readers
// look for them: `COUNTS_PER_REVOLUTION` counts notches, `counts` holds travel, and a
// "revolution" is a turn.
//
// A notification enters at LowLevelMouseProc (tracking.cpp), which adds the wheel's travel
// to `counts` and notes when each turn ends. The wait loop in host/main.cpp hands every full
// turn to MeasureRevolution (measurement.cpp), which times it, then to ReadingMaker
// (reading.cpp), which gives the figures the options ask for, and to ShowReading
// (readout.cpp), which draws them.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "tachometer/up_calls.h"
#include "tachometer/wheel_fit.h"

#ifndef M_PI
#define M_PI 3.14159265358979323846
#endif

// The wheel the program is built for (cmake/WheelGeometry.cmake): by default 24 notches make
// one turn of a wheel 23 mm across. Options may name another wheel at run time.
#if !defined(TACHOMETER_COUNTS_PER_REVOLUTION) || !defined(TACHOMETER_WHEEL_DIAMETER_MM)
#error "the build defines the wheel's geometry: link a tachometer_logic library"
#endif
// Notches per turn of the build's wheel: the default of Wheel::notchesPerTurn.
constexpr std::int32_t COUNTS_PER_REVOLUTION = TACHOMETER_COUNTS_PER_REVOLUTION;
// The build's wheel's diameter in metres. The wheel keeps millimetres (Wheel::diameterMm).
constexpr double DIAMETER_WHEEL = TACHOMETER_WHEEL_DIAMETER_MM / 1000.0;
// Metres of rim per turn of the build's wheel. The program reads Wheel::DistancePerTurn(),
// which options may change; the tests hold it to this figure for the build's wheel.
constexpr double DISTANCE_PER_REVOLUTION = M_PI * DIAMETER_WHEEL;
static_assert(COUNTS_PER_REVOLUTION >= 1 && COUNTS_PER_REVOLUTION <= kMostNotchesPerTurn);

// The measuring wheel: how many notches make a turn, and how far its rim travels in one.
struct Wheel {
  std::int32_t notchesPerTurn = COUNTS_PER_REVOLUTION;
  double diameterMm = TACHOMETER_WHEEL_DIAMETER_MM;  // as --diameter gives it

  // The travel of one turn, in 1/WHEEL_DELTA notch: what `counts` reaches when a turn is full.
  std::int32_t TravelPerTurn() const { return notchesPerTurn * std::int32_t{WHEEL_DELTA}; }
  // Metres of rim per turn. The diameter goes into metres first, so that the build's wheel
  // gives DISTANCE_PER_REVOLUTION bit for bit.
  double DistancePerTurn() const { return M_PI * (diameterMm / 1000.0); }
  // The rim's speed in m/s at `turnsPerSecond`: every figure of speed is worked out here.
  double RimSpeed(double turnsPerSecond) const { return turnsPerSecond * DistancePerTurn(); }
};

// The latest completed turn, as the hook timed it on the clock of NotificationTime (which
// times the turn) and on the clock of TurnClockNow (which dates it in the log).
struct TurnTimes {
  // When it began: the time of the notification that completed the turn before it; or, when
  // one notification completed several turns, that notification's own time (the turns inside
  // one report took no time of their own). Before the first turn ends it means nothing.
  DWORD began = 0;
  DWORD ended = 0;             // the time of the notification that completed it
  DWORD endedOnTurnClock = 0;  // the same moment on the clock of TurnClockNow, which dates it
  // The end as finely as the source tells it (NotificationTimeUs): averaged turns (--average)
  // are timed from one end to another.
  std::uint64_t endedUs = 0;
};

// The ends of the turns the hook has seen since the wait loop last took them, in a fixed store
// so that the hook allocates nothing. A wake-up may come after several turns (a flood, a
// loop held up); each keeps its own times. When the store is full, further turn ends merge
// into its last entry, which then counts several turns: its time is theirs together.
struct TurnEnd {
  TurnTimes times;  // `began` is the end of the turn before the first one it counts
  std::uint32_t turns = 1;
  // The report that completed the latest turn it counts, as the fit takes it; only while the
  // wheel's reports are gathered (WheelReports).
  WheelPoint report;
};

class TurnEnds {
 public:
  static constexpr std::size_t kCapacity = 256;

  void Note(const TurnTimes& turn, const WheelPoint& report = {});
  void Clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const TurnEnd& operator[](std::size_t index) const { return entries_[index]; }
  const TurnEnd& back() const { return entries_[size_ - 1]; }

 private:
  std::array<TurnEnd, kCapacity> entries_{};
  std::size_t size_ = 0;
};

// The wheel's travel with its direction kept (--count): every report's delta added as it
// comes, in 1/WHEEL_DELTA notch, positive as Windows reports a wheel turned away from the user.
struct SignedTravel {
  std::int64_t total = 0;
  std::int32_t firstDelta = 0;  // the first report's that was not 0: its direction is forward
  bool fractions = false;       // a report was not a whole number of notches
};

// The state shared by the hook procedure and the wait loop, all of it here and defined in
// tracking.cpp, with the hook's two button flags, `left_down` and `right_down`, which only the
// hook reads. Both run on the main thread only, so there is no lock.
extern std::int32_t counts;  // the travel since the last registered turn, in 1/WHEEL_DELTA notch
extern HHOOK g_Hook;         // the installed low-level mouse hook
extern HANDLE g_evExit;      // the exit event: signalled while left and right buttons are both held

// The rest of it, in one place.
struct SharedState {
  Wheel wheel;         // the measuring wheel; set before the hook is installed
  TurnTimes lastTurn;  // noted by the hook as each turn completes
  TurnEnds turnEnds;   // every turn completed since the wait loop took them
  // The hook record's time of the latest notification the hook received (GetTickCount's
  // clock), so that the wait loop can tell a dropped hook (WatchMouseHook).
  DWORD lastNotification = 0;
  SignedTravel signedTravel;  // the wheel's travel since start, each way apart (--count)
  WheelReports wheelReports;  // every report of the wheel, for averaged readouts (--average)
};
extern SharedState shared;

// Puts all of the state back as a fresh program starts with it. The button flags only change
// as the hook sees buttons, so they are cleared as the hook would clear them: with button-up
// notifications. Handles are forgotten, not closed: whoever made them closes them.
void ResetSharedState();

// Adds the wheel's travel to `counts` and `shared.signedTravel` and watches for the exit chord;
// passes every notification on unchanged.
LRESULT CALLBACK LowLevelMouseProc(int code, WPARAM wParam, LPARAM lParam);

// The same but for the wheel, which it leaves alone: the hook the host installs where the
// platform counts the chosen mouse's wheel itself (HookCountsWheel, platform/platform.h).
LRESULT CALLBACK LowLevelChordProc(int code, WPARAM wParam, LPARAM lParam);

// The counting and chord logic inside LowLevelMouseProc; `lParam` is the notification's
// MSLLHOOKSTRUCT (without one a wheel notification counts nothing). Returns true when both
// main buttons are held after this notification.
bool TrackNotification(int code, WPARAM wParam, LPARAM lParam);

// Timing of the latest registered turn. Until the first turn is registered the clock has not
// started.
struct Revolution {
  DWORD startTime = 0;  // when the latest registered turn ended; only the tests read it
  DWORD diffTime = 0;   // milliseconds the latest registered turn took; drawn and logged
  // An entry of merged turns is registered at once: their number and their time together
  // (diffTime is then their mean).
  std::uint32_t turns = 1;
  DWORD spanTime = 0;
  double rps = 0;        // revolutions per second
  std::int32_t rpm = 0;  // whole revolutions per minute
  float speed = 0;       // rim speed in metres per second
  bool clockStarted = false;
  bool timed = false;  // the latest turn has a duration: it did not (re)start the clock
};

// Registers a full turn, as the hook timed it: its duration, rpm and rim speed. `turns` turns
// merged into one entry of the store are registered with their mean duration.
void MeasureRevolution(Revolution& revolution, const TurnTimes& turn, const Wheel& measuring,
                       std::uint32_t turns = 1);

// One turn's figures as the three lines of the framed readout.
std::string FormatReadout(DWORD diffTime, std::int32_t rpm, float speed);

// Clears the console and shows one turn's figures as a single framed line, in one write to
// `stream` (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE). False, with errno set, when it failed.
bool ShowReadout(DWORD diffTime, std::int32_t rpm, float speed, DWORD stream = STD_OUTPUT_HANDLE);
