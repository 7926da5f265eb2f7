// The units the speed can be shown in (--unit): one table for the option, the readout, the
// log and the summary.
#pragma once

#include <string_view>

#include "tachometer/unit_table.h"

struct SpeedUnit {
  std::string_view symbol;   // as --unit takes it and the readout shows it
  std::string_view column;   // the log's name for the speed
  double perMetrePerSecond;  // how many of the unit make 1 m/s
};

// 1 ft = 0.3048 m, 1 mile = 1609.344 m.
inline constexpr SpeedUnit kSpeedUnits[] = {
    {"m/s", "speed_m_s", 1.0},
    {"m/min", "speed_m_min", 60.0},
    {"km/h", "speed_km_h", 3.6},
    {"ft/min", "speed_ft_min", 60.0 / 0.3048},
    {"mph", "speed_mph", 3600.0 / 1609.344},
};
inline constexpr const SpeedUnit& kMetresPerSecond = kSpeedUnits[0];

// The unit --unit names, or nullptr.
inline const SpeedUnit* FindSpeedUnit(std::string_view symbol) {
  return FindUnit(kSpeedUnits, symbol);
}
