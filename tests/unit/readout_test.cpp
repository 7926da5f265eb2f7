// The framed readout, byte for byte: a Windows console gets code page 437 box bytes, a
// terminal gets the same frame in Unicode.
#include <gtest/gtest.h>

#include <string>

#include "tachometer/tachometer.h"

namespace {

#if defined(_WIN32)
constexpr FrameGlyphs kFrame = {"\xC9", "\xCD", "\xBB", "\xBA", "\xC8", "\xBC"};
#else
constexpr FrameGlyphs kFrame = {"\u2554", "\u2550", "\u2557", "\u2551", "\u255A", "\u255D"};
#endif

std::string Repeat(const char* glyph, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += glyph;
  return text;
}

// The three lines for a text of `columns` characters between the edges.
std::string Framed(const std::string& inside, int columns) {
  return kFrame.topLeft + Repeat(kFrame.horizontal, columns) + kFrame.topRight + "\n" +
         kFrame.edge + inside + kFrame.edge + "\n" + kFrame.bottomLeft +
         Repeat(kFrame.horizontal, columns) + kFrame.bottomRight + "\n";
}

// What ShowReadout wrote. Output that is not a console gets nothing to clear it, so this is
// the frame alone.
std::string CapturedReadout() { return ::testing::internal::GetCapturedStdout(); }

struct Readout {
  DWORD diffTime;
  std::int32_t rpm;
  float speed;
  std::string inside;  // the line between its two edges
  int lineLength;      // in characters, edges included
};

void PrintTo(const Readout& r, std::ostream* os) { *os << r.inside; }

class ShownReadout : public ::testing::TestWithParam<Readout> {};

TEST_P(ShownReadout, IsOneLineFramedToItsWidth) {
  const Readout r = GetParam();
  ASSERT_EQ(static_cast<int>(r.inside.size()) + 2, r.lineLength);
  ::testing::internal::CaptureStdout();
  ShowReadout(r.diffTime, r.rpm, r.speed);
  std::fflush(stdout);
  EXPECT_EQ(CapturedReadout(), Framed(r.inside, r.lineLength - 2));
}

INSTANTIATE_TEST_SUITE_P(
    Figures, ShownReadout,
    ::testing::Values(
        Readout{0, 0, 0.0f, " DIFF:0ms --> 0 rpm --> 0.00 m/s ", 35},
        Readout{600, 100, static_cast<float>(DISTANCE_PER_REVOLUTION),
                " DIFF:600ms --> 100 rpm --> 0.07 m/s ", 39},
        Readout{600, 100, static_cast<float>(1000.0 / 600 * DISTANCE_PER_REVOLUTION),
                " DIFF:600ms --> 100 rpm --> 0.12 m/s ", 39},
        Readout{1, 60000, static_cast<float>(1000 * DISTANCE_PER_REVOLUTION),
                " DIFF:1ms --> 60000 rpm --> 72.26 m/s ", 40},
        // Durations past 2^31 ms stay positive.
        Readout{0x80000000u, 0, 0.0f, " DIFF:2147483648ms --> 0 rpm --> 0.00 m/s ", 44},
        Readout{0xFFFFFFFFu, 0, 0.0f, " DIFF:4294967295ms --> 0 rpm --> 0.00 m/s ", 44}));

}  // namespace
