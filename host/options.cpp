// A handful of options need no library: a table of them (kOptions) and one pass over the
// arguments.
#include "host/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/common/printable_text.h"
#include "tachometer/wheel_fit.h"

namespace {

// Each option in the table. Switch and Apply pick the field to set from it, so a new option needs
// a row in kOptions and a case in one of the two.
enum class Option {
  kHelp,
  kVersion,
  kSteps,
  kDiameter,
  kLog,
  kObject,
  kUnit,
  kSummary,
  kListDevices,
  kDevice,
  kGrab,
  kZeroAfter,
  kAverage,
  kCount,
  kCalibrate,
  kTrend
};

// One row of kOptions. An empty `allowed` marks an option with no value. Otherwise the text is
// spliced into the usage errors, as in "--steps is "0": it must be a whole number of notches from
// 1 to 1000", so it must read as the rule that Apply enforces.
struct OptionSpec {
  std::string_view longName;
  std::string_view shortName;  // empty when there is none
  Option option;
  std::string_view allowed;  // what its value may be; empty when it takes none
  bool answers = false;      // --help, --version: answered at once
};

// FindOption searches this table from the top. Every long and short name is distinct, so the order
// of the rows decides nothing.
constexpr OptionSpec kOptions[] = {
    {"--help", "-h", Option::kHelp, "", true},
    {"--version", "-V", Option::kVersion, "", true},
    {"--steps", "", Option::kSteps, "a whole number of notches from 1 to 1000"},
    {"--diameter", "", Option::kDiameter,
     "a number of millimetres above 0 and at most 1000, such as 23 or 23.5"},
    {"--log", "", Option::kLog, "a file name, or - for standard output"},
    {"--object", "", Option::kObject,
     "a number of millimetres from 1 to 10000, such as 100 or 622.5"},
    {"--unit", "", Option::kUnit,
     "one of m/s, m/min, km/h, ft/min and mph, or with --count one of m, ft, yd and in"},
    {"--summary", "", Option::kSummary, ""},
    {"--list-devices", "", Option::kListDevices, ""},
    {"--device", "", Option::kDevice,
     "a node or link (/dev/input/...), vendor:product such as 046d:c52b, or a part of the "
     "mouse's name"},
    {"--grab", "", Option::kGrab, ""},
    {"--zero-after", "", Option::kZeroAfter,
     "a number of seconds above 0 and at most 3600, such as 1 or 0.5"},
    {"--average", "", Option::kAverage,
     "a number of seconds above 0 and at most 60, such as 1 or 0.5"},
    {"--count", "", Option::kCount, ""},
    {"--calibrate", "", Option::kCalibrate,
     "a length in millimetres above 0 and at most 100000, such as 1000 or 500.5"},
    {"--trend", "", Option::kTrend, ""},
};

// The short form, as a wrong argument's hint gives it; the help adds the options that change
// what is shown on a second line.
constexpr std::string_view kUsage = "Usage: tachometer [--steps N] [--diameter MM] [--log FILE]";

// Only whole names match. "--ste" and a grouped "-hV" are unknown, and "-h" and "-V" are the only
// short forms.
const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& spec : kOptions)
    if (name == spec.longName || (!spec.shortName.empty() && name == spec.shortName)) return &spec;
  return nullptr;
}

// Only `err` and `exitCode` are set here. With `out` left empty, AnswerWithoutRunning writes this
// text to standard error and returns kExitUsage.
CommandLine UsageError(const std::string& what) {
  CommandLine result;
  result.exitCode = kExitUsage;
  result.err =
      "tachometer: " + what + "\n" + std::string(kUsage) + " (tachometer --help tells more)\n";
  return result;
}

// --help or --version: the text on standard output, and nothing run.
CommandLine PrintOnly(std::string text) {
  // `err` and `exitCode` are left as CommandLine gives them. AnswerWithoutRunning writes `out` to
  // standard output and returns 1 if that write fails.
  CommandLine result;
  result.out = std::move(text);
  return result;
}

// The defaults shown are the build's own. The diameter goes through FormatNumber, so a build for
// 23.5 mm prints "23.5", and one for 23 prints "23".
std::string HelpText(const BuildInfo& build) {
  return std::string(kUsage) +
         "\n"
         "                  [--object MM] [--unit U] [--summary] [--zero-after SECONDS]\n"
         "                  [--average SECONDS] [--count] [--calibrate MM] [--trend]\n"
         "                  [--device SPEC [--grab]]\n"
         "       tachometer --list-devices\n"
         "       tachometer --help | --version\n"
         "Reads how fast something spins from a mouse's scroll wheel held against it.\n"
         "Hold the left and right mouse buttons down together to end it, or press Ctrl-C:\n"
         "the shell then reports 130 on Linux, and every log line written is complete.\n"
         "\n"
         "  --steps N       notches in one turn of the wheel, 1 to 1000 (default: " +
         std::to_string(build.notchesPerTurn) +
         "),\n"
         "                  unless --device chooses a mouse whose remembered wheel\n"
         "                  got them from --steps, or whose wheel the system knows\n"
         "                  (Linux: --list-devices shows N notches a turn)\n"
         "  --diameter MM   the wheel's diameter in millimetres, above 0 and at most\n"
         "                  1000, decimals allowed (default: " +
         FormatNumber(build.diameterMm) +
         ")\n"
         "  --object MM     show the turn time and rpm of what the wheel rolls on, MM\n"
         "                  millimetres across, 1 to 10000, decimals allowed; the\n"
         "                  speed at its rim is the wheel's\n"
         "  --unit U        the speed's unit: m/s (the default), m/min, km/h, ft/min\n"
         "                  or mph; with --count the length's: m (the default), ft,\n"
         "                  yd or in\n"
         "  --summary       after Exiting... (or at Ctrl-C), one line on every timed\n"
         "                  turn: how many, their time, min / mean / max rpm and the\n"
         "                  mean speed\n"
         "  --zero-after SECONDS  after SECONDS without a turn, show the wheel at\n"
         "                  rest (DIFF:>1000ms --> 0 rpm ...); above 0 and at most\n"
         "                  3600, decimals allowed; more than --average\n"
         "  --average SECONDS  at most one readout every SECONDS, the mean of the\n"
         "                  turns since the one before (DIFF:20.04ms --> 2994.0 rpm\n"
         "                  ...), fitted to every report of the wheel in between\n"
         "                  (least squares, an intercept per notch), else from the\n"
         "                  end of one turn to the end of the last; above 0 and at\n"
         "                  most 60, decimals allowed; the log gets a line per\n"
         "                  readout, with a last column: turns\n"
         "  --count         count the notches instead, the first one's way forward and\n"
         "                  the other back, with the turns they make and the length\n"
         "                  rolled (COUNT:90 notches --> 3.75 turns --> 0.271 m),\n"
         "                  redrawn at most ten times a second; the log gets\n"
         "                  time,notches,turns,length_m, --summary the count and the\n"
         "                  time counted; not with --average, --zero-after or --trend\n"
         "  --calibrate MM  roll the wheel along MM millimetres, a ruler's length say,\n"
         "                  then hold both buttons: the notches counted give the\n"
         "                  distance it rolls a notch and the --diameter that\n"
         "                  matches; with --device it is saved for that mouse and\n"
         "                  used whenever --device chooses it; MM above 0 and at\n"
         "                  most 100000; not with --count, --unit, --diameter,\n"
         "                  --object, --average, --zero-after or --trend\n"
         "  --trend         below the readout, the rpm of the latest readouts (at most\n"
         "                  40) as a line of eight heights of bar, newest at the\n"
         "                  right, between the least and the greatest rpm shown;\n"
         "                  on a terminal or console only, never in a pipe, a file\n"
         "                  or with TERM=dumb (the log is for programs); not with\n"
         "                  --count\n"
         "  --log FILE      append a line of CSV to FILE for each turn:\n"
         "                  time,turn_ms,rpm,speed_m_s (the speed column named after\n"
         "                  --unit); with - the log goes to standard output and the\n"
         "                  readouts to standard error\n"
         "  --list-devices  list the mice it would watch: node (on Windows the device\n"
         "                  path), links, vendor:product, name, and whether each can\n"
         "                  be read; then exit\n"
         "  --device SPEC   count only this mouse's wheel: SPEC is its node or a link\n"
         "                  to it (on the X display its id, on Windows its device\n"
         "                  path), its vendor:product (046d:c52b), or a part of its\n"
         "                  name\n"
         "  --grab          with --device: that mouse's events reach no other program\n"
         "                  while it runs (Linux event devices only)\n"
         "  -h, --help      show this help and exit\n"
         "  -V, --version   show the version and the wheel it was built for, and exit\n"
         "\n"
         "Examples, from runs with the default wheel:\n"
         "  tachometer --object 100 --unit m/min      a lathe chuck 100 mm across\n"
         "    DIFF:100ms --> 600 rpm --> 188.50 m/min\n"
         "  tachometer --object 622 --unit km/h --average 1   a bicycle wheel of 622 mm\n"
         "    DIFF:459.74ms --> 130.5 rpm --> 15.30 km/h\n"
         "    (averaged: one wheel turn, 17 ms, reads 20-45 % off on a 125 Hz mouse)\n"
         "  tachometer --summary\n"
         "    9 turns in 9.00 s: 57.3 / 60.0 / 62.8 rpm (min / mean / max), 0.07 m/s mean\n"
         "\n"
         "Exit status: 0 when ended by both buttons; 1 when it could not start (no mouse\n"
         "matches --device, say), lost its mouse input (the X display went away), its\n"
         "output could not be written, the log is incomplete or --calibrate counted no\n"
         "notch or a wheel beyond --diameter's limit; 2 for a wrong argument,\n"
         "a log that cannot be opened or has another header, or a --device that names\n"
         "more than one mouse.\n";
}

std::string VersionText(const BuildInfo& build) {
  // The line break is a piece of its own: the compiler copies a literal in blocks of 16 bytes,
  // and "\nBuilt for a whe" left a fragment that reads as a misspelt word in the binary.
  return "tachometer " + std::string(build.version) + '\n' + "Built for a wheel of " +
         std::to_string(build.notchesPerTurn) + " notches per turn, " +
         FormatNumber(build.diameterMm) + " mm across.\n";
}

// This is true for empty text, and ParseMillimetres relies on that for ".5" (empty whole part) and
// "5." (empty fraction). ParseNotchesPerTurn checks for empty text itself.
bool IsDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// find_first_not_of gives npos when every digit is '0', and the min clamps that to the size, so
// "000" becomes "" instead of throwing. For example, "0070" becomes "70".
std::string_view WithoutLeadingZeros(std::string_view digits) {
  return digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
}

// A file name that begins with '-' is more likely a forgotten value than a file.
bool IsLogName(std::string_view text) { return text == "-" || (!text.empty() && text[0] != '-'); }

// The same for a device: no node, link, vendor:product or name part begins with '-'.
bool IsDeviceSpec(std::string_view text) { return !text.empty() && text[0] != '-'; }

// What a switch (an option that takes no value and is not answered at once) turns on.
bool& Switch(Option option, Options& options) {
  // This is reached only for rows with no value that are not answered at once. Of those, only
  // --summary falls through to the last line.
  if (option == Option::kGrab) return options.grab;
  if (option == Option::kListDevices) return options.listDevices;
  if (option == Option::kCount) return options.count;
  if (option == Option::kTrend) return options.trend;
  return options.summary;
}

// Takes the option's value into `options`; false when the value is not allowed.
bool Apply(Option option, std::string_view value, Options& options) {
  // ReadCommandLine calls this only for rows with an `allowed` text, so the default case is
  // reached from there by no option in the table.
  switch (option) {
    // A later valid --steps overwrites an earlier one. `stepsGiven` stays true once any --steps
    // parsed; an invalid one makes the whole command line a usage error anyway.
    case Option::kSteps: {
      const std::optional<std::int32_t> notches = ParseNotchesPerTurn(value);
      if (notches) options.notchesPerTurn = *notches;
      options.stepsGiven = options.stepsGiven || notches.has_value();
      return notches.has_value();
    }
    case Option::kDiameter: {
      const std::optional<double> diameter = ParseDiameterMm(value);
      if (diameter) options.diameterMm = *diameter;
      options.diameterGiven = options.diameterGiven || diameter.has_value();
      return diameter.has_value();
    }
    case Option::kCalibrate: {
      const std::optional<double> length = ParseCalibrationMm(value);
      if (length) options.calibrateMm = *length;
      return length.has_value();
    }
    // "-" is kept as it is; main.cpp reads it as standard output and moves the readouts to
    // standard error.
    case Option::kLog:
      if (!IsLogName(value)) return false;
      options.log = std::string(value);
      return true;
    case Option::kObject: {
      const std::optional<double> object = ParseObjectMm(value);
      if (object) options.objectMm = *object;
      return object.has_value();
    }
    // The speed field and the length field are kept apart. In "--unit km/h --unit m", `unit` stays
    // km/h and `lengthUnit` becomes m, and only "m", the last one named, is judged by
    // UnitMismatch.
    case Option::kUnit: {
      // A speed or a length: which of them goes with the other options is checked once all
      // are read (UnitMismatch).
      const SpeedUnit* speed = FindSpeedUnit(value);
      const LengthUnit* length = FindLengthUnit(value);
      if (speed) options.unit = *speed;
      if (length) options.lengthUnit = *length;
      return speed || length;
    }
    case Option::kDevice:
      if (!IsDeviceSpec(value)) return false;
      options.device = std::string(value);
      return true;
    // A refused value leaves the field as it was, and returning false ends the parse with the
    // `allowed` text.
    case Option::kZeroAfter: {
      const std::optional<std::uint32_t> restMs = ParseZeroAfterMs(value);
      if (restMs) options.zeroAfterMs = *restMs;
      return restMs.has_value();
    }
    case Option::kAverage: {
      const std::optional<std::uint32_t> windowMs = ParseAverageMs(value);
      if (windowMs) options.averageMs = *windowMs;
      return windowMs.has_value();
    }
    default:
      return false;
  }
}

}  // namespace

// The value is stripped to at most four digits before from_chars, so the int32 cannot overflow and
// the parse result need not be checked. For example, "0012" gives 12, while "0000" strips to ""
// (zero) and is refused. "1001" passes the length test and is then held to kMostNotchesPerTurn.
std::optional<std::int32_t> ParseNotchesPerTurn(std::string_view text) {
  if (text.empty() || !IsDigits(text)) return std::nullopt;
  const std::string_view digits = WithoutLeadingZeros(text);
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  std::int32_t notches = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), notches);
  if (notches > kMostNotchesPerTurn) return std::nullopt;
  return notches;
}

namespace {

// Millimetres written with digits and at most one decimal point, at most `most` (digits
// without leading zeros) and at least 1 or just above 0. Compared as digits, so that no
// rounding decides what is in range.
std::optional<double> ParseMillimetres(std::string_view text, std::string_view most, bool fromOne) {
  // The text is split at the first '.'. "23.5" gives "23" and "5"; ".5" gives "" and "5". "1.2.3"
  // fails because its fraction "2.3" is not digits, "." alone fails on its zero total length, and
  // signs or exponents fail IsDigits.
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (!IsDigits(whole) || !IsDigits(fraction) || whole.size() + fraction.size() == 0)
    return std::nullopt;
  const std::string_view units = WithoutLeadingZeros(whole);
  const bool fractionIsZero = WithoutLeadingZeros(fraction).empty();
  // An empty `units` means the value is below 1. It is refused when the range starts at 1, or when
  // the fraction is zero too. So "0.5" passes for --diameter but not for --object, and "0.00"
  // fails both.
  if (units.empty() && (fromOne || fractionIsZero)) return std::nullopt;
  // Digit strings of equal length compare as numbers do. With `most` "1000", "999.99" is shorter
  // and passes, "1001" is greater, and "1000.01" has a nonzero fraction, while "1000.0" passes.
  if (units.size() > most.size() ||
      (units.size() == most.size() && (units > most || (units == most && !fractionIsZero))))
    return std::nullopt;
  // The '0' padding on both sides keeps either half from being empty: ".5" parses as "0.50" and
  // "5." as "05.0". from_chars cannot fail on this shape.
  std::string number = "0";
  number.append(units).append(".").append(fraction).append("0");
  double millimetres = 0;
  std::from_chars(number.data(), number.data() + number.size(), millimetres);
  return millimetres;
}

}  // namespace

std::optional<double> ParseDiameterMm(std::string_view text) {
  return ParseMillimetres(text, "1000", false);
}

std::optional<double> ParseObjectMm(std::string_view text) {
  return ParseMillimetres(text, "10000", true);
}

std::optional<double> ParseCalibrationMm(std::string_view text) {
  return ParseMillimetres(text, "100000", false);
}

namespace {

// Seconds written as millimetres are, at most `most`, in milliseconds rounded to the nearest;
// none when that is 0 ms.
std::optional<std::uint32_t> ParseSecondsAsMs(std::string_view text, std::string_view most) {
  // The seconds are limited on their digits first and rounded only afterwards. "0.5" gives 500 ms,
  // while "0.0001" gives 0.1 ms, which rounds to 0 and is refused even though the range check
  // accepted it. At most 3600 s is 3600000 ms, which fits in uint32.
  const std::optional<double> seconds = ParseMillimetres(text, most, false);
  if (!seconds) return std::nullopt;
  const auto ms = static_cast<std::uint32_t>(std::llround(*seconds * 1000));
  if (ms == 0) return std::nullopt;
  return ms;
}

}  // namespace

std::optional<std::uint32_t> ParseZeroAfterMs(std::string_view text) {
  return ParseSecondsAsMs(text, "3600");
}

std::optional<std::uint32_t> ParseAverageMs(std::string_view text) {
  return ParseSecondsAsMs(text, "60");
}

// The fewest digits that read back as the same number, never with an exponent: what was
// given, as 23.45678 or 0.000001. Room for the least double above 0 written out in full.
std::string FormatNumber(double value) {
  // With no precision, fixed to_chars gives the shortest exact form, so 23.0 prints as "23". No
  // terminator is written; the string ends at `written.ptr`.
  char buffer[400];
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, written.ptr);
}

namespace {

// The unit --unit named last against --count: a length goes with it, a speed without it.
std::optional<std::string> UnitMismatch(std::optional<std::string_view> unit, bool count) {
  // Apply already refused any name in neither table, so here a non-length is a speed.
  if (!unit) return std::nullopt;
  const bool isLength = FindLengthUnit(*unit) != nullptr;
  if (count && !isLength)
    return "--unit " + std::string(*unit) +
           " is a speed: with --count it must be a length, one of m, ft, yd and in";
  if (!count && isLength)
    return "--unit " + std::string(*unit) +
           " is a length, for --count: without it the unit is a speed, one of m/s, m/min, km/h, "
           "ft/min and mph";
  return std::nullopt;
}

// A count has no turn times: none to average, and none to show at rest.
std::optional<std::string> NotWithCount(const Options& options) {
  // When several options clash with --count, only the first in this order is reported: --average,
  // then --trend, then --zero-after.
  if (!options.count) return std::nullopt;
  if (options.averageMs) return "--average does not go with --count: a count has no turn times";
  if (options.trend) return "--trend does not go with --count: a count has no rpm to follow";
  if (options.zeroAfterMs)
    return "--zero-after does not go with --count: a count stays as it is when the wheel stops";
  return std::nullopt;
}

// A calibration shows the count and the wheel it finds: nothing that shows a speed, another
// wheel or another count goes with it.
std::optional<std::string> NotWithCalibrate(const Options& options, bool unitNamed) {
  // --unit and --diameter are judged by whether they were named, not by the fields: those always
  // hold a default, which would clash with every calibration. Only the first clash in the chain is
  // named.
  if (!options.calibrateMm) return std::nullopt;
  const char* other = options.count           ? "--count"
                      : unitNamed             ? "--unit"
                      : options.diameterGiven ? "--diameter"
                      : options.objectMm      ? "--object"
                      : options.averageMs     ? "--average"
                      : options.zeroAfterMs   ? "--zero-after"
                      : options.trend         ? "--trend"
                                              : nullptr;
  if (!other) return std::nullopt;
  return std::string(other) +
         " does not go with --calibrate, which counts notches along a length to find the wheel's "
         "size";
}

}  // namespace

// The build's wheel is filled in before the loop, so --steps and --diameter override it, and a
// repeated option keeps its last value. The first error ends the parse. --help is answered when it
// is reached, so "--steps x --help" reports the error, while "--help --steps x" prints the help.
CommandLine ReadCommandLine(std::span<const char* const> arguments, const BuildInfo& build) {
  CommandLine result;
  std::optional<std::string_view> unitNamed;  // the last --unit
  result.options.notchesPerTurn = build.notchesPerTurn;
  result.options.diameterMm = build.diameterMm;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // --name=value is --name value.
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : argument.npos;
    const std::string_view name = argument.substr(0, equals);
    const OptionSpec* spec = FindOption(name);
    if (!spec) {
      // A lone "-" is called an unexpected argument rather than an unknown option.
      const bool looksLikeOption = argument.size() > 1 && argument[0] == '-';
      return UsageError((looksLikeOption ? "unknown option " : "unexpected argument ") +
                        Quoted(argument));
    }
    if (spec->allowed.empty()) {
      // Any '=' counts, so "--summary=" with nothing after it is refused as well.
      if (equals != argument.npos) return UsageError(std::string(name) + " takes no value");
      if (spec->answers)
        return PrintOnly(spec->option == Option::kHelp ? HelpText(build) : VersionText(build));
      Switch(spec->option, result.options) = true;
      continue;
    }
    std::optional<std::string_view> value;
    if (equals != argument.npos) {
      // "--log=" yields an empty value, which Apply then refuses, rather than a missing one.
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is consumed even when it starts with '-'. "--log --summary" therefore
      // reaches IsLogName, which refuses it with "it must be a file name...".
      value = arguments[++i];
    }
    if (!value)
      return UsageError(std::string(name) + " needs a value: " + std::string(spec->allowed));
    if (!Apply(spec->option, *value, result.options))
      return UsageError(std::string(name) + " is " + Quoted(*value) + ": it must be " +
                        std::string(spec->allowed));
    // This view points into the arguments themselves, which outlive the parse.
    if (spec->option == Option::kUnit) unitNamed = *value;
  }
  // Only the one chosen mouse can be kept from other programs: never every mouse at once.
  if (result.options.grab && !result.options.device)
    return UsageError("--grab needs --device: only the chosen mouse's events can be kept");
  // Combinations are checked in this order, and only the first failure is shown. "--count
  // --calibrate 500 --unit km/h" reports --count against --calibrate, not the speed unit.
  const Options& chosen = result.options;
  if (const std::optional<std::string> why = NotWithCalibrate(chosen, unitNamed.has_value()))
    return UsageError(*why);
  // This runs after NotWithCalibrate, so --count with --calibrate is already reported there.
  if (const std::optional<std::string> why = NotWithCount(chosen)) return UsageError(*why);
  // This is judged against the last --unit only; earlier ones may have been of either kind.
  if (const std::optional<std::string> why = UnitMismatch(unitNamed, chosen.count))
    return UsageError(*why);
  // The wheel is shown at rest only after the turns waiting for their average were shown.
  if (chosen.zeroAfterMs && chosen.averageMs && *chosen.zeroAfterMs <= *chosen.averageMs)
    return UsageError(
        "--zero-after must be more than --average: " + FormatNumber(*chosen.zeroAfterMs / 1000.0) +
        " s is not more than " + FormatNumber(*chosen.averageMs / 1000.0) + " s");
  // This is reached only when every argument and every combination passed. The --zero-after check
  // just above refuses equal values too, so "--average 1 --zero-after 1" (1000 ms each) is a usage
  // error.
  result.run = true;
  return result;
}
