// The tachometer: a mouse wheel used as a measuring wheel.
//
// A notification enters at LowLevelMouseProc (tracking.cpp), which counts wheel steps in
// `counts`. The wait loop in host/main.cpp hands every full turn to MeasureRevolution
// (measurement.cpp), which reads the time, and to ShowReadout (readout.cpp), which draws it.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/platform.h"

#ifndef M_PI
#define M_PI 3.14159265358979323846
#endif

// The wheel, set when the program is built (cmake/WheelGeometry.cmake): by default 24
// notifications make one turn of a wheel 23 mm across.
#if !defined(TACHOMETER_COUNTS_PER_REVOLUTION) || !defined(TACHOMETER_WHEEL_DIAMETER_MM)
#error "the build defines the wheel's geometry: link a tachometer_logic library"
#endif
constexpr std::int32_t COUNTS_PER_REVOLUTION = TACHOMETER_COUNTS_PER_REVOLUTION;
constexpr double DIAMETER_WHEEL = TACHOMETER_WHEEL_DIAMETER_MM / 1000.0;  // metres
constexpr double DISTANCE_PER_REVOLUTION = M_PI * DIAMETER_WHEEL;         // metres of rim per turn

// Shared by the hook procedure and the wait loop; both run on the main thread only.
extern std::int32_t counts;  // wheel notifications not yet registered as a turn
extern HHOOK g_Hook;         // the installed low-level mouse hook
extern HANDLE g_evExit;      // signalled while left and right buttons are both held

// Counts wheel notifications and watches for the exit chord; passes every one on unchanged.
LRESULT CALLBACK LowLevelMouseProc(int code, WPARAM wParam, LPARAM lParam);

// The counting and chord logic inside LowLevelMouseProc. Returns true when both main
// buttons are held after this notification.
bool TrackNotification(int code, WPARAM wParam);

// Timing of the latest turn. Until the first turn is registered the clock has not started.
struct Revolution {
  DWORD startTime = 0;   // tick of the previous registered turn
  DWORD diffTime = 0;    // milliseconds between the last two registered turns
  double rps = 0;        // revolutions per second
  std::int32_t rpm = 0;  // whole revolutions per minute
  float speed = 0;       // rim speed in metres per second
  bool clockStarted = false;
};

using TickReader = DWORD(WINAPI*)();

// Registers a full turn: times it against the previous one and works out rpm and speed.
void MeasureRevolution(Revolution& revolution, TickReader readTick = GetTickCount);

// Clears the console and shows one turn's figures as a single framed line.
void ShowReadout(DWORD diffTime, std::int32_t rpm, float speed);
