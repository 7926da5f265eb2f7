// Where a turn becomes figures: its duration, a turn rate and a rim speed.
#include "tachometer/tachometer.h"

namespace {

// A source's clock that stepped back makes a turn end before the one before it ended; so does
// a wait of 24.8 days or more, as the 32-bit clock tells them apart.
bool EndedBeforeThePrevious(const TurnTimes& turn) {
  return static_cast<std::int32_t>(turn.ended - turn.began) < 0;
}

}  // namespace

void MeasureRevolution(Revolution& revolution, const TurnTimes& turn, const Wheel& measuring,
                       std::uint32_t turns) {
  // Such a turn has no duration to show: it only starts the clock again, as the first does.
  if (EndedBeforeThePrevious(turn)) revolution = Revolution{};
  // The first turn only starts the clock. Unsigned subtraction keeps the true duration
  // across a wrap of the 32-bit clock.
  revolution.timed = revolution.clockStarted;
  revolution.turns = turns;
  revolution.spanTime = revolution.timed ? turn.ended - turn.began : 0;
  if (revolution.timed) revolution.diffTime = revolution.spanTime / turns;
  revolution.startTime = turn.ended;
  revolution.clockStarted = true;

  // A zero duration keeps the previous figures rather than dividing by it.
  if (revolution.diffTime != 0) {
    revolution.rps = 1000.0 / revolution.diffTime;
    revolution.rpm = static_cast<std::int32_t>(DWORD{60000} / revolution.diffTime);
  }
  revolution.speed = static_cast<float>(measuring.RimSpeed(revolution.rps));
}
