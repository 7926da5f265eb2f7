// Calibrating (--calibrate MM): the wheel rolled along a known length while its notches are
// counted, as --count counts them, gives the distance it rolls per notch, which is what every
// speed and length follows from. The figures and the line that says them; nothing here reads
// a clock or a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The largest diameter --diameter takes, in millimetres: ParseDiameterMm's (host/options.cpp),
// which compares the digits as written.
constexpr double kLargestDiameterMm = 1000;

// The diameter of a wheel whose rim rolls `mmPerNotch` a notch at `notchesPerTurn` a turn.
double DiameterMmOf(double mmPerNotch, std::int32_t notchesPerTurn);

struct Calibration {
  double rolledMm = 0;
  double notches = 0;      // the net count, taken whichever way it went: never below zero
  bool fractions = false;  // the notches with two decimals, else whole
  std::int32_t notchesPerTurn = 0;

  double MmPerNotch() const { return rolledMm / notches; }
  double DiameterMm() const { return DiameterMmOf(MmPerNotch(), notchesPerTurn); }
};

// The calibration of `rolledMm` along which the wheel's net travel came to `travel`, in
// 1/WHEEL_DELTA notch; none when that is zero. A first notch the wrong way makes the whole
// count negative: the length rolled is its size.
std::optional<Calibration> Calibrate(double rolledMm, std::int64_t travel, bool fractions,
                                     std::int32_t notchesPerTurn);

// The calibration in a line, without its line end: "1000 mm in 331 notches: 3.021 mm a notch;
// with 24 notches a turn the wheel rolls as 23.08 mm across: --diameter 23.08", the
// diameter said to be beyond --diameter's limit when it is.
std::string CalibrationLine(const Calibration& calibration);

// The line when no notch was counted, or as many back as forward.
std::string NoCalibrationLine(double rolledMm);

// Whether the diameter found is one --diameter takes.
bool WithinDiameterLimit(const Calibration& calibration);
