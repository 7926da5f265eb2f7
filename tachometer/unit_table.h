// Finding a unit by the symbol --unit names, in the speeds' table or the lengths'.
#pragma once

#include <cstddef>
#include <string_view>

// The unit of `units` whose symbol is `symbol`, or nullptr.
template <typename Unit, std::size_t N>
const Unit* FindUnit(const Unit (&units)[N], std::string_view symbol) {
  for (const Unit& unit : units)
    if (unit.symbol == symbol) return &unit;
  return nullptr;
}
