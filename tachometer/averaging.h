// Averaged readouts (--average): at most one a window, each the mean of the whole turns
// completed since the readout before, timed on the finest clock the source has.
#pragma once

#include <cstdint>
#include <optional>

#include "tachometer/tachometer.h"

// Turns shown together: `turns` whole turns that took `spanUs` together. No turn at all when
// the readout only says that the clock started.
struct AveragedTurns {
  std::uint64_t spanUs = 0;
  std::uint32_t turns = 0;
  DWORD endedOnTurnClock = 0;  // when the latest of them ended, which dates the log line

  double MeanMs() const {
    return turns == 0 ? 0.0 : static_cast<double>(spanUs) / 1000.0 / static_cast<double>(turns);
  }
};

// Gathers the ends of turns and says when they are due to be shown: at most one readout a
// window. A readout is due at the first wake-up a window after the readout before (or after
// the turn that started the clock) at which timed turns wait; the wait times out then while
// they do. A turn longer than the window is thus shown alone, as soon as it ends. Timing the
// window from the end of the turn last shown instead would let a readout that a time-out
// brought be followed by the next one less than a window later: with turns of 600 ms and a
// window of 1 s, one a turn.
class TurnAverager {
 public:
  explicit TurnAverager(std::uint32_t windowMs) : windowMs_(windowMs) {}

  // Takes an entry of the store of turn ends. The first after a start, or one that ended
  // before the turns already taken (a clock that stepped back), only starts the clock: true
  // then.
  bool Take(const TurnEnd& turn);

  // The readout due at this wake-up, if one is; its turns are then shown.
  std::optional<AveragedTurns> Due(DWORD turnClockNow);

  // How long the wait may last before turns waiting are due: INFINITE while none wait.
  DWORD WaitMs(DWORD turnClockNow) const;

  // The next turn only starts the clock again (a rest, a hook installed again); turns still
  // waiting are not shown.
  void StopClock();

  // The turns still waiting, given up without a readout: at the end of the run, for the
  // summary.
  AveragedTurns TakeWaiting();

 private:
  // Turns that ended in the very report of the turn last shown took no time: they wait for a
  // turn that did, and no window closes on them.
  bool HasTimeWaiting() const { return waiting_ > 0 && latestEndUs_ > shownEndUs_; }
  DWORD SinceReadout(DWORD turnClockNow) const { return turnClockNow - readoutAt_; }

  DWORD windowMs_;
  bool clockStarted_ = false;
  std::uint64_t shownEndUs_ = 0;  // the end of the turn last shown, or that started the clock
  DWORD readoutAt_ = 0;           // when the last readout was shown, on the turn clock
  std::uint64_t latestEndUs_ = 0;
  DWORD latestEndOnTurnClock_ = 0;
  std::uint32_t waiting_ = 0;  // turns ended since the one last shown
};
