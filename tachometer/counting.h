// Counting (--count): the wheel as a counter and a measuring wheel. The hook adds up every
// report's travel with its sign (SignedTravel, tachometer.h); at each wake-up the wait loop
// hands it to a WheelCounter, which says what to show and when. Nothing here reads a clock:
// the wait loop passes the time, so the tests play it on a virtual one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tachometer/length_unit.h"
#include "tachometer/tachometer.h"
#include "tachometer/turn_log.h"

// What a count is shown against: the measuring wheel, the object whose turns are counted
// (--object; the wheel's own without it) and the length's unit.
struct CountSettings {
  std::int32_t notchesPerTurn = COUNTS_PER_REVOLUTION;
  double wheelMm = TACHOMETER_WHEEL_DIAMETER_MM;
  std::optional<double> objectMm;
  LengthUnit unit = kMetres;
};

// A count's figures as a redraw shows them.
struct CountReading {
  double notches = 0;
  bool fractions = false;  // the notches with two decimals, else whole
  double turns = 0;        // the object's with --object
  double length = 0;       // what the wheel's rim rolled, in `unit`
  LengthUnit unit = kMetres;
  DWORD reachedAt = 0;  // when the wheel moved to it, on the turn clock: dates its log line
};

// Notches as a count shows them: whole until a report brings a fraction of one, two decimals
// from then on.
std::string NotchesText(double notches, bool fractions);

// The count as the readout's three lines: " COUNT:90 notches --> 3.75 turns --> 0.271 m ".
std::string FormatCountReading(const CountReading& reading);

// The log's header with --count: "time,notches,turns,length_m", the length's column named
// after the unit.
std::string CountLogHeader(const LengthUnit& unit);
// The unit of the count's log whose first line, without its line end, is `header`; nullptr
// for any other line.
const LengthUnit* CountLogUnit(std::string_view header);
// A redraw as a line of the log, line end included: when the wheel reached the count, and
// the readout's figures.
std::string FormatCountLogLine(const LocalTime& reached, const CountReading& reading);

// Decides what a count's readout shows and when it is redrawn: at once at the first wake-up,
// then whenever the count has changed, at most once every kRedrawMs, so that the latest
// count is on the screen at most kRedrawMs after the wheel stops.
class WheelCounter {
 public:
  static constexpr DWORD kRedrawMs = 100;  // at most ten redraws a second

  explicit WheelCounter(const CountSettings& settings) : settings_(settings) {}

  // The hook's travel at a wake-up at `now`, on the turn clock (TurnClockNow). The first
  // report's direction counts forward, the other back.
  void Take(const SignedTravel& travel, DWORD now);

  // The count to draw at this wake-up, if a redraw is due; it is then the one shown.
  std::optional<CountReading> Due(DWORD now);

  // At the exit chord: the latest count if it is not the one shown, however recently that
  // one was drawn.
  std::optional<CountReading> Unshown(DWORD now);

  // How long the wait may last before a redraw is due: INFINITE while the latest count is
  // the one shown.
  DWORD WaitMs(DWORD now) const;

  // The run in one line (--summary), without its line end: "90 notches, 3.75 turns, 0.271 m
  // in 4.20 s", the time from the first wake-up that brought a notch to the last that changed
  // the count; or "no notch counted".
  std::string SummaryLine() const;

 private:
  struct Count {
    std::int64_t travel = 0;  // in 1/WHEEL_DELTA notch, forward positive
    bool fractions = false;
    bool operator==(const Count&) const = default;
  };

  CountReading ReadingOf(const Count& count, DWORD reachedAt) const;
  CountReading Show(DWORD now);

  CountSettings settings_;
  Count latest_;
  DWORD latestAt_ = 0;
  std::optional<DWORD> firstMovedAt_;
  std::optional<Count> shown_;
  DWORD shownAt_ = 0;
};
