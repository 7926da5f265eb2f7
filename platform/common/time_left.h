// What is left of a span of time once part of it has gone: the one rule behind every wait's
// time-out.
#pragma once

#include "platform/platform.h"

// The milliseconds left of `span` once `elapsed` of it have gone; 0 once it all has. Both on
// one wrapping 32-bit clock, `elapsed` taken as a difference of two of its readings.
constexpr DWORD TimeLeft(DWORD span, DWORD elapsed) { return elapsed >= span ? 0 : span - elapsed; }
