// Where a registered turn becomes the figures its readout shows, and the run its summary.
#include "tachometer/reading.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace {

bool ShowsTheWheel(const ReadoutSettings& settings) {
  // The object the wheel's own size shows the wheel's figures exactly, not through a ratio
  // of two rounded numbers.
  return !settings.objectMm || *settings.objectMm == settings.wheel.diameterMm;
}

bool InMetresPerSecond(const ReadoutSettings& settings) {
  return settings.unit.symbol == kMetresPerSecond.symbol;
}

// The object's turns in one of the wheel's.
double ObjectTurnsPerWheelTurn(const ReadoutSettings& settings) {
  return ShowsTheWheel(settings) ? 1.0 : settings.wheel.diameterMm / *settings.objectMm;
}

// The rpm of what the readouts show, the object or the wheel, at a wheel turn of `wheelMs`.
double RpmAt(const ReadoutSettings& settings, double wheelMs) {
  return 60000.0 / wheelMs * ObjectTurnsPerWheelTurn(settings);
}

// Metres per second of rim at `turnsPerSecond` of the wheel, in the unit.
double SpeedIn(const ReadoutSettings& settings, double turnsPerSecond) {
  return settings.wheel.RimSpeed(turnsPerSecond) * settings.unit.perMetrePerSecond;
}

}  // namespace

Reading ReadingMaker::Make(const Revolution& revolution) {
  // A turn that (re)starts the clock keeps nothing of the turns before it.
  if (!revolution.timed) latestTimedMs_ = 0;
  if (revolution.diffTime != 0) latestTimedMs_ = revolution.diffTime;
  Reading reading{revolution.diffTime, revolution.rpm, revolution.speed, std::nullopt};
  // The rps kept from the latest timed turn, so a 0 ms turn keeps its speed too.
  if (!InMetresPerSecond(settings_)) reading.speed = SpeedIn(settings_, revolution.rps);
  if (ShowsTheWheel(settings_)) return reading;
  const double objectMm = *settings_.objectMm;
  reading.turnMs = static_cast<std::uint64_t>(std::llround(
      static_cast<double>(revolution.diffTime) * objectMm / settings_.wheel.diameterMm));
  reading.rpm = 0;  // until a turn is timed, as the wheel's
  if (latestTimedMs_ != 0) reading.objectRpm = RpmAt(settings_, latestTimedMs_);
  return reading;
}

std::string RoundedRpm(double rpm) {
  char text[32];
  if (const double tenths = std::round(rpm * 10); tenths < 1000) {
    std::snprintf(text, sizeof text, "%.1f", tenths / 10);
  } else {
    std::snprintf(text, sizeof text, "%.0f", std::round(rpm));
  }
  return text;
}

std::string RpmText(const Reading& reading) {
  return reading.objectRpm ? RoundedRpm(*reading.objectRpm) : std::to_string(reading.rpm);
}

AveragedReading MakeAveragedReading(const ReadoutSettings& settings, const AveragedTurns& turns) {
  AveragedReading reading;
  reading.turns = turns.turns;
  const double wheelMs = turns.MeanMs();
  if (wheelMs <= 0) return reading;
  const double objectTurns = ObjectTurnsPerWheelTurn(settings);
  reading.turnMs = wheelMs / objectTurns;
  reading.rpm = RpmAt(settings, wheelMs);
  reading.speed = SpeedIn(settings, 1000.0 / wheelMs);
  return reading;
}

void RunSummary::Add(const Revolution& revolution) {
  if (!revolution.timed) return;  // it only started the clock, or started it again
  turns_ += revolution.turns;
  totalMs_ += revolution.spanTime;
  if (revolution.diffTime == 0) return;  // no rate of its own to be the least or greatest
  // From the time, as the mean is: whole rpm, truncated, would put a steady wheel's least and
  // greatest below its mean.
  const double rpm = RpmAt(settings_, static_cast<double>(revolution.spanTime) / revolution.turns);
  leastRpm_ = std::min(leastRpm_.value_or(rpm), rpm);
  greatestRpm_ = std::max(greatestRpm_.value_or(rpm), rpm);
}

void RunSummary::AddUnshown(const AveragedTurns& turns) {
  averaged_ = true;
  turns_ += turns.turns;
  totalUs_ += turns.spanUs;
}

void RunSummary::AddAveraged(const AveragedTurns& turns, const AveragedReading& reading) {
  AddUnshown(turns);
  if (turns.turns == 0 || turns.spanUs == 0) return;
  leastAveragedRpm_ = std::min(leastAveragedRpm_.value_or(reading.rpm), reading.rpm);
  greatestAveragedRpm_ = std::max(greatestAveragedRpm_.value_or(reading.rpm), reading.rpm);
}

std::string RunSummary::Line() const {
  if (turns_ == 0) return "no turn timed";
  char turns[48];
  if (ShowsTheWheel(settings_)) {
    std::snprintf(turns, sizeof turns, "%" PRIu64 " turn%s", turns_, turns_ == 1 ? "" : "s");
  } else {
    std::snprintf(turns, sizeof turns, "%.2f turns",
                  static_cast<double>(turns_) * ObjectTurnsPerWheelTurn(settings_));
  }
  const std::optional<double> least = averaged_ ? leastAveragedRpm_ : leastRpm_;
  const std::optional<double> greatest = averaged_ ? greatestAveragedRpm_ : greatestRpm_;
  const double seconds =
      averaged_ ? static_cast<double>(totalUs_) / 1e6 : static_cast<double>(totalMs_) / 1000.0;
  if (seconds == 0 || !least || !greatest)
    return std::string(turns) + " in 0.00 s, each too short to time";
  const double meanTurnsPerSecond = static_cast<double>(turns_) / seconds;
  char line[192];
  std::snprintf(line, sizeof line,
                "%s in %.2f s: %.1f / %.1f / %.1f rpm (min / mean / max), %.2f %.*s mean", turns,
                seconds, *least, 60.0 * meanTurnsPerSecond * ObjectTurnsPerWheelTurn(settings_),
                *greatest, SpeedIn(settings_, meanTurnsPerSecond),
                static_cast<int>(settings_.unit.symbol.size()), settings_.unit.symbol.data());
  return line;
}
