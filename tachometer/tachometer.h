// The tachometer: a mouse wheel used as a measuring wheel.
//
// A notification enters at LowLevelMouseProc (tracking.cpp), which counts the wheel's notches
// in `counts` and notes when each turn ends. The wait loop in host/main.cpp hands every full
// turn to MeasureRevolution (measurement.cpp), which times it, and to ShowReadout
// (readout.cpp), which draws it.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/platform.h"

#ifndef M_PI
#define M_PI 3.14159265358979323846
#endif

// The wheel the program is built for (cmake/WheelGeometry.cmake): by default 24 notches make
// one turn of a wheel 23 mm across. Options may name another wheel at run time.
#if !defined(TACHOMETER_COUNTS_PER_REVOLUTION) || !defined(TACHOMETER_WHEEL_DIAMETER_MM)
#error "the build defines the wheel's geometry: link a tachometer_logic library"
#endif
constexpr std::int32_t COUNTS_PER_REVOLUTION = TACHOMETER_COUNTS_PER_REVOLUTION;
constexpr double DIAMETER_WHEEL = TACHOMETER_WHEEL_DIAMETER_MM / 1000.0;  // metres
constexpr double DISTANCE_PER_REVOLUTION = M_PI * DIAMETER_WHEEL;         // metres of rim per turn

// The measuring wheel: how many notches make a turn, and how far its rim travels in one.
struct Wheel {
  std::int32_t notchesPerTurn = COUNTS_PER_REVOLUTION;
  double diameter = DIAMETER_WHEEL;  // metres

  // Wheel travel is counted in 1/WHEEL_DELTA of a notch, as Windows reports it, so that the
  // fractions of a high-resolution wheel add up.
  std::int32_t CountsPerTurn() const { return notchesPerTurn * std::int32_t{WHEEL_DELTA}; }
  double DistancePerTurn() const { return M_PI * diameter; }
};

// When the latest completed turn ended, and when the turn before it did: the times of the
// notifications that completed them, on the clock of NotificationTime, which times the turn;
// and when it ended on the clock of TurnClockNow, which dates it in the log.
struct TurnTimes {
  DWORD began = 0;
  DWORD ended = 0;
  DWORD endedOnTurnClock = 0;
};

// Shared by the hook procedure and the wait loop; both run on the main thread only.
extern Wheel wheel;          // set before the hook is installed
extern std::int32_t counts;  // wheel travel not yet registered as a turn, in 1/WHEEL_DELTA notch
extern TurnTimes lastTurn;   // noted by the hook as each turn completes
extern HHOOK g_Hook;         // the installed low-level mouse hook
extern HANDLE g_evExit;      // signalled while left and right buttons are both held

// Counts wheel notches and watches for the exit chord; passes every notification on unchanged.
LRESULT CALLBACK LowLevelMouseProc(int code, WPARAM wParam, LPARAM lParam);

// The counting and chord logic inside LowLevelMouseProc; `lParam` is the notification's
// MSLLHOOKSTRUCT (without one a wheel notification counts nothing). Returns true when both
// main buttons are held after this notification.
bool TrackNotification(int code, WPARAM wParam, LPARAM lParam = 0);

// Timing of the latest registered turn. Until the first turn is registered the clock has not
// started.
struct Revolution {
  DWORD startTime = 0;   // when the previous registered turn ended
  DWORD diffTime = 0;    // milliseconds the latest registered turn took
  double rps = 0;        // revolutions per second
  std::int32_t rpm = 0;  // whole revolutions per minute
  float speed = 0;       // rim speed in metres per second
  bool clockStarted = false;
};

// Registers a full turn, as the hook timed it: its duration, rpm and rim speed.
void MeasureRevolution(Revolution& revolution, const TurnTimes& turn, const Wheel& measuring);

// One turn's figures as the three lines of the framed readout.
std::string FormatReadout(DWORD diffTime, std::int32_t rpm, float speed);

// Clears the console and shows one turn's figures as a single framed line, in one write to
// `stream` (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE). False, with errno set, when it failed.
bool ShowReadout(DWORD diffTime, std::int32_t rpm, float speed, DWORD stream = STD_OUTPUT_HANDLE);
