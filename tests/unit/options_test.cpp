// The command line (host/options.cpp): each set of arguments, what it runs with or the exit
// code and message it ends with.
#include "host/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Version, notches per turn and diameter in mm of the build under test. The default wheel of 24
// and 23 that the running cases expect, and the text in kVersion, both come from here.
const BuildInfo kBuild{"1.0.0", 24, 23.0};

// The one-line usage that every usage error ends with, after its own line; UsageError appends it.
const std::string kHint =
    "Usage: tachometer [--steps N] [--diameter MM] [--log FILE] (tachometer --help tells more)\n";
// The rule texts are compared character for character. WrongValue puts one after "it must be", and
// MissingValue puts one after "needs a value:".
const std::string kStepsRule = "a whole number of notches from 1 to 1000";
const std::string kDiameterRule =
    "a number of millimetres above 0 and at most 1000, such as 23 or 23.5";
const std::string kLogRule = "a file name, or - for standard output";
const std::string kDeviceRule =
    "a node or link (/dev/input/...), vendor:product such as 046d:c52b, or a part of the "
    "mouse's name";

// Hands ReadCommandLine the words as C strings with no program name in front, so the first word is
// read as the first option. The pointers point into words, which lives for the whole call.
CommandLine Read(const std::vector<std::string>& words, const BuildInfo& build = kBuild) {
  std::vector<const char*> arguments;
  for (const std::string& word : words) arguments.push_back(word.c_str());
  return ReadCommandLine(arguments, build);
}

// Quotes every word for failure messages, so an empty or spaced argument stays visible:
// {"--steps", ""} prints as "--steps" "".
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "\"" : " \"") + word + "\"";
  return text;
}

// Arguments that run the program, and the wheel and log it runs with.
struct Runs {
  std::vector<std::string> arguments;
  std::int32_t notchesPerTurn;
  double diameterMm;
  // Left empty when no --log is given. The comparison is between optionals, so a missing log and
  // an empty name differ.
  std::optional<std::string> log = std::nullopt;
};

// gtest prints a failing case's parameter this way instead of dumping its bytes.
void PrintTo(const Runs& r, std::ostream* os) { *os << Joined(r.arguments); }

class Running : public ::testing::TestWithParam<Runs> {};

TEST_P(Running, TakesTheWheelAndTheLog) {
  const Runs& r = GetParam();
  const CommandLine command = Read(r.arguments);
  // A run writes no output or error text while reading the arguments; the checks after this
  // compare the parsed wheel and log.
  EXPECT_TRUE(command.run);
  EXPECT_EQ(command.out, "");
  EXPECT_EQ(command.err, "");
  EXPECT_EQ(command.options.notchesPerTurn, r.notchesPerTurn);
  EXPECT_DOUBLE_EQ(command.options.diameterMm, r.diameterMm);
  EXPECT_EQ(command.options.log, r.log);
}

// Values pass in either the separate or the '=' form. Leading zeros ('0012', '01000.000') are
// accepted, and so is a missing integer or fraction part ('.5', '25.'). A --log value that
// contains '=' is kept whole when given as its own word.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Running,
    ::testing::Values(
        Runs{{}, 24, 23}, Runs{{"--steps", "12"}, 12, 23}, Runs{{"--steps=12"}, 12, 23},
        Runs{{"--steps", "1"}, 1, 23}, Runs{{"--steps", "1000"}, 1000, 23},
        Runs{{"--steps", "0012"}, 12, 23}, Runs{{"--diameter", "50"}, 24, 50},
        Runs{{"--diameter=23.5"}, 24, 23.5}, Runs{{"--diameter", ".5"}, 24, 0.5},
        Runs{{"--diameter", "25."}, 24, 25}, Runs{{"--diameter", "0.001"}, 24, 0.001},
        Runs{{"--diameter", "1000"}, 24, 1000}, Runs{{"--diameter", "01000.000"}, 24, 1000},
        Runs{{"--log", "run.csv"}, 24, 23, "run.csv"}, Runs{{"--log=run.csv"}, 24, 23, "run.csv"},
        Runs{{"--log", "-"}, 24, 23, "-"}, Runs{{"--log", "a=b.csv"}, 24, 23, "a=b.csv"},
        Runs{{"--steps", "12", "--diameter", "50", "--log", "-"}, 12, 50, "-"},
        // The last of an option given twice counts, as in most programs.
        Runs{{"--steps", "12", "--steps", "18"}, 18, 23}));

// Arguments that end the program at once: the exit code and what it writes.
struct End {
  std::vector<std::string> arguments;
  // 0 when a question is answered, 2 for every usage error in these tables.
  int exitCode;
  std::string out;
  std::string err;
};

void PrintTo(const End& e, std::ostream* os) { *os << Joined(e.arguments); }

// UsageError("x") gives "tachometer: x" and a newline followed by the hint, the shape of every
// usage error.
std::string UsageError(const std::string& line) { return "tachometer: " + line + "\n" + kHint; }

// For --steps and 0 this gives: --steps is "0": it must be a whole number of notches from 1 to
// 1000, with the prefix and the hint around it.
std::string WrongValue(const std::string& option, const std::string& value,
                       const std::string& rule) {
  return UsageError(option + " is \"" + value + "\": it must be " + rule);
}

// For --steps given alone this gives: --steps needs a value:, then the steps rule, inside the same
// prefix and hint.
std::string MissingValue(const std::string& option, const std::string& rule) {
  return UsageError(option + " needs a value: " + rule);
}

// What --version writes for kBuild: the diameter 23.0 appears as 23, with no point or trailing
// zeros.
const std::string kVersion =
    "tachometer 1.0.0\n"
    "Built for a wheel of 24 notches per turn, 23 mm across.\n";

// The help is checked apart; here only that it is the help.
const std::string kHelp = "<help>";

class Ending : public ::testing::TestWithParam<End> {};

TEST_P(Ending, ExitsWithItsCodeAndMessage) {
  const End& e = GetParam();
  const CommandLine command = Read(e.arguments);
  EXPECT_FALSE(command.run);
  EXPECT_EQ(command.exitCode, e.exitCode);
  // Only the first words of the help are checked here; its layout has tests of its own further on.
  if (e.out == kHelp) {
    EXPECT_TRUE(command.out.starts_with("Usage: tachometer [--steps N]")) << command.out;
  } else {
    EXPECT_EQ(command.out, e.out);
  }
  // Answers go to standard output and errors to standard error, so the other stream must stay
  // empty in every case.
  EXPECT_EQ(command.err, e.err);
}

// Arguments are read left to right, and reading stops at the first question or the first error,
// whichever comes first. So --help before --steps 0 answers, while --steps 0 before --help fails.
// Questions take no value, not even an empty one after '='.
INSTANTIATE_TEST_SUITE_P(
    Answers, Ending,
    ::testing::Values(
        End{{"--help"}, 0, kHelp, ""}, End{{"-h"}, 0, kHelp, ""},
        End{{"--version"}, 0, kVersion, ""}, End{{"-V"}, 0, kVersion, ""},
        // Read left to right: the first question is answered, whatever follows.
        End{{"--help", "--version"}, 0, kHelp, ""}, End{{"-V", "-h"}, 0, kVersion, ""},
        End{{"--help", "--steps", "0"}, 0, kHelp, ""},
        End{{"--version", "--bogus"}, 0, kVersion, ""},
        End{{"--steps", "12", "--log", "x.csv", "--help"}, 0, kHelp, ""},
        End{{"--diameter", "50", "-V"}, 0, kVersion, ""},
        // A wrong argument before the question is reported instead.
        End{{"--steps", "0", "--help"}, 2, "", WrongValue("--steps", "0", kStepsRule)},
        End{{"--bogus", "--version"}, 2, "", UsageError("unknown option \"--bogus\"")},
        End{{"--help=yes"}, 2, "", UsageError("--help takes no value")},
        End{{"--version="}, 2, "", UsageError("--version takes no value")}));

// Each bad value yields two cases, one as a separate word and one after '=', both with the same
// message. Then come the option alone and the option last after a valid --steps 12, each needing a
// value. So n values make 2n + 2 cases.
std::vector<End> WrongValues(const std::string& option, const std::string& rule,
                             const std::vector<std::string>& values) {
  std::vector<End> cases;
  for (const std::string& value : values) {
    cases.push_back({{option, value}, 2, "", WrongValue(option, value, rule)});
    cases.push_back({{option + "=" + value}, 2, "", WrongValue(option, value, rule)});
  }
  cases.push_back({{option}, 2, "", MissingValue(option, rule)});
  // A valid option before it must not hide the missing value at the end.
  cases.push_back({{"--steps", "12", option}, 2, "", MissingValue(option, rule)});
  return cases;
}

// The value must be plain decimal digits naming 1 to 1000. Zero, even written as 000, fails, as do
// signs, spaces, a fraction, an exponent, hex and a number too large for 32 bits. --steps= gives
// an empty value, reported as wrong rather than missing.
INSTANTIATE_TEST_SUITE_P(Steps, Ending,
                         ::testing::ValuesIn(WrongValues("--steps", kStepsRule,
                                                         {"0", "000", "-1", "1001", "10000000000",
                                                          "abc", "2,5", "12.0", "1e3", "+12", " 12",
                                                          "12 ", "0x10", ""})));

// Only decimal digits with at most one point and at least one digit pass. Exponents, units, signs,
// spaces, inf and nan fail, as do 0 and anything over 1000 by as little as 0.0001.
INSTANTIATE_TEST_SUITE_P(Diameter, Ending,
                         ::testing::ValuesIn(WrongValues(
                             "--diameter", kDiameterRule,
                             {"0", "0.0", ".", "-1", "1001", "1000.1", "1000.0001", "abc", "2,5",
                              "2.3e1", "23mm", "1.2.3", "+23", " 23", "inf", "nan", ""})));

// An empty name, or a forgotten value and the next option taken for the file.
INSTANTIATE_TEST_SUITE_P(Log, Ending,
                         ::testing::ValuesIn(WrongValues("--log", kLogRule,
                                                         {"", "--steps", "-V"})));

// Names match exactly, case included, with no abbreviation. Single-dash forms other than -h and -V
// are unknown and are not split into letters. -- is an unknown option, while -, an empty word and
// any bare word are unexpected arguments, also after an option that already took its value.
INSTANTIATE_TEST_SUITE_P(
    Unknown, Ending,
    ::testing::Values(
        End{{"--bogus"}, 2, "", UsageError("unknown option \"--bogus\"")},
        End{{"--Steps", "12"}, 2, "", UsageError("unknown option \"--Steps\"")},
        End{{"--step", "12"}, 2, "", UsageError("unknown option \"--step\"")},
        End{{"-x"}, 2, "", UsageError("unknown option \"-x\"")},
        End{{"-hV"}, 2, "", UsageError("unknown option \"-hV\"")},
        End{{"-help"}, 2, "", UsageError("unknown option \"-help\"")},
        End{{"--"}, 2, "", UsageError("unknown option \"--\"")},
        End{{"-"}, 2, "", UsageError("unexpected argument \"-\"")},
        End{{""}, 2, "", UsageError("unexpected argument \"\"")},
        End{{"run.csv"}, 2, "", UsageError("unexpected argument \"run.csv\"")},
        End{{"--steps", "12", "18"}, 2, "", UsageError("unexpected argument \"18\"")},
        End{{"--log", "a.csv", "b.csv"}, 2, "", UsageError("unexpected argument \"b.csv\"")}));

// ---- What the readouts show: --object, --unit, --summary.

// Arguments that run the program, and the readouts they ask for.
struct Shows {
  std::vector<std::string> arguments;
  // Empty when --object is not given.
  std::optional<double> objectMm;
  // The symbol of the chosen speed unit, m/s when --unit is absent.
  std::string unit;
  bool summary;
};

void PrintTo(const Shows& s, std::ostream* os) { *os << Joined(s.arguments); }

class RunningWithReadouts : public ::testing::TestWithParam<Shows> {};

// Readout options change none of the wheel's figures, which stay the build's.
TEST_P(RunningWithReadouts, TakesTheObjectTheUnitAndTheSummary) {
  const Shows& s = GetParam();
  const CommandLine command = Read(s.arguments);
  EXPECT_TRUE(command.run);
  EXPECT_EQ(command.err, "");
  EXPECT_EQ(command.options.objectMm, s.objectMm);
  EXPECT_EQ(command.options.unit.symbol, s.unit);
  EXPECT_EQ(command.options.summary, s.summary);
  EXPECT_EQ(command.options.notchesPerTurn, 24) << "the wheel stays the build's";
  EXPECT_DOUBLE_EQ(command.options.diameterMm, 23);
}

// --object takes millimetres from 1 to 10000, with leading or trailing zeros allowed. --unit takes
// exactly five speed symbols. --summary given twice is still simply on.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RunningWithReadouts,
    ::testing::Values(Shows{{}, std::nullopt, "m/s", false},
                      Shows{{"--object", "1"}, 1.0, "m/s", false},
                      Shows{{"--object", "10000"}, 10000.0, "m/s", false},
                      Shows{{"--object=10000.000"}, 10000.0, "m/s", false},
                      Shows{{"--object", "622.5"}, 622.5, "m/s", false},
                      Shows{{"--object", "0100"}, 100.0, "m/s", false},
                      Shows{{"--object", "1.0"}, 1.0, "m/s", false},
                      Shows{{"--unit", "m/s"}, std::nullopt, "m/s", false},
                      Shows{{"--unit", "m/min"}, std::nullopt, "m/min", false},
                      Shows{{"--unit=km/h"}, std::nullopt, "km/h", false},
                      Shows{{"--unit", "ft/min"}, std::nullopt, "ft/min", false},
                      Shows{{"--unit", "mph"}, std::nullopt, "mph", false},
                      Shows{{"--summary"}, std::nullopt, "m/s", true},
                      Shows{{"--summary", "--summary"}, std::nullopt, "m/s", true},
                      Shows{{"--object", "100", "--unit", "m/min", "--summary", "--log", "-"},
                            100.0,
                            "m/min",
                            true}));

const std::string kObjectRule = "a number of millimetres from 1 to 10000, such as 100 or 622.5";
// One rule text serves every bad unit, listing the speeds and, for --count, the lengths.
const std::string kUnitRule =
    "one of m/s, m/min, km/h, ft/min and mph, or with --count one of m, ft, yd and in";

// Values below 1 by any fraction, as 0.999, or above 10000 by any fraction fail. Negatives,
// exponents, suffixes, commas and a lone point fail too.
INSTANTIATE_TEST_SUITE_P(Object, Ending,
                         ::testing::ValuesIn(WrongValues("--object", kObjectRule,
                                                         {"0", "0.5", "0.999", "10001", "10000.5",
                                                          "10000.0001", "abc", "-100", "1e3",
                                                          "100mm", "2,5", "."})));

// Symbols are matched exactly, so a change of case, a trailing space or any other name fails.
// --summary after --unit is taken as its value and reported as a wrong unit, not as a missing one.
INSTANTIATE_TEST_SUITE_P(Unit, Ending,
                         ::testing::ValuesIn(WrongValues("--unit", kUnitRule,
                                                         {"m/h", "M/S", "kmh", "m/s ", "rpm",
                                                          "--summary"})));

// A switch takes no value, not even an empty one, and the next word is never read as its value.
INSTANTIATE_TEST_SUITE_P(
    Summary, Ending,
    ::testing::Values(
        End{{"--summary=yes"}, 2, "", UsageError("--summary takes no value")},
        End{{"--summary="}, 2, "", UsageError("--summary takes no value")},
        End{{"--summary", "yes"}, 2, "", UsageError("unexpected argument \"yes\"")},
        // A switch that runs does not stop the reading: what follows still counts.
        End{{"--summary", "--help"}, 0, kHelp, ""},
        End{{"--summary", "--object", "0"}, 2, "", WrongValue("--object", "0", kObjectRule)}));

// Every line of the help fits a terminal of 80 columns.
TEST(Help, FitsEightyColumns) {
  const std::string help = Read({"--help"}).out;
  std::size_t start = 0;
  while (start < help.size()) {
    const std::size_t end = help.find('\n', start);
    // Each line here must be shorter than 80 characters; the later help tests allow exactly 80.
    EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

// Arguments reach the error line as device names do: what would retitle the terminal, ring
// it or start a line of its own is written out as escapes.
const std::string kRetitle = "\x1b]0;PWNED\a";
// The expected rendering: the escape byte and the bell byte each become a backslash, an x and two
// lowercase hex digits, while printable characters pass unchanged.
const std::string kRetitleShown = "\\x1b]0;PWNED\\x07";

// Covers the four places an argument is quoted back: a value after a separate option, a value
// after '=', an unknown option's name and an unexpected argument. The embedded newline in the
// second case shows as \x0a.
INSTANTIATE_TEST_SUITE_P(
    ControlBytes, Ending,
    ::testing::Values(
        End{{"--steps", kRetitle}, 2, "", WrongValue("--steps", kRetitleShown, kStepsRule)},
        End{{"--diameter=2\n" + kRetitle},
            2,
            "",
            WrongValue("--diameter", "2\\x0a" + kRetitleShown, kDiameterRule)},
        End{{"--x" + kRetitle}, 2, "", UsageError("unknown option \"--x" + kRetitleShown + "\"")},
        End{{kRetitle}, 2, "", UsageError("unexpected argument \"" + kRetitleShown + "\"")}));

// An empty SPEC names no mouse, and one that begins with '-' is a forgotten value.
INSTANTIATE_TEST_SUITE_P(Device, Ending,
                         ::testing::ValuesIn(WrongValues("--device", kDeviceRule,
                                                         {"", "--grab", "-V"})));

// --grab is refused without --device whatever else is given, and the check happens only after
// every argument has been read.
const std::string kGrabAlone =
    UsageError("--grab needs --device: only the chosen mouse's events can be kept");

// A value given to --grab or --list-devices is reported before --grab's missing --device.
INSTANTIATE_TEST_SUITE_P(
    Flags, Ending,
    ::testing::Values(
        End{{"--grab"}, 2, "", kGrabAlone}, End{{"--grab", "--list-devices"}, 2, "", kGrabAlone},
        End{{"--grab", "--steps", "12"}, 2, "", kGrabAlone},
        End{{"--grab=yes", "--device", "x"}, 2, "", UsageError("--grab takes no value")},
        End{{"--list-devices="}, 2, "", UsageError("--list-devices takes no value")},
        // Answered at once, before --grab is found alone.
        End{{"--grab", "--help"}, 0, kHelp, ""}));

// Which mice count: every one unless --device names one.
struct Chooses {
  std::vector<std::string> arguments;
  bool listDevices;
  // The SPEC as written, or empty when --device is absent.
  std::optional<std::string> device;
  bool grab;
};

void PrintTo(const Chooses& c, std::ostream* os) { *os << Joined(c.arguments); }

class ChoosingMice : public ::testing::TestWithParam<Chooses> {};

TEST_P(ChoosingMice, TakesTheDeviceOptions) {
  const Chooses& c = GetParam();
  const CommandLine command = Read(c.arguments);
  EXPECT_TRUE(command.run);
  EXPECT_EQ(command.err, "");
  EXPECT_EQ(command.options.listDevices, c.listDevices);
  EXPECT_EQ(command.options.device, c.device);
  EXPECT_EQ(command.options.grab, c.grab);
}

// SPEC is kept as given, spaces and '=' included. --grab may come before or after --device, and
// the last --device wins.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ChoosingMice,
    ::testing::Values(Chooses{{}, false, std::nullopt, false},
                      Chooses{{"--list-devices"}, true, std::nullopt, false},
                      Chooses{{"--device", "/dev/input/event3"}, false, "/dev/input/event3", false},
                      Chooses{{"--device=046d:c52b"}, false, "046d:c52b", false},
                      Chooses{{"--device", "Logitech USB"}, false, "Logitech USB", false},
                      Chooses{{"--device", "a=b"}, false, "a=b", false},
                      Chooses{{"--device", "dell", "--grab"}, false, "dell", true},
                      Chooses{{"--grab", "--device", "dell"}, false, "dell", true},
                      Chooses{{"--device", "a", "--device", "b"}, false, "b", false}));

TEST(Help, NamesEveryOptionAndTheBuildsWheel) {
  // An unusual build of 18 notches and 25.5 mm shows that the printed defaults come from the build
  // and not from fixed text.
  const CommandLine command = Read({"--help"}, BuildInfo{"9.9", 18, 25.5});
  for (const char* option :
       {"--steps N", "--diameter MM", "--log FILE", "--list-devices", "--device SPEC", "--grab",
        "--count", "--calibrate MM", "-h, --help", "-V, --version"})
    EXPECT_NE(command.out.find(option), std::string::npos) << option;
  EXPECT_NE(command.out.find("(default: 18)"), std::string::npos) << command.out;
  EXPECT_NE(command.out.find("(default: 25.5)"), std::string::npos) << command.out;
  // The help must contain this column header text.
  EXPECT_NE(command.out.find("time,turn_ms,rpm,speed_m_s"), std::string::npos) << command.out;
  EXPECT_NE(command.out.find("Ctrl-C"), std::string::npos) << command.out;
  // It fits a terminal of 80 columns.
  for (std::size_t at = 0; at < command.out.size(); at = command.out.find('\n', at) + 1)
    EXPECT_LE(command.out.find('\n', at) - at, 80u) << command.out.substr(at, 100);
}

// The usage lines at the top name every option the help goes on to describe.
TEST(Help, UsageNamesEveryOption) {
  std::istringstream help(Read({"--help"}).out);
  std::string usage, line;
  // The usage block is the Usage: line plus the lines indented four spaces after it. The first
  // other line ends the block, and getline has already consumed it.
  while (std::getline(help, line) && (line.starts_with("Usage:") || line.starts_with("    ")))
    usage += line + "\n";
  std::vector<std::string> described;
  while (std::getline(help, line)) {
    // An option's line: two spaces, its short form and a comma or none, its long form.
    const std::size_t at = line.find("--");
    // Option lines begin with two spaces and a dash. The name runs from the first -- to a space,
    // '=' or comma, so "  -h, --help" gives --help and "  --steps N" gives --steps.
    if (!line.starts_with("  -") || at == std::string::npos) continue;
    described.push_back(line.substr(at, line.find_first_of(" =,", at) - at));
  }
  // Guards against a layout that yields no option lines, which would let the check below pass with
  // nothing checked.
  EXPECT_GE(described.size(), 13u) << "options found in the help";
  for (const std::string& option : described)
    EXPECT_NE(usage.find(option), std::string::npos) << option << " is not in\n" << usage;
}

// A terminal of 80 columns shows the help as it is written, with no line wrapped.
TEST(Help, FitsIn80Columns) {
  // A four-digit notch count and 999.5 mm make the default figures as wide as the help can show
  // them.
  std::istringstream help(Read({"--help"}, BuildInfo{"9.9", 1000, 999.5}).out);
  // Here a line of exactly 80 characters passes.
  for (std::string line; std::getline(help, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(Version, NamesTheBuildsVersionAndWheel) {
  // A diameter of 0.5 mm is shown as 0.5, not rounded to a whole number.
  EXPECT_EQ(Read({"--version"}, BuildInfo{"9.9", 18, 0.5}).out,
            "tachometer 9.9\n"
            "Built for a wheel of 18 notches per turn, 0.5 mm across.\n");
}

// --help and --version show the build's diameter as it was given, to its last digit and
// without an exponent, as the build option and --diameter take it.
class BuildDiameter : public ::testing::TestWithParam<std::string> {};

TEST_P(BuildDiameter, IsShownAsGiven) {
  const std::string& given = GetParam();
  // The build's diameter comes from the same parser as --diameter, so each text given here is one
  // the option accepts.
  const std::optional<double> diameter = ParseDiameterMm(given);
  ASSERT_TRUE(diameter) << given;
  const BuildInfo build{"9.9", 24, *diameter};
  // Both outputs must reproduce the given text exactly: 0.000001 with no exponent,
  // 123.456789012345 to all fifteen significant digits, and 1000 without a point.
  EXPECT_NE(Read({"--help"}, build).out.find("(default: " + given + ")"), std::string::npos)
      << Read({"--help"}, build).out;
  EXPECT_EQ(Read({"--version"}, build).out,
            "tachometer 9.9\nBuilt for a wheel of 24 notches per turn, " + given + " mm across.\n");
}

INSTANTIATE_TEST_SUITE_P(Diameters, BuildDiameter,
                         ::testing::Values("23", "23.45678", "999.999999", "0.000001",
                                           "123.456789012345", "1000"));

}  // namespace

namespace {

// ---- --zero-after: seconds without a turn before the wheel is shown at rest.

struct ZeroAfter {
  std::vector<std::string> arguments;
  // Milliseconds, or empty when --zero-after is not given.
  std::optional<std::uint32_t> restMs;
};

void PrintTo(const ZeroAfter& z, std::ostream* os) { *os << Joined(z.arguments); }

class RunningWithZeroAfter : public ::testing::TestWithParam<ZeroAfter> {};

TEST_P(RunningWithZeroAfter, TakesTheSecondsInWholeMilliseconds) {
  const CommandLine command = Read(GetParam().arguments);
  EXPECT_TRUE(command.run);
  EXPECT_EQ(command.err, "");
  EXPECT_EQ(command.options.zeroAfterMs, GetParam().restMs);
}

// The value is seconds times 1000, rounded to the nearest millisecond: 0.0005, half a millisecond,
// gives 1; 1.2344 gives 1234; 1.2346 gives 1235. When the option is given twice, the last one
// counts.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RunningWithZeroAfter,
    ::testing::Values(
        ZeroAfter{{}, std::nullopt}, ZeroAfter{{"--zero-after", "1"}, 1000},
        ZeroAfter{{"--zero-after=1.5"}, 1500}, ZeroAfter{{"--zero-after", "3600"}, 3600000},
        ZeroAfter{{"--zero-after", "3600.000"}, 3600000}, ZeroAfter{{"--zero-after", "0.001"}, 1},
        // Rounded to the nearest millisecond.
        ZeroAfter{{"--zero-after", "0.0005"}, 1}, ZeroAfter{{"--zero-after", "1.2344"}, 1234},
        ZeroAfter{{"--zero-after", "1.2346"}, 1235},
        ZeroAfter{{"--zero-after", "2", "--zero-after", "05"}, 5000}));

const std::string kZeroAfterRule = "a number of seconds above 0 and at most 3600, such as 1 or 0.5";

// 0.0004 rounds to 0 ms and so fails like 0, and 3600.001 is a single millisecond over the hour.
INSTANTIATE_TEST_SUITE_P(ZeroAfter, Ending,
                         ::testing::ValuesIn(WrongValues("--zero-after", kZeroAfterRule,
                                                         {"0", "0.0", "0.0004", "3600.001", "3601",
                                                          "-1", "1s", "1e3", "abc", "."})));

}  // namespace

namespace {

// ---- --average: the window of averaged readouts, and --zero-after beyond it.

struct Average {
  std::vector<std::string> arguments;
  std::optional<std::uint32_t> windowMs;
  // Empty unless --zero-after is also given.
  std::optional<std::uint32_t> restMs = std::nullopt;
};

void PrintTo(const Average& a, std::ostream* os) { *os << Joined(a.arguments); }

class RunningWithAverage : public ::testing::TestWithParam<Average> {};

TEST_P(RunningWithAverage, TakesTheSecondsInWholeMilliseconds) {
  const CommandLine command = Read(GetParam().arguments);
  EXPECT_TRUE(command.run);
  EXPECT_EQ(command.err, "");
  EXPECT_EQ(command.options.averageMs, GetParam().windowMs);
  EXPECT_EQ(command.options.zeroAfterMs, GetParam().restMs);
}

// The window runs from 1 ms to 60 s, rounded the same way as --zero-after. When both are given,
// --zero-after only has to exceed the window by one millisecond, in either order.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RunningWithAverage,
    ::testing::Values(Average{{}, std::nullopt}, Average{{"--average", "1"}, 1000},
                      Average{{"--average=0.5"}, 500}, Average{{"--average", "60"}, 60000},
                      Average{{"--average", "60.000"}, 60000}, Average{{"--average", "0.001"}, 1},
                      Average{{"--average", "0.0005"}, 1}, Average{{"--average", "2.5004"}, 2500},
                      Average{{"--average", "2", "--average", "3"}, 3000},
                      // --zero-after must only be more, in either order.
                      Average{{"--average", "1", "--zero-after", "1.001"}, 1000, 1001},
                      Average{{"--zero-after", "60.001", "--average", "60"}, 60000, 60001}));

const std::string kAverageRule = "a number of seconds above 0 and at most 60, such as 1 or 0.5";

// 0.0004 rounds to 0 ms, 60.001 is one millisecond over the limit, and 1e1 fails even though it
// names 10.
INSTANTIATE_TEST_SUITE_P(Average, Ending,
                         ::testing::ValuesIn(WrongValues("--average", kAverageRule,
                                                         {"0", "0.0", "0.0004", "60.001", "61",
                                                          "-1", "1s", "1e1", "abc", "."})));

std::string NotMoreThan(const std::string& restS, const std::string& windowS) {
  return UsageError("--zero-after must be more than --average: " + restS + " s is not more than " +
                    windowS + " s");
}

// The comparison waits until every argument is read, because either option may come first. An
// equal value fails as well as a smaller one.
INSTANTIATE_TEST_SUITE_P(
    ZeroAfterNotBeyondAverage, Ending,
    ::testing::Values(
        End{{"--average", "1", "--zero-after", "1"}, 2, "", NotMoreThan("1", "1")},
        End{{"--zero-after", "0.5", "--average=1"}, 2, "", NotMoreThan("0.5", "1")},
        // Compared as the milliseconds they are rounded to.
        End{{"--zero-after", "2.0004", "--average", "2"}, 2, "", NotMoreThan("2", "2")}));

}  // namespace

namespace {

// ---- --count: the notches, the turns and the length, in the length's unit.

struct Counts {
  std::vector<std::string> arguments;
  bool count;
  // Symbol of the length unit, m when --unit is absent.
  std::string lengthUnit;
};

void PrintTo(const Counts& c, std::ostream* os) { *os << Joined(c.arguments); }

class RunningWithCount : public ::testing::TestWithParam<Counts> {};

TEST_P(RunningWithCount, TakesTheLengthsUnit) {
  const Counts& c = GetParam();
  const CommandLine command = Read(c.arguments);
  EXPECT_TRUE(command.run);
  EXPECT_EQ(command.err, "");
  EXPECT_EQ(command.options.count, c.count);
  EXPECT_EQ(command.options.lengthUnit.symbol, c.lengthUnit);
}

// A unit's kind is judged against --count only once all arguments are read. So --unit=yd before
// --count passes, and so does a speed replaced by a later length.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RunningWithCount,
    ::testing::Values(
        Counts{{}, false, "m"}, Counts{{"--count"}, true, "m"},
        Counts{{"--count", "--unit", "m"}, true, "m"},
        Counts{{"--count", "--unit", "ft"}, true, "ft"},
        Counts{{"--unit=yd", "--count"}, true, "yd"},
        Counts{{"--count", "--unit", "in"}, true, "in"},
        // The last --unit counts: a speed before it is no speed with --count.
        Counts{{"--unit", "m/s", "--count", "--unit", "ft"}, true, "ft"},
        Counts{
            {"--count", "--object", "46", "--summary", "--log", "-", "--steps", "18"}, true, "m"}));

// These are the tails of the messages that follow "--unit SYMBOL" when the unit's kind does not
// match the use of --count.
const std::string kSpeedWithCount =
    "is a speed: with --count it must be a length, one of m, ft, "
    "yd and in";
const std::string kLengthWithoutCount =
    "is a length, for --count: without it the unit is a speed, one of m/s, m/min, km/h, ft/min "
    "and mph";

// A symbol known neither as a speed nor as a length, such as feet, gets the plain wrong-value
// message. The clash between --average and --count is reported before --zero-after is compared
// with --average.
INSTANTIATE_TEST_SUITE_P(
    Count, Ending,
    ::testing::Values(
        End{{"--count", "--unit", "m/s"}, 2, "", UsageError("--unit m/s " + kSpeedWithCount)},
        End{{"--unit", "km/h", "--count"}, 2, "", UsageError("--unit km/h " + kSpeedWithCount)},
        End{{"--count", "--unit", "ft", "--unit", "mph"},
            2,
            "",
            UsageError("--unit mph " + kSpeedWithCount)},
        End{{"--unit", "ft"}, 2, "", UsageError("--unit ft " + kLengthWithoutCount)},
        End{{"--unit=m"}, 2, "", UsageError("--unit m " + kLengthWithoutCount)},
        End{{"--count", "--average", "1"},
            2,
            "",
            UsageError("--average does not go with --count: a count has no turn times")},
        End{{"--zero-after", "1", "--count"},
            2,
            "",
            UsageError("--zero-after does not go with --count: a count stays as it is when the "
                       "wheel stops")},
        // Said before --zero-after is found not more than --average.
        End{{"--count", "--average", "1", "--zero-after", "0.5"},
            2,
            "",
            UsageError("--average does not go with --count: a count has no turn times")},
        End{{"--count=yes"}, 2, "", UsageError("--count takes no value")},
        End{{"--count", "--help"}, 0, kHelp, ""},
        End{{"--count", "--unit", "feet"}, 2, "", WrongValue("--unit", "feet", kUnitRule)}));

}  // namespace

namespace {

// ---- --calibrate MM: a length rolled, and what may go with it.
struct Calibrates {
  std::vector<std::string> arguments;
  std::optional<double> calibrateMm;
  // True when --steps appears at all.
  bool stepsGiven = false;
};

void PrintTo(const Calibrates& c, std::ostream* os) { *os << Joined(c.arguments); }

class RunningWithCalibrate : public ::testing::TestWithParam<Calibrates> {};

TEST_P(RunningWithCalibrate, TakesTheLength) {
  const Calibrates& c = GetParam();
  const CommandLine command = Read(c.arguments);
  ASSERT_TRUE(command.run) << command.err;
  EXPECT_EQ(command.options.calibrateMm, c.calibrateMm);
  EXPECT_EQ(command.options.stepsGiven, c.stepsGiven);
  // None of these cases pass --diameter, which --calibrate refuses.
  EXPECT_FALSE(command.options.diameterGiven);
}

// Lengths from 0.1 to 100000 mm pass, and --steps, --device, --log and --summary may go with
// --calibrate.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RunningWithCalibrate,
    ::testing::Values(Calibrates{{}, std::nullopt}, Calibrates{{"--calibrate", "1000"}, 1000},
                      Calibrates{{"--calibrate=500.5"}, 500.5},
                      Calibrates{{"--calibrate", "0.1"}, 0.1},
                      Calibrates{{"--calibrate", "100000"}, 100000},
                      Calibrates{{"--calibrate", "100000.000"}, 100000},
                      Calibrates{{"--calibrate", "01000."}, 1000},
                      // --steps given, even as the build's own count, is --steps given.
                      Calibrates{{"--calibrate", "1000", "--steps", "24"}, 1000, true},
                      Calibrates{{"--calibrate", "1000", "--device", "046d:c077", "--log", "-",
                                  "--summary", "--steps", "18"},
                                 1000,
                                 true}));

// Each Given flag records only that its own option appeared, even with the build's own value.
TEST(GivenOrTheBuilds, TellsTheWheelsOptionsApart) {
  EXPECT_FALSE(Read({}).options.stepsGiven);
  EXPECT_FALSE(Read({}).options.diameterGiven);
  EXPECT_TRUE(Read({"--diameter", "23"}).options.diameterGiven);
  EXPECT_FALSE(Read({"--diameter", "23"}).options.stepsGiven);
  EXPECT_TRUE(Read({"--steps", "24"}).options.stepsGiven);
}

const std::string kCalibrateRule =
    "a length in millimetres above 0 and at most 100000, such as 1000 or 500.5";

// Anything past 100000, negatives, exponents, commas, suffixes, a lone point and an empty value
// all fail.
INSTANTIATE_TEST_SUITE_P(Calibrate, Ending,
                         ::testing::ValuesIn(WrongValues("--calibrate", kCalibrateRule,
                                                         {"0", "0.0", "100000.1", "100001", "-5",
                                                          "1e3", "1,5", "1000mm", ".", ""})));

std::string NotWithCalibrate(const std::string& option) {
  return UsageError(option +
                    " does not go with --calibrate, which counts notches along a length to "
                    "find the wheel's size");
}

// Each option that shapes a readout or the wheel's diameter is refused with --calibrate, in either
// order. --unit is refused whether it names a length or a speed, and --help still answers.
INSTANTIATE_TEST_SUITE_P(
    CalibrateAlone, Ending,
    ::testing::Values(
        End{{"--calibrate", "1000", "--count"}, 2, "", NotWithCalibrate("--count")},
        End{{"--unit", "m", "--calibrate", "1000"}, 2, "", NotWithCalibrate("--unit")},
        End{{"--calibrate", "1000", "--unit", "m/s"}, 2, "", NotWithCalibrate("--unit")},
        End{{"--calibrate", "1000", "--diameter", "23"}, 2, "", NotWithCalibrate("--diameter")},
        End{{"--calibrate", "1000", "--object", "100"}, 2, "", NotWithCalibrate("--object")},
        End{{"--calibrate", "1000", "--average", "1"}, 2, "", NotWithCalibrate("--average")},
        End{{"--zero-after", "1", "--calibrate", "1000"}, 2, "", NotWithCalibrate("--zero-after")},
        End{{"--trend", "--calibrate", "1000"}, 2, "", NotWithCalibrate("--trend")},
        End{{"--calibrate", "1000", "--help"}, 0, kHelp, ""}));

// ---- --trend: a switch for every readout of turns, not for a count.
TEST(RunningWithATrend, TakesItWithEveryReadoutOfTurns) {
  // --trend is off unless it is given.
  EXPECT_FALSE(Read({}).options.trend);
  EXPECT_TRUE(Read({"--trend"}).options.trend);
  // Every readout option that works on turns may go with --trend.
  const CommandLine all = Read({"--trend", "--average", "1", "--zero-after", "2", "--object", "100",
                                "--summary", "--log", "-"});
  ASSERT_TRUE(all.run) << all.err;
  EXPECT_TRUE(all.options.trend);
  EXPECT_FALSE(all.options.count);
}

const std::string kTrendWithCount =
    UsageError("--trend does not go with --count: a count has no rpm to follow");

// The clash with --count is found in either order, and a value on --trend is refused even though
// it is a switch.
INSTANTIATE_TEST_SUITE_P(
    Trend, Ending,
    ::testing::Values(End{{"--trend=yes"}, 2, "", UsageError("--trend takes no value")},
                      End{{"--trend", "--count"}, 2, "", kTrendWithCount},
                      End{{"--count", "--trend"}, 2, "", kTrendWithCount},
                      End{{"--trend", "--help"}, 0, kHelp, ""}));

}  // namespace
