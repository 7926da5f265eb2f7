/*
 * Turns a known rolled length and the wheel's net travel along it into a distance per notch and a
 * diameter, and says them as a line. Calibrate gives no Calibration on zero travel, so MmPerNotch
 * never divides by zero; CalibrationLine then formats the figures, LengthText and NotchesText
 * giving the length and count, and it offers the --diameter option only when WithinDiameterLimit
 * holds. NoCalibrationLine is the line for the zero case.
 */
#include "tachometer/calibration.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "tachometer/counting.h"
#include "tachometer/tachometer.h"

namespace {

// The length as it was given: 1000, 1000.5.
std::string LengthText(double millimetres) {
  char text[64];
  // Fixed notation with no precision writes the shortest digits that read back as the same value,
  // so 1000.0 gives "1000" and 1000.5 gives "1000.5", with no trailing zeros.
  const std::to_chars_result written =
      std::to_chars(text, text + sizeof text, millimetres, std::chars_format::fixed);
  return std::string(text, written.ptr);
}

}  // namespace

double DiameterMmOf(double mmPerNotch, std::int32_t notchesPerTurn) {
  // The rim rolls mmPerNotch × notchesPerTurn in one turn, which is the circumference; dividing by
  // π gives the diameter: 3.021 × 24 / π ≈ 23.08.
  return mmPerNotch * notchesPerTurn / M_PI;
}

std::optional<Calibration> Calibrate(double rolledMm, std::int64_t travel, bool fractions,
                                     std::int32_t notchesPerTurn) {
  if (travel == 0) return std::nullopt;
  // The absolute value makes a count that ran backward calibrate the same as a forward one;
  // dividing by WHEEL_DELTA turns the travel into notches.
  return Calibration{rolledMm, static_cast<double>(std::llabs(travel)) / WHEEL_DELTA, fractions,
                     notchesPerTurn};
}

bool WithinDiameterLimit(const Calibration& calibration) {
  // As the line shows it: 1000.00 is within, 1000.01 beyond.
  return calibration.DiameterMm() < kLargestDiameterMm + 0.005;
}

std::string CalibrationLine(const Calibration& calibration) {
  char figures[200];
  std::snprintf(figures, sizeof figures,
                " notches: %.3f mm a notch; with %d notches a turn the wheel rolls as %.2f mm "
                "across",
                calibration.MmPerNotch(), static_cast<int>(calibration.notchesPerTurn),
                calibration.DiameterMm());
  std::string line = LengthText(calibration.rolledMm) + " mm in " +
                     NotchesText(calibration.notches, calibration.fractions) + figures;
  // Past the limit the line names the limit in place of an option that --diameter would refuse.
  if (!WithinDiameterLimit(calibration)) return line + ", beyond --diameter's limit of 1000 mm";
  char option[40];
  std::snprintf(option, sizeof option, ": --diameter %.2f", calibration.DiameterMm());
  return line + option;
}

std::string NoCalibrationLine(double rolledMm) {
  return "no notch counted along " + LengthText(rolledMm) +
         " mm (or as many back as forward): nothing to calibrate";
}
