// The units a count's length can be shown in (--unit with --count): one table for the option,
// the readout, the log and the summary.
#pragma once

#include <string_view>

#include "tachometer/unit_table.h"

struct LengthUnit {
  std::string_view symbol;  // as --unit takes it and the readout shows it
  std::string_view column;  // the log's name for the length
  double perMetre;          // how many of the unit make 1 m
};

// 1 in = 0.0254 m, 1 ft = 0.3048 m, 1 yd = 0.9144 m.
inline constexpr LengthUnit kLengthUnits[] = {
    {"m", "length_m", 1.0},
    {"ft", "length_ft", 1.0 / 0.3048},
    {"yd", "length_yd", 1.0 / 0.9144},
    {"in", "length_in", 1.0 / 0.0254},
};
inline constexpr const LengthUnit& kMetres = kLengthUnits[0];

// The unit --unit names, or nullptr.
inline const LengthUnit* FindLengthUnit(std::string_view symbol) {
  return FindUnit(kLengthUnits, symbol);
}
