// Where a turn becomes figures: its duration, a turn rate and a rim speed.
#include "tachometer/tachometer.h"

void MeasureRevolution(Revolution& revolution, const TurnTimes& turn, const Wheel& measuring) {
  // The first turn only starts the clock. Unsigned subtraction keeps the true duration
  // across a wrap of the 32-bit clock.
  if (revolution.clockStarted) revolution.diffTime = turn.ended - turn.began;
  revolution.startTime = turn.ended;
  revolution.clockStarted = true;

  // A zero duration keeps the previous figures rather than dividing by it.
  if (revolution.diffTime != 0) {
    revolution.rps = 1000.0 / revolution.diffTime;
    revolution.rpm = static_cast<std::int32_t>(DWORD{60000} / revolution.diffTime);
  }
  revolution.speed = static_cast<float>(revolution.rps * measuring.DistancePerTurn());
}
