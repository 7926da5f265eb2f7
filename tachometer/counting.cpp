// Where the wheel's signed travel becomes a count, its readout, its log line and its summary,
// and where the rate of redraws is kept.
#include "tachometer/counting.h"

#include <cstdio>

#include "tachometer/reading.h"

std::string NotchesText(double notches, bool fractions) {
  char text[32];
  // "%.0f" rounds to the nearest whole notch, so a count with no fraction prints without decimals.
  std::snprintf(text, sizeof text, fractions ? "%.2f" : "%.0f", notches);
  return text;
}

std::string FormatCountReading(const CountReading& reading) {
  char buffer[128];
  const int n = std::snprintf(
      buffer, sizeof buffer, " COUNT:%s notches --> %.2f turns --> %.3f %.*s ",
      NotchesText(reading.notches, reading.fractions).c_str(), reading.turns, reading.length,
      static_cast<int>(reading.unit.symbol.size()), reading.unit.symbol.data());
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return {};  // cannot happen for any count
  return Framed(buffer, n);
}

std::string CountLogHeader(const LengthUnit& unit) {
  return "time,notches,turns," + std::string(unit.column) + "\n";
}

const LengthUnit* CountLogUnit(std::string_view header) {
  for (const LengthUnit& unit : kLengthUnits) {
    // Each unit's header is compared without its trailing "\n", so the first line of a log read
    // without its line end, such as "time,notches,turns,length_ft", finds feet.
    const std::string written = CountLogHeader(unit);
    if (header == std::string_view(written).substr(0, written.size() - 1)) return &unit;
  }
  return nullptr;
}

std::string FormatCountLogLine(const LocalTime& reached, const CountReading& reading) {
  char figures[96];
  std::snprintf(figures, sizeof figures, ",%s,%.2f,%.3f\n",
                NotchesText(reading.notches, reading.fractions).c_str(), reading.turns,
                reading.length);
  return FormatLocalTime(reached) + figures;
}

void WheelCounter::Take(const SignedTravel& travel, DWORD now) {
  // The sign of the first report's delta decides which way is forward: a first delta below zero
  // with a total of -3 notches gives a count of +3.
  const Count count{travel.firstDelta < 0 ? -travel.total : travel.total, travel.fractions};
  // An unchanged count keeps latestAt_, so the readout's date and the summary's end stay at the
  // moment the count last changed. A travel of zero never gets past here, so firstMovedAt_ is only
  // set once the count leaves zero.
  if (count == latest_) return;
  latest_ = count;
  latestAt_ = now;
  if (!firstMovedAt_) firstMovedAt_ = now;
}

std::optional<CountReading> WheelCounter::Due(DWORD now) {
  // A redraw is due when nothing has been shown yet, or when the count has changed and at least
  // kRedrawMs have passed since the last one; unsigned subtraction keeps that gap right across a
  // wrap of the clock.
  if (shown_ && (*shown_ == latest_ || now - shownAt_ < kRedrawMs)) return std::nullopt;
  return Show(now);
}

std::optional<CountReading> WheelCounter::Unshown(DWORD now) {
  if (shown_ && *shown_ == latest_) return std::nullopt;
  return Show(now);
}

DWORD WheelCounter::WaitMs(DWORD now) const {
  if (!shown_) return 0;  // the first readout is due at once
  if (*shown_ == latest_) return INFINITE;
  const DWORD since = now - shownAt_;
  // With the last redraw 30 ms ago, the wait is 100 − 30 = 70 ms; at 100 ms or more it is 0.
  return since >= kRedrawMs ? 0 : kRedrawMs - since;
}

std::string WheelCounter::SummaryLine() const {
  if (!firstMovedAt_) return "no notch counted";
  const CountReading reading = ReadingOf(latest_, latestAt_);
  char line[160];
  std::snprintf(line, sizeof line, "%s notches, %.2f turns, %.3f %.*s in %.2f s",
                NotchesText(reading.notches, reading.fractions).c_str(), reading.turns,
                reading.length, static_cast<int>(reading.unit.symbol.size()),
                reading.unit.symbol.data(),
                static_cast<double>(latestAt_ - *firstMovedAt_) / 1000.0);
  return line;
}

CountReading WheelCounter::ReadingOf(const Count& count, DWORD reachedAt) const {
  CountReading reading;
  // The wheel turns are notches / notchesPerTurn. The turns shown are scaled by wheelMm /
  // objectMm, which is 1 without --object. The length is the wheel turns × π × wheelMm, converted
  // from millimetres to metres and then into the unit: 90 notches at 24 a turn is 3.75 turns, and
  // on a 23 mm wheel that is about 0.271 m.
  reading.notches = static_cast<double>(count.travel) / WHEEL_DELTA;
  reading.fractions = count.fractions;
  const double wheelTurns = reading.notches / settings_.notchesPerTurn;
  reading.turns = wheelTurns * settings_.wheelMm / settings_.objectMm.value_or(settings_.wheelMm);
  reading.length = wheelTurns * M_PI * settings_.wheelMm / 1000.0 * settings_.unit.perMetre;
  reading.unit = settings_.unit;
  reading.reachedAt = reachedAt;
  return reading;
}

CountReading WheelCounter::Show(DWORD now) {
  // What is recorded here as shown is what Due, Unshown and WaitMs compare the latest count
  // against.
  shown_ = latest_;
  shownAt_ = now;
  // Before the first notch the count is the start's, as it is shown.
  return ReadingOf(latest_, firstMovedAt_ ? latestAt_ : now);
}
