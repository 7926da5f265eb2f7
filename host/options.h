// The command line: the wheel's geometry, what the readouts show, a log, or a question
// answered at once (--help, --version). Read before the program touches anything, by a pure
// function, so a table of arguments tests it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tachometer/length_unit.h"
#include "tachometer/speed_unit.h"

// What the program was built as: its version and its default wheel.
struct BuildInfo {
  std::string_view version;
  std::int32_t notchesPerTurn;
  double diameterMm;
};

// How to run: the wheel (the build's unless an option names another), what the readouts
// show, and where to log.
struct Options {
  std::int32_t notchesPerTurn = 0;
  double diameterMm = 0;
  std::optional<std::string> log;     // --log FILE; "-" is standard output
  std::optional<double> objectMm;     // --object MM: the figures of what the wheel rolls on
  SpeedUnit unit = kMetresPerSecond;  // --unit U
  bool summary = false;               // --summary: a line on the whole run after it ends
  bool listDevices = false;           // --list-devices: list the mice and end
  std::optional<std::string> device;  // --device SPEC: only this mouse's wheel counts
  bool grab = false;                  // --grab: the chosen mouse's events reach no one else
  // --zero-after SECONDS, in whole milliseconds: show the wheel at rest after so long
  // without a turn ending.
  std::optional<std::uint32_t> zeroAfterMs;
  // --average SECONDS, in whole milliseconds: at most one readout so often, the mean of the
  // turns since the one before.
  std::optional<std::uint32_t> averageMs;
  // --count: the notches counted, the turns they make and the length rolled, in place of the
  // turns' readouts; --unit then names the length's unit.
  bool count = false;
  LengthUnit lengthUnit = kMetres;
  // --trend: a line of the latest readouts' rpm below the readout, on a terminal or console.
  bool trend = false;
  // --calibrate MM: count the notches along MM millimetres rolled, and say the wheel they
  // make; with --device it is remembered for that mouse.
  std::optional<double> calibrateMm;
  // Whether --steps and --diameter were given, or are the build's: a wheel remembered for the
  // chosen mouse gives what they leave.
  bool stepsGiven = false;
  bool diameterGiven = false;
};

// The outcome of reading the arguments: run with `options`, or end at once with `exitCode`
// after writing `out` on standard output and `err` on standard error.
struct CommandLine {
  bool run = false;
  int exitCode = 0;
  std::string out;
  std::string err;
  Options options;
};

// Exit codes beyond 0 (success) and 1 (could not start, or a write failed).
constexpr int kExitUsage = 2;  // a wrong argument, a log that cannot be opened, or a --device
                               // that names several mice

// Reads the arguments that follow the program's name, left to right. --help and --version
// are answered as soon as they are read; a wrong argument before them is reported instead.
CommandLine ReadCommandLine(std::span<const char* const> arguments, const BuildInfo& build);

// The accepted values, one rule shared with the build options (cmake/WheelGeometry.cmake):
// a whole number of notches from 1 to 1000 (leading zeros allowed), and a diameter in
// millimetres written with digits and at most one decimal point, above 0 and at most 1000.
std::optional<std::int32_t> ParseNotchesPerTurn(std::string_view text);
std::optional<double> ParseDiameterMm(std::string_view text);
// The object's diameter (--object): the same writing, from 1 to 10000 millimetres.
std::optional<double> ParseObjectMm(std::string_view text);
// The length rolled to calibrate (--calibrate): the same writing, above 0 and at most 100000.
std::optional<double> ParseCalibrationMm(std::string_view text);

// Seconds without a turn before the wheel is shown at rest (--zero-after): digits with at
// most one decimal point, above 0 and at most 3600, in milliseconds rounded to the nearest;
// none when that is 0 ms.
std::optional<std::uint32_t> ParseZeroAfterMs(std::string_view text);
// The window of averaged readouts (--average): the same writing, above 0 and at most 60.
std::optional<std::uint32_t> ParseAverageMs(std::string_view text);

// A number as people write it: 23, 23.5, 0.25.
std::string FormatNumber(double value);
