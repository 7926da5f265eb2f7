// Averaged readouts (--average): at most one a window, each the mean of the whole turns
// completed since the readout before, timed on the finest clock the source has: by the fit of
// every report of the wheel in between (wheel_fit.h), or from one end to the other.
#pragma once

#include <cstdint>
#include <optional>

#include "tachometer/tachometer.h"

// Turns shown together: `turns` whole turns that took `spanUs` together. No turn at all when
// the readout only says that the clock started.
struct AveragedTurns {
  std::uint64_t spanUs = 0;  // from the end of the turn before them to the end of their last
  std::uint32_t turns = 0;
  DWORD endedOnTurnClock = 0;  // when the latest of them ended, which dates the log line
  // A turn's time by the fit of their reports, where it was made (TurnAverager says when).
  std::optional<double> fittedTurnUs;

  double MeanMs() const {
    if (turns == 0) return 0.0;
    if (fittedTurnUs) return *fittedTurnUs / 1000.0;
    return static_cast<double>(spanUs) / 1000.0 / static_cast<double>(turns);
  }
};

// A turn's time by the fit of a window's reports, where it stands: where a notch position
// holds two reports, and where the fit agrees with the two ends within what the polling
// leaves open at those ends. A wheel that stopped inside the window, or one far from steady,
// is thus shown as the mean of its turns, end to end, as without the fit.
std::optional<double> FittedTurnUs(const ReportSums& window, std::int32_t notchesPerTurn,
                                   const AveragedTurns& ends);

// Gathers the ends of turns and says when they are due to be shown: at most one readout a
// window. A readout is due at the first wake-up a window after the readout before (or after
// the turn that started the clock) at which timed turns wait; the wait times out then while
// they do. A turn longer than the window is thus shown alone, as soon as it ends. Timing the
// window from the end of the turn last shown instead would let a readout that a time-out
// brought be followed by the next one less than a window later: with turns of 600 ms and a
// window of 1 s, one a turn.
class TurnAverager {
 public:
  explicit TurnAverager(std::uint32_t windowMs, std::int32_t notchesPerTurn = COUNTS_PER_REVOLUTION)
      : windowMs_(windowMs), notchesPerTurn_(notchesPerTurn) {}

  // Takes an entry of the store of turn ends. The first after a start, or one that ended
  // before the turns already taken (a clock that stepped back), only starts the clock: true
  // then.
  bool Take(const TurnEnd& turn);

  // Takes the reports of the wheel that the hook gathered for the entries taken at this
  // wake-up (WheelReports), after them. Where the clock started again at an entry after the
  // wake-up's first, the reports before it cannot be told from those after: the readout of
  // those turns is then timed end to end.
  void TakeReports(const WheelReports& reports);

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
  bool HasTimeWaiting() const { return waiting_ > 0 && latestEnd_.times.endedUs > shownEndUs_; }
  DWORD SinceReadout(DWORD turnClockNow) const { return turnClockNow - readoutAt_; }
  // The reports from that end on, itself included, are those of the next readout.
  void StartWindowAt(const TurnEnd& end);

  DWORD windowMs_;
  std::int32_t notchesPerTurn_;
  bool clockStarted_ = false;
  std::uint64_t shownEndUs_ = 0;  // the end of the turn last shown, or that started the clock
  DWORD readoutAt_ = 0;           // when the last readout was shown, on the turn clock
  TurnEnd latestEnd_;             // the latest entry taken
  std::uint32_t waiting_ = 0;     // turns ended since the one last shown

  // The fit's reports, from the one that ended the turn last shown, that one included.
  ReportSums window_;
  bool windowWhole_ = true;           // every report since then is in window_
  bool tookThisWakeUp_ = false;       // an entry since the last TakeReports
  bool startedAtFirstTaken_ = false;  // the clock started at this wake-up's first entry
};
