// What the program writes to standard output on the stand-in platform when that output is
// not a terminal: no title, no clearing, a Unicode frame.
#pragma once

#include <string>

inline const std::string kPrompt = "Press both left and right mouse buttons to exit...\n";
inline const std::string kExiting = "Exiting...\n";

// The three lines of a readout whose text between the two edges is `inside`.
inline std::string FramedReadout(const std::string& inside) {
  std::string border;
  for (std::size_t i = 0; i < inside.size(); ++i) border += "\u2550";
  return "\u2554" + border + "\u2557\n\u2551" + inside + "\u2551\n\u255A" + border + "\u255D\n";
}

// The first turn only starts the clock.
inline const std::string kFirstReadout = FramedReadout(" DIFF:0ms --> 0 rpm --> 0.00 m/s ");
