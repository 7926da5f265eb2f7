// Where a registered turn becomes the figures its readout shows, and the run its summary.
#include "tachometer/reading.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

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

// 60000 × wheel / (the wheel's turn time × object), truncated as the wheel's rpm is. The
// margin, far below anything a turn time can tell apart, keeps a whole rpm whose quotient
// rounds to just below it from losing one.
std::int32_t ObjectRpm(DWORD wheelMs, double wheelMm, double objectMm) {
  const double rpm = 60000.0 * wheelMm / (static_cast<double>(wheelMs) * objectMm);
  return static_cast<std::int32_t>(
      std::min(rpm * (1 + 1e-12), double{std::numeric_limits<std::int32_t>::max()}));
}

// Metres per second of rim at `turnsPerSecond` of the wheel, in the unit.
double SpeedIn(const ReadoutSettings& settings, double turnsPerSecond) {
  return settings.wheel.RimSpeed(turnsPerSecond) * settings.unit.perMetrePerSecond;
}

std::optional<std::string> RpmText(std::optional<std::int32_t> rpm) {
  if (!rpm) return std::nullopt;
  return std::to_string(*rpm);
}

std::optional<std::string> RpmText(std::optional<double> rpm) {
  if (!rpm) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", *rpm);
  return text;
}

}  // namespace

Reading ReadingMaker::Make(const Revolution& revolution) {
  // A turn that (re)starts the clock keeps nothing of the turns before it.
  if (!revolution.timed) latestTimedMs_ = 0;
  if (revolution.diffTime != 0) latestTimedMs_ = revolution.diffTime;
  Reading reading{revolution.diffTime, revolution.rpm, revolution.speed};
  // The rps kept from the latest timed turn, so a 0 ms turn keeps its speed too.
  if (!InMetresPerSecond(settings_)) reading.speed = SpeedIn(settings_, revolution.rps);
  if (ShowsTheWheel(settings_)) return reading;
  const double objectMm = *settings_.objectMm;
  reading.turnMs = static_cast<std::uint64_t>(std::llround(
      static_cast<double>(revolution.diffTime) * objectMm / settings_.wheel.diameterMm));
  reading.rpm =
      latestTimedMs_ == 0 ? 0 : ObjectRpm(latestTimedMs_, settings_.wheel.diameterMm, objectMm);
  return reading;
}

AveragedReading MakeAveragedReading(const ReadoutSettings& settings, const AveragedTurns& turns) {
  AveragedReading reading;
  reading.turns = turns.turns;
  const double wheelMs = turns.MeanMs();
  if (wheelMs <= 0) return reading;
  const double objectTurns = ObjectTurnsPerWheelTurn(settings);
  reading.turnMs = wheelMs / objectTurns;
  reading.rpm = 60000.0 / wheelMs * objectTurns;
  reading.speed = SpeedIn(settings, 1000.0 / wheelMs);
  return reading;
}

void RunSummary::Add(const Revolution& revolution, const Reading& reading) {
  if (!revolution.timed) return;  // it only started the clock, or started it again
  turns_ += revolution.turns;
  totalMs_ += revolution.spanTime;
  if (revolution.diffTime == 0) return;  // no rate of its own to be the least or greatest
  leastRpm_ = std::min(leastRpm_.value_or(reading.rpm), reading.rpm);
  greatestRpm_ = std::max(greatestRpm_.value_or(reading.rpm), reading.rpm);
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
  // Single turns' rpm are whole; with --average they have a decimal.
  const std::optional<std::string> least =
      averaged_ ? RpmText(leastAveragedRpm_) : RpmText(leastRpm_);
  const std::optional<std::string> greatest =
      averaged_ ? RpmText(greatestAveragedRpm_) : RpmText(greatestRpm_);
  const double seconds =
      averaged_ ? static_cast<double>(totalUs_) / 1e6 : static_cast<double>(totalMs_) / 1000.0;
  if (seconds == 0 || !least || !greatest)
    return std::string(turns) + " in 0.00 s, each too short to time";
  const double meanTurnsPerSecond = static_cast<double>(turns_) / seconds;
  char line[192];
  std::snprintf(line, sizeof line,
                "%s in %.2f s: %s / %.1f / %s rpm (min / mean / max), %.2f %.*s mean", turns,
                seconds, least->c_str(),
                60.0 * meanTurnsPerSecond * ObjectTurnsPerWheelTurn(settings_), greatest->c_str(),
                SpeedIn(settings_, meanTurnsPerSecond),
                static_cast<int>(settings_.unit.symbol.size()), settings_.unit.symbol.data());
  return line;
}
