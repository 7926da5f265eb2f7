// Text from outside the program, as it is written to standard error.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/common/printable_text.h"
#include "tests/support/program_output.h"

namespace {

struct Text {
  std::string name;
  std::string raw;
  std::string shown;
};

void PrintTo(const Text& t, std::ostream* os) { *os << t.name; }

class Printable : public ::testing::TestWithParam<Text> {};

TEST_P(Printable, EscapesWhatATerminalWouldObey) {
  EXPECT_EQ(PrintableText(GetParam().raw), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Printable,
    ::testing::Values(
        Text{"Empty", "", ""}, Text{"PlainName", "Logitech USB Receiver", "Logitech USB Receiver"},
        Text{"UnicodeIsKept", "Souris \u00e9l\u00e9gante \u2014 \u9f20\u6807 \U0001F5B1",
             "Souris \u00e9l\u00e9gante \u2014 \u9f20\u6807 \U0001F5B1"},
        Text{"TitleAndBell", "Mouse\x1b]0;owned\x07", "Mouse\\x1b]0;owned\\x07"},
        Text{"ClearScreen", "\x1b[H\x1b[2J", "\\x1b[H\\x1b[2J"},
        Text{"ForgedLine", "Mouse\ntachometer: forged\r", "Mouse\\x0atachometer: forged\\x0d"},
        Text{"TabNulAndDelete", std::string("a\tb\0c\x7f", 6), "a\\x09b\\x00c\\x7f"},
        // U+009B is CSI; U+0085 and U+2028 end lines.
        Text{"C1ControlsAndSeparators", "\u009b2J\u0085x\u2028y\u2029",
             "\\xc2\\x9b2J\\xc2\\x85x\\xe2\\x80\\xa8y\\xe2\\x80\\xa9"},
        Text{"BytesThatAreNotUtf8",
             "\x9b"
             "2J\xff\xc0\x9b\xed\xa0\x80",
             "\\x9b2J\\xff\\xc0\\x9b\\xed\\xa0\\x80"},
        // 'A' in two, three and four bytes: no decoder may take them for the letter.
        Text{"OverlongPrintable", "\xc1\x81|\xe0\x81\x81|\xf0\x80\x81\x81",
             "\\xc1\\x81|\\xe0\\x81\\x81|\\xf0\\x80\\x81\\x81"},
        Text{"CutOffSequence", "ab\xe2\x82", "ab\\xe2\\x82"},
        Text{"ControlCannotHideInASequence", "\xe2\x80\x1b[2J", "\\xe2\\x80\\x1b[2J"},
        Text{"BackslashCannotForgeAnEscape", "\\x1b", "\\\\x1b"},
        // "Trojan Source": a name that would show the rest of the line backwards.
        Text{"RightToLeftOverride", "Mouse \u202Eexe.txt", "Mouse \\u202eexe.txt"},
        Text{"EveryBidirectionalControl",
             "\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069",
             "\\u061c\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u202e\\u2066\\u2067"
             "\\u2068\\u2069"},
        Text{"NeighboursOfTheBidirectionalControlsAreKept", "\u061B\u200D\u202F\u2065\u206A",
             "\u061B\u200D\u202F\u2065\u206A"},
        // Both ends of every range, each beside its neighbour outside it (the bidirectional
        // controls' are above). C0 controls end at
        // U+001F, DEL and the C1 controls run from U+007F to U+009F (U+009F starts a
        // terminal's operating-system command in 8-bit mode).
        Text{"ControlRangeEnds", "\x1f \x7e\x7f\u0080\u009f\u00a0",
             "\\x1f ~\\x7f\\xc2\\x80\\xc2\\x9f\u00a0"},
        Text{"LineAndParagraphSeparatorEnds", "\u2027\u2028\u2029",
             "\u2027\\xe2\\x80\\xa8\\xe2\\x80\\xa9"},
        // Surrogates, U+D800 to U+DFFF, are never UTF-8; U+D7FF and U+E000 are.
        Text{"SurrogateRangeEnds", "\ud7ff|\xed\xa0\x80|\xed\xbf\xbf|\ue000",
             "\ud7ff|\\xed\\xa0\\x80|\\xed\\xbf\\xbf|\ue000"},
        // Each length's least code point, and the same less one in that length (overlong).
        Text{"ShortestFormEnds", "\xc1\xbf|\u0080|\xe0\x9f\xbf|\u0800|\xf0\x8f\xbf\xbf|\U00010000",
             "\\xc1\\xbf|\\xc2\\x80|\\xe0\\x9f\\xbf|\u0800|\\xf0\\x8f\\xbf\\xbf|\U00010000"},
        // Each length's greatest code point, and U+110000, beyond Unicode.
        Text{"LongestFormEnds", "\u07ff|\uffff|\U0010ffff|\xf4\x90\x80\x80",
             "\u07ff|\uffff|\U0010ffff|\\xf4\\x90\\x80\\x80"}),
    [](const ::testing::TestParamInfo<Text>& param) { return param.param.name; });

TEST(PrintableText, NoControlByteSurvivesAnyInput) {
  std::mt19937 random(12);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 40);
  for (int round = 0; round < 20000; ++round) {
    std::string raw(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : raw) c = static_cast<char>(byte(random));
    const std::string shown = PrintableText(raw);
    ASSERT_FALSE(HasControlByte(shown)) << ::testing::PrintToString(raw);
    // Shown again, it only gains backslashes: nothing in it was left to escape.
    std::string doubled;
    for (const char c : shown) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
    ASSERT_EQ(PrintableText(shown), doubled) << ::testing::PrintToString(raw);
  }
}

}  // namespace
