// The notches a turn read from the system's mouse database (platform/common/system_wheel.cpp).
#include "platform/common/system_wheel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One case for SystemWheelFrom, given the raw text of the count and angle properties.
struct Properties {
  std::string name;
  const char* count;  // MOUSE_WHEEL_CLICK_COUNT; null: not set
  const char* angle;  // MOUSE_WHEEL_CLICK_ANGLE; likewise
  // Otherwise 360 divided by the angle's magnitude when it divides evenly (20 gives 18, 23 gives
  // none), or the count's magnitude up to 1000. Text with trailing characters, fractions, and zero
  // all fail, and a failed count falls back to the angle.
  int notches;        // 0: none known
  // The name of the property that supplied the count; empty when none is expected.
  std::string property;
};

void PrintTo(const Properties& p, std::ostream* os) { *os << p.name; }

class SystemWheelFromProperties : public ::testing::TestWithParam<Properties> {};

TEST_P(SystemWheelFromProperties, IsTheCountElseAnAngleThatDividesATurn) {
  const Properties& p = GetParam();
  const std::optional<SystemWheel> wheel = SystemWheelFrom(p.count, p.angle);
  if (p.notches == 0) {
    // The streamed text is evaluated only when the check fails, that is when wheel holds a value,
    // so the dereference is never of an empty optional.
    EXPECT_FALSE(wheel) << wheel->notchesPerTurn << " from " << wheel->property;
    return;
  }
  // ASSERT stops the test before the lines below dereference an empty optional.
  ASSERT_TRUE(wheel);
  EXPECT_EQ(wheel->notchesPerTurn, p.notches);
  EXPECT_EQ(wheel->property, p.property);
}

// The names a case expects in SystemWheel::property, depending on which value won.
const char* const kCount = "MOUSE_WHEEL_CLICK_COUNT";
const char* const kAngle = "MOUSE_WHEEL_CLICK_ANGLE";

// The values as Debian's hwdb gives them (an MX Master 2s: 24 and 15; a Zowie FK2: 16 and 23;
// an M325: angle 20), and the ones a local entry may get wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemWheelFromProperties,
    ::testing::Values(Properties{"CountAlone", "24", nullptr, 24, kCount},
                      Properties{"AngleAlone", nullptr, "20", 18, kAngle},
                      Properties{"CountWinsOverAngle", "16", "23", 16, kCount},
                      Properties{"BothAgreeing", "24", "15", 24, kCount},
                      Properties{"AngleNotDividingATurn", nullptr, "23", 0, ""},
                      Properties{"NegativeCount", "-18", nullptr, 18, kCount},
                      Properties{"NegativeAngle", nullptr, "-15", 24, kAngle},
                      Properties{"ZeroCount", "0", nullptr, 0, ""},
                      Properties{"ZeroAngle", nullptr, "0", 0, ""},
                      Properties{"ZeroCountFallsToAngle", "0", "20", 18, kAngle},
                      Properties{"GarbageCount", "many", nullptr, 0, ""},
                      Properties{"GarbageCountFallsToAngle", "24x", "15", 24, kAngle},
                      Properties{"FractionalCount", "24.5", nullptr, 0, ""},
                      Properties{"EmptyValues", "", "", 0, ""},
                      Properties{"MostNotches", "1000", nullptr, 1000, kCount},
                      Properties{"BeyondMostNotches", "1001", nullptr, 0, ""},
                      Properties{"FarBeyondLong", "99999999999999999999999", nullptr, 0, ""},
                      Properties{"OneDegree", nullptr, "1", 360, kAngle},
                      Properties{"AWholeTurnANotch", nullptr, "360", 1, kAngle},
                      Properties{"AngleBeyondATurn", nullptr, "720", 0, ""},
                      Properties{"None", nullptr, nullptr, 0, ""}),
    [](const ::testing::TestParamInfo<Properties>& param) { return param.param.name; });

}  // namespace
