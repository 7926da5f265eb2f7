// Where turns are gathered into averaged readouts, and where the wait learns when they are due.
#include "tachometer/averaging.h"

#include "platform/common/time_left.h"

bool TurnAverager::Take(const TurnEnd& turn) {
  const TurnTimes& times = turn.times;
  if (!clockStarted_ || times.endedUs < latestEndUs_) {
    clockStarted_ = true;
    shownEndUs_ = latestEndUs_ = times.endedUs;
    // Its zeros are shown at this wake-up, which came as it ended.
    readoutAt_ = latestEndOnTurnClock_ = times.endedOnTurnClock;
    waiting_ = 0;
    return true;
  }
  waiting_ += turn.turns;
  latestEndUs_ = times.endedUs;
  latestEndOnTurnClock_ = times.endedOnTurnClock;
  return false;
}

std::optional<AveragedTurns> TurnAverager::Due(DWORD turnClockNow) {
  if (!HasTimeWaiting() || SinceReadout(turnClockNow) < windowMs_) return std::nullopt;
  readoutAt_ = turnClockNow;
  return TakeWaiting();
}

DWORD TurnAverager::WaitMs(DWORD turnClockNow) const {
  if (!HasTimeWaiting()) return INFINITE;
  return TimeLeft(windowMs_, SinceReadout(turnClockNow));
}

void TurnAverager::StopClock() {
  clockStarted_ = false;
  waiting_ = 0;
}

AveragedTurns TurnAverager::TakeWaiting() {
  const AveragedTurns taken{latestEndUs_ - shownEndUs_, waiting_, latestEndOnTurnClock_};
  shownEndUs_ = latestEndUs_;
  waiting_ = 0;
  return taken;
}
