// What a readout shows of a registered turn: the wheel's own figures, or those of the object
// the wheel rolls on (--object), with the speed in the chosen unit (--unit); and the run's
// summary (--summary) in the same figures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tachometer/averaging.h"
#include "tachometer/speed_unit.h"
#include "tachometer/tachometer.h"

class Trend;

// How turns are shown: the measuring wheel, the object's diameter when it is not the wheel
// itself, and the speed's unit.
struct ReadoutSettings {
  Wheel wheel;
  std::optional<double> objectMm;
  SpeedUnit unit = kMetresPerSecond;
};

// One readout's figures. An object much larger than the wheel may take longer than 2^32 ms.
struct Reading {
  std::uint64_t turnMs = 0;
  std::int32_t rpm = 0;  // the whole rpm shown, unless objectRpm holds the object's
  double speed = 0;      // in the settings' unit
  // With --object, once a turn was timed: the object's rpm, not rounded (RoundedRpm shows it).
  std::optional<double> objectRpm;
};

// The object's rpm as its readout and log line show it: to the nearest, with one decimal
// below 100 rpm, as a handheld's low range shows 6.0 to 600.0 r/min: 4.53 reads 4.5, 99.94
// reads 99.9, and 99.96 and 100.04 read 100.
std::string RoundedRpm(double rpm);

// The rpm of a reading as it is shown: the wheel's whole rpm, or the object's rounded.
std::string RpmText(const Reading& reading);

// Turns each registered turn into what its readout shows.
class ReadingMaker {
 public:
  explicit ReadingMaker(const ReadoutSettings& settings) : settings_(settings) {}

  // The figures of the turn MeasureRevolution has just registered. With the wheel's own
  // figures in m/s they are the revolution's, bit for bit. A turn of 0 ms keeps the rpm and
  // speed of the latest turn that had a duration, as the wheel's own figures do.
  Reading Make(const Revolution& revolution);

 private:
  ReadoutSettings settings_;
  DWORD latestTimedMs_ = 0;
};

// An averaged readout's figures (--average): the mean turn time and the rpm it gives, not
// rounded, and how many turns they average (0 when the readout only started the clock).
struct AveragedReading {
  double turnMs = 0;
  double rpm = 0;
  double speed = 0;  // in the settings' unit
  std::uint32_t turns = 0;
};

// The figures of turns shown together, by the same rules as a single turn's: the object's
// turn time and rpm from the wheel's mean, the speed at the rim.
AveragedReading MakeAveragedReading(const ReadoutSettings& settings, const AveragedTurns& turns);

// The whole run in one line: how many turns, how long they took, the least, mean and
// greatest rpm and the mean speed, in the readouts' figures.
class RunSummary {
 public:
  explicit RunSummary(const ReadoutSettings& settings) : settings_(settings) {}

  // Every registered turn; the first only starts the clock, and so does a turn after the
  // clock was started again.
  void Add(const Revolution& revolution);

  // With --average: the turns of an averaged readout, whose rpm is one of the least and
  // greatest; or turns never shown (the run ended while they waited), which count only.
  void AddAveraged(const AveragedTurns& turns, const AveragedReading& reading);
  void AddUnshown(const AveragedTurns& turns);

  // The line, without its line end: "152 turns in 91.20 s: 95.2 / 100.2 / 104.5 rpm (min /
  // mean / max), 0.12 m/s mean", or "no turn timed". The least and greatest are worked from
  // the turns' times, as the mean is, so a steady wheel's mean lies between them.
  std::string Line() const;

 private:
  ReadoutSettings settings_;
  bool averaged_ = false;      // --average
  std::uint64_t totalUs_ = 0;  // with --average: the turns' time
  std::optional<double> leastAveragedRpm_, greatestAveragedRpm_;
  std::uint64_t turns_ = 0;                       // of the wheel, each timed
  std::uint64_t totalMs_ = 0;                     // the wheel's time for them
  std::optional<double> leastRpm_, greatestRpm_;  // of turns longer than 0 ms
};

// `text`, `n` characters long, between the two edges of the frame: a readout's three lines.
std::string Framed(const char* text, int n);

// A reading as the three lines of the framed readout, the speed with the unit's symbol.
std::string FormatReading(const Reading& reading, const SpeedUnit& unit);

// Shows a reading as ShowReadout shows the wheel's figures. With a trend (--trend), the
// reading is its latest point, and on a terminal or console its line goes below the frame.
bool ShowReading(const Reading& reading, const SpeedUnit& unit, DWORD stream = STD_OUTPUT_HANDLE,
                 Trend* trend = nullptr);

// An averaged reading as the readout's three lines: " DIFF:20.04ms --> 2994.0 rpm --> 3.61 m/s ".
std::string FormatAveragedReading(const AveragedReading& reading, const SpeedUnit& unit);
bool ShowAveragedReading(const AveragedReading& reading, const SpeedUnit& unit,
                         DWORD stream = STD_OUTPUT_HANDLE, Trend* trend = nullptr);

// The wheel at rest (--zero-after): no turn has ended for `restMs` milliseconds, shown as
// " DIFF:>1500ms --> 0 rpm --> 0.00 m/s " in the frame of a readout.
std::string FormatRestReading(std::uint32_t restMs, const SpeedUnit& unit);
// With a trend, the wheel at rest is a point of 0.
bool ShowRestReading(std::uint32_t restMs, const SpeedUnit& unit, DWORD stream = STD_OUTPUT_HANDLE,
                     Trend* trend = nullptr);
