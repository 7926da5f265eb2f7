// Where time is read: one registered turn becomes a duration, a turn rate and a rim speed.
#include "tachometer/tachometer.h"

void MeasureRevolution(Revolution& revolution, TickReader readTick) {
  // The first turn only starts the clock. Unsigned subtraction keeps the true duration
  // across a wrap of the 32-bit tick counter.
  if (revolution.clockStarted) revolution.diffTime = readTick() - revolution.startTime;
  revolution.startTime = readTick();
  revolution.clockStarted = true;

  // A zero duration keeps the previous figures rather than dividing by it.
  if (revolution.diffTime != 0) {
    revolution.rps = 1000.0 / revolution.diffTime;
    revolution.rpm = static_cast<std::int32_t>(DWORD{60000} / revolution.diffTime);
  }
  revolution.speed = static_cast<float>(revolution.rps * DISTANCE_PER_REVOLUTION);
}
