// The calibration's figures (tachometer/calibration.cpp), against lengths rolled in notches
// whose figures were worked out by hand: 1000 mm in 332 notches are 3.012 mm a notch, at 24 a
// turn 72.29 mm of rim, a wheel 23.01 mm across.
#include "tachometer/calibration.h"

#include <gtest/gtest.h>

#include <string>

#include "tachometer/tachometer.h"

namespace {

struct Rolled {
  std::string name;
  double rolledMm;
  std::int64_t travel;  // in 1/WHEEL_DELTA notch
  bool fractions;
  std::int32_t notchesPerTurn;
  std::string line;
  bool withinLimit = true;
};

void PrintTo(const Rolled& r, std::ostream* os) { *os << r.name; }

class Calibrating : public ::testing::TestWithParam<Rolled> {};

TEST_P(Calibrating, SaysTheWheelThatRollsThatFar) {
  const Rolled& r = GetParam();
  const std::optional<Calibration> calibration =
      Calibrate(r.rolledMm, r.travel, r.fractions, r.notchesPerTurn);
  ASSERT_TRUE(calibration);
  EXPECT_EQ(CalibrationLine(*calibration), r.line);
  EXPECT_EQ(WithinDiameterLimit(*calibration), r.withinLimit);
}

constexpr std::int64_t kNotch = WHEEL_DELTA;

INSTANTIATE_TEST_SUITE_P(
    Lengths, Calibrating,
    ::testing::Values(
        Rolled{"ByHand24", 1000, 332 * kNotch, false, 24,
               "1000 mm in 332 notches: 3.012 mm a notch; with 24 notches a turn the wheel rolls "
               "as 23.01 mm across: --diameter 23.01"},
        Rolled{"ByHand18", 1000, 332 * kNotch, false, 18,
               "1000 mm in 332 notches: 3.012 mm a notch; with 18 notches a turn the wheel rolls "
               "as 17.26 mm across: --diameter 17.26"},
        Rolled{"OneNotchLess", 1000, 331 * kNotch, false, 24,
               "1000 mm in 331 notches: 3.021 mm a notch; with 24 notches a turn the wheel rolls "
               "as 23.08 mm across: --diameter 23.08"},
        // A first notch the wrong way makes the net count negative: its size was rolled.
        Rolled{"BackFirst", 1000, -332 * kNotch, false, 24,
               "1000 mm in 332 notches: 3.012 mm a notch; with 24 notches a turn the wheel rolls "
               "as 23.01 mm across: --diameter 23.01"},
        // A high-resolution wheel: 331.5 notches, 500.5 mm.
        Rolled{"FractionsAndAHalfMillimetre", 500.5, 331 * kNotch + kNotch / 2, true, 24,
               "500.5 mm in 331.50 notches: 1.510 mm a notch; with 24 notches a turn the wheel "
               "rolls as 11.53 mm across: --diameter 11.53"},
        // 3141.6 mm in 24 notches at 24 a turn: 1000.003 mm, shown as --diameter's largest,
        // which the option takes.
        Rolled{"AtTheLimit", 3141.6, 24 * kNotch, false, 24,
               "3141.6 mm in 24 notches: 130.900 mm a notch; with 24 notches a turn the wheel "
               "rolls as 1000.00 mm across: --diameter 1000.00"},
        Rolled{"BeyondTheLimit", 100000, 332 * kNotch, false, 24,
               "100000 mm in 332 notches: 301.205 mm a notch; with 24 notches a turn the wheel "
               "rolls as 2301.04 mm across, beyond --diameter's limit of 1000 mm",
               false}));

TEST(CalibratingNothing, NoNetNotchGivesNoFigures) {
  EXPECT_FALSE(Calibrate(1000, 0, false, 24));
  EXPECT_EQ(NoCalibrationLine(1000),
            "no notch counted along 1000 mm (or as many back as forward): nothing to calibrate");
}

// The diameter from a distance a notch, at another count, keeps the rim's length a notch.
TEST(DiameterOf, KeepsTheDistanceANotch) {
  EXPECT_NEAR(DiameterMmOf(3.021, 24) * M_PI / 24, 3.021, 1e-12);
  EXPECT_NEAR(DiameterMmOf(3.021, 18), 17.309, 0.001);
}

}  // namespace
