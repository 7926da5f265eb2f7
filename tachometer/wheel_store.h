// The remembered wheels (--calibrate MM --device SPEC): a plain text file, a line per mouse,
//   3.021 24 given /dev/input/by-id/usb-Logitech_USB_Optical_Mouse-event-mouse
// the distance a notch in millimetres, the notches a turn the calibration used, whether
// --steps gave them ("given", else "default"), and the mouse's key (MouseIdentity), the rest
// of the line. The text is read and written here; the file itself by the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct RememberedWheel {
  double mmPerNotch = 0;  // to 1/1000 mm
  std::int32_t notchesPerTurn = 0;
  bool stepsGiven = false;  // --steps gave notchesPerTurn
  bool operator==(const RememberedWheel&) const = default;
};

class WheelStore {
 public:
  // The file's text; every line that cannot be read is kept as it is, and its number (from 1)
  // is in DamagedLines.
  static WheelStore Parse(std::string_view text);

  const std::vector<std::size_t>& DamagedLines() const { return damaged_; }
  std::optional<RememberedWheel> Find(std::string_view key) const;
  // Replaces the mouse's line where it was, or adds one at the end.
  void Put(const std::string& key, const RememberedWheel& wheel);
  // The file's text: every line, damaged ones as they were, each with its line end.
  std::string Text() const;

 private:
  struct Line {
    std::string text;
    std::optional<std::string> key;  // none: a line that could not be read
    RememberedWheel wheel;
  };
  std::vector<Line> lines_;
  std::vector<std::size_t> damaged_;
};

// One mouse's line, without its line end.
std::string WheelLine(const std::string& key, const RememberedWheel& wheel);
