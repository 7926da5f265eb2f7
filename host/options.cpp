// A few options need no library: a table of them and one pass over the arguments.
#include "host/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

enum class Option { kHelp, kVersion, kSteps, kDiameter, kLog, kListDevices, kDevice, kGrab };

struct OptionSpec {
  std::string_view longName;
  std::string_view shortName;  // empty when there is none
  Option option;
  std::string_view allowed;  // what its value may be; empty when it takes none
};

constexpr OptionSpec kOptions[] = {
    {"--help", "-h", Option::kHelp, ""},
    {"--version", "-V", Option::kVersion, ""},
    {"--steps", "", Option::kSteps, "a whole number of notches from 1 to 1000"},
    {"--diameter", "", Option::kDiameter,
     "a number of millimetres above 0 and at most 1000, such as 23 or 23.5"},
    {"--log", "", Option::kLog, "a file name, or - for standard output"},
    {"--list-devices", "", Option::kListDevices, ""},
    {"--device", "", Option::kDevice,
     "a node or link (/dev/input/...), vendor:product such as 046d:c52b, or a part of the "
     "mouse's name"},
    {"--grab", "", Option::kGrab, ""},
};

constexpr std::string_view kUsage = "Usage: tachometer [--steps N] [--diameter MM] [--log FILE]";

const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& spec : kOptions)
    if (name == spec.longName || (!spec.shortName.empty() && name == spec.shortName)) return &spec;
  return nullptr;
}

// Appended rather than prepended: GCC 12 at -O3 warns of an impossible overlap when a
// std::string is inserted after a literal (GCC bug 105329).
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(text).append("\"");
  return quoted;
}

CommandLine UsageError(const std::string& what) {
  CommandLine result;
  result.exitCode = kExitUsage;
  result.err =
      "tachometer: " + what + "\n" + std::string(kUsage) + " (tachometer --help tells more)\n";
  return result;
}

CommandLine Answer(std::string text) {
  CommandLine result;
  result.out = std::move(text);
  return result;
}

std::string HelpText(const BuildInfo& build) {
  return std::string(kUsage) +
         "\n"
         "Reads how fast something spins from a mouse's scroll wheel held against it.\n"
         "Hold the left and right mouse buttons down together to end it.\n"
         "\n"
         "  --steps N       notches in one turn of the wheel, 1 to 1000 (default: " +
         std::to_string(build.steps) +
         ")\n"
         "  --diameter MM   the wheel's diameter in millimetres, above 0 and at most\n"
         "                  1000, decimals allowed (default: " +
         FormatNumber(build.diameterMm) +
         ")\n"
         "  --log FILE      append a line of CSV to FILE for each readout:\n"
         "                  time,turn_ms,rpm,speed_m_s; with - the log goes to standard\n"
         "                  output and the readouts to standard error\n"
         "  --list-devices  list the mice it would watch: node, links, vendor:product,\n"
         "                  name, and whether each can be read; then exit\n"
         "  --device SPEC   count only this mouse's wheel: SPEC is its node or a link\n"
         "                  to it, its vendor:product (046d:c52b), or a part of its name\n"
         "  --grab          with --device: that mouse's events reach no other program\n"
         "                  while it runs (event devices only)\n"
         "  -h, --help      show this help and exit\n"
         "  -V, --version   show the version and the wheel it was built for, and exit\n"
         "\n"
         "Exit status: 0 when ended by both buttons; 1 when it could not start (no mouse\n"
         "matches --device, say), its output could not be written or the log is\n"
         "incomplete; 2 for a wrong argument, a log that cannot be opened, or a --device\n"
         "that names more than one mouse.\n";
}

std::string VersionText(const BuildInfo& build) {
  return "tachometer " + std::string(build.version) + "\nBuilt for a wheel of " +
         std::to_string(build.steps) + " notches per turn, " + FormatNumber(build.diameterMm) +
         " mm across.\n";
}

bool IsDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  return digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
}

// A file name that begins with '-' is more likely a forgotten value than a file.
bool IsLogName(std::string_view text) { return text == "-" || (!text.empty() && text[0] != '-'); }

// The same for a device: no node, link, vendor:product or name part begins with '-'.
bool IsDeviceSpec(std::string_view text) { return !text.empty() && text[0] != '-'; }

// An option that takes no value and is not answered at once.
bool IsFlag(Option option) { return option == Option::kListDevices || option == Option::kGrab; }

// Takes the option's value into `options`; false when the value is not allowed.
bool Apply(Option option, std::string_view value, Options& options) {
  switch (option) {
    case Option::kSteps: {
      const std::optional<std::int32_t> steps = ParseSteps(value);
      if (steps) options.steps = *steps;
      return steps.has_value();
    }
    case Option::kDiameter: {
      const std::optional<double> diameter = ParseDiameterMm(value);
      if (diameter) options.diameterMm = *diameter;
      return diameter.has_value();
    }
    case Option::kLog:
      if (!IsLogName(value)) return false;
      options.log = std::string(value);
      return true;
    case Option::kDevice:
      if (!IsDeviceSpec(value)) return false;
      options.device = std::string(value);
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::int32_t> ParseSteps(std::string_view text) {
  if (text.empty() || !IsDigits(text)) return std::nullopt;
  const std::string_view digits = WithoutLeadingZeros(text);
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  std::int32_t steps = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), steps);
  if (steps > 1000) return std::nullopt;
  return steps;
}

std::optional<double> ParseDiameterMm(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (!IsDigits(whole) || !IsDigits(fraction) || whole.size() + fraction.size() == 0)
    return std::nullopt;
  // Compared as digits, so that no rounding decides what is above 1000 or above 0.
  const std::string_view units = WithoutLeadingZeros(whole);
  const bool fractionIsZero = WithoutLeadingZeros(fraction).empty();
  if (units.empty() && fractionIsZero) return std::nullopt;
  if (units.size() > 4 || (units.size() == 4 && (units != "1000" || !fractionIsZero)))
    return std::nullopt;
  std::string number = "0";
  number.append(units).append(".").append(fraction).append("0");
  double millimetres = 0;
  std::from_chars(number.data(), number.data() + number.size(), millimetres);
  return millimetres;
}

std::string FormatNumber(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

CommandLine ReadCommandLine(std::span<const char* const> arguments, const BuildInfo& build) {
  CommandLine result;
  result.options.steps = build.steps;
  result.options.diameterMm = build.diameterMm;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // --name=value is --name value.
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : argument.npos;
    const std::string_view name = argument.substr(0, equals);
    const OptionSpec* spec = FindOption(name);
    if (!spec) {
      const bool looksLikeOption = argument.size() > 1 && argument[0] == '-';
      return UsageError((looksLikeOption ? "unknown option " : "unexpected argument ") +
                        Quoted(argument));
    }
    if (spec->allowed.empty()) {
      if (equals != argument.npos) return UsageError(std::string(name) + " takes no value");
      if (IsFlag(spec->option)) {
        (spec->option == Option::kGrab ? result.options.grab : result.options.listDevices) = true;
        continue;
      }
      return Answer(spec->option == Option::kHelp ? HelpText(build) : VersionText(build));
    }
    std::optional<std::string_view> value;
    if (equals != argument.npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    }
    if (!value)
      return UsageError(std::string(name) + " needs a value: " + std::string(spec->allowed));
    if (!Apply(spec->option, *value, result.options))
      return UsageError(std::string(name) + " is " + Quoted(*value) + ": it must be " +
                        std::string(spec->allowed));
  }
  // Only the one chosen mouse can be kept from other programs: never every mouse at once.
  if (result.options.grab && !result.options.device)
    return UsageError("--grab needs --device: only the chosen mouse's events can be kept");
  result.run = true;
  return result;
}
