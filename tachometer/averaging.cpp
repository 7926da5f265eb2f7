// Where turns are gathered into averaged readouts, and where the wait learns when they are due.
#include "tachometer/averaging.h"

#include <cmath>

#include "platform/common/time_left.h"

namespace {

// The X display stamps reports in whole milliseconds, the coarsest clock a source has.
constexpr double kCoarsestStampUs = 1000;

// Each end of the turns is reported up to a poll after its notch passed: two polls between
// them, and twice that for a poll the average below halves (a report's notches passed on at
// two times). The poll is taken as the mean time between reports of a time of their own
// over the window, which a stop inside it lengthens little, being one gap among many.
constexpr double kPollsOpenAtTheEnds = 4;

}  // namespace

std::optional<double> FittedTurnUs(const ReportSums& window, std::int32_t notchesPerTurn,
                                   const AveragedTurns& ends) {
  const std::optional<double> notchesPerUs = window.NotchesPerUs();
  if (!notchesPerUs || !(*notchesPerUs > 0)) return std::nullopt;
  const double turnUs = notchesPerTurn / *notchesPerUs;
  const double fittedSpanUs = turnUs * ends.turns;
  const double reportsApart = window.NewTimes() > 1 ? window.NewTimes() - 1 : 1;
  const double pollUs = static_cast<double>(ends.spanUs) / reportsApart;
  const double openUs = kPollsOpenAtTheEnds * pollUs + 2 * kCoarsestStampUs;
  if (!(std::abs(fittedSpanUs - static_cast<double>(ends.spanUs)) <= openUs)) return std::nullopt;
  return turnUs;
}

void TurnAverager::StartWindowAt(const TurnEnd& end) {
  window_.Clear();
  window_.Add(end.report);
  windowWhole_ = true;
}

bool TurnAverager::Take(const TurnEnd& turn) {
  const TurnTimes& times = turn.times;
  const bool firstTaken = !tookThisWakeUp_;
  tookThisWakeUp_ = true;
  const bool startsClock = !clockStarted_ || times.endedUs < latestEnd_.times.endedUs;
  latestEnd_ = turn;
  if (!startsClock) {
    waiting_ += turn.turns;
    return false;
  }
  clockStarted_ = true;
  shownEndUs_ = times.endedUs;
  // Its zeros are shown at this wake-up, which came as it ended.
  readoutAt_ = times.endedOnTurnClock;
  waiting_ = 0;
  StartWindowAt(turn);
  // The reports of this wake-up's turns before it come with those after it.
  windowWhole_ = firstTaken;
  startedAtFirstTaken_ = firstTaken;
  return true;
}

void TurnAverager::TakeReports(const WheelReports& reports) {
  const bool anyTaken = tookThisWakeUp_;
  const bool startedAtFirst = startedAtFirstTaken_;
  tookThisWakeUp_ = false;
  startedAtFirstTaken_ = false;
  if (!clockStarted_ || !anyTaken || !windowWhole_) return;
  // Those up to the first end are the turn before it: no turn of the window, when it started it.
  if (!startedAtFirst) window_.Add(reports.untilFirstEnd);
  window_.Add(reports.sinceFirstEnd);
}

std::optional<AveragedTurns> TurnAverager::Due(DWORD turnClockNow) {
  if (!HasTimeWaiting() || SinceReadout(turnClockNow) < windowMs_) return std::nullopt;
  readoutAt_ = turnClockNow;
  AveragedTurns due = TakeWaiting();
  if (windowWhole_) due.fittedTurnUs = FittedTurnUs(window_, notchesPerTurn_, due);
  StartWindowAt(latestEnd_);
  return due;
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
  const TurnTimes& latest = latestEnd_.times;
  const AveragedTurns taken{latest.endedUs - shownEndUs_, waiting_, latest.endedOnTurnClock, {}};
  shownEndUs_ = latest.endedUs;
  waiting_ = 0;
  return taken;
}
