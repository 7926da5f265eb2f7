// What the program writes on the stand-in platform: on standard output when that output is
// not a terminal (no title, no clearing, a Unicode frame), and on standard error.
#pragma once

#include <cstdio>
#include <numbers>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

inline const std::string kPrompt = "Press both left and right mouse buttons to exit...\n";
inline const std::string kExiting = "Exiting...\n";

// The three lines of a readout whose text between the two edges is `inside`.
inline std::string FramedReadout(const std::string& inside) {
  std::string border;
  for (std::size_t i = 0; i < inside.size(); ++i) border += "\u2550";
  return "\u2554" + border + "\u2557\n\u2551" + inside + "\u2551\n\u255A" + border + "\u255D\n";
}

// A readout's figures as shown.
struct ShownReadout {
  unsigned diff = 0;
  int rpm = 0;
  std::string speed;  // two decimals
};

inline std::vector<ShownReadout> ShownReadouts(const std::string& out) {
  static const std::regex kFigures(R"(DIFF:(\d+)ms --> (\d+) rpm --> (\d+\.\d\d) m/s)");
  std::vector<ShownReadout> readouts;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), kFigures);
       it != std::sregex_iterator(); ++it)
    readouts.push_back(
        {static_cast<unsigned>(std::stoul((*it)[1])), std::stoi((*it)[2]), (*it)[3].str()});
  return readouts;
}

// The figures a turn of `diff` milliseconds gives on a wheel `diameterMm` across: whole rpm,
// and the rim speed as shown, in m/s to two decimals.
inline int RpmFor(unsigned diff) { return static_cast<int>(60000 / diff); }
inline std::string RimSpeedFor(unsigned diff, double diameterMm, int decimals = 2) {
  char speed[32];
  const auto metresPerSecond =
      static_cast<float>(1000.0 / diff * std::numbers::pi * diameterMm / 1000.0);
  std::snprintf(speed, sizeof speed, "%.*f", decimals, static_cast<double>(metresPerSecond));
  return speed;
}

// The first turn only starts the clock.
inline const std::string kFirstReadout = FramedReadout(" DIFF:0ms --> 0 rpm --> 0.00 m/s ");
// With --average, the readout that says the clock started.
inline const std::string kZerosAveraged = FramedReadout(" DIFF:0.00ms --> 0.0 rpm --> 0.00 m/s ");

// The last line when it cannot start, with the error code.
inline std::string EventCreationFailed(unsigned long code) {
  return "CreateEvent failed, le = " + std::to_string(code) + "\n";
}
inline std::string HookInstallationFailed(unsigned long code) {
  return "SetWindowsHookEx() failed, le = " + std::to_string(code) + "\n";
}
// The last line when the wait fails, as when the X display goes.
inline std::string WaitFailed(unsigned long code) {
  return "MsgWaitForMultipleObjects failed, le = " + std::to_string(code) + "\n";
}

// What the event-device source adds to the reason when a mouse could not be opened for want
// of access, to a program that runs as root (so it is not told to become root) and was built
// in `buildFolder`: with the udev rule installed, or the command that installs it.
inline std::string AccessHintForRoot(bool ruleInstalled, const std::string& buildFolder) {
  return "reading mice needs the udev rule 70-tachometer.rules " +
         (ruleInstalled ? std::string("(installed: the user at the seat may read mice once they "
                                      "are plugged in again or at the next login)")
                        : "(not installed: cmake --install " + buildFolder +
                              " --component udev installs it from a build, then plug the mouse "
                              "in again)") +
         ", or membership of the 'input' group";
}

// Said once on falling back to the X display inside a Wayland session: what it cannot see,
// then what gives access to every mouse, as when a mouse cannot be opened.
inline const std::string kWaylandNoticeStart =
    "tachometer: this is a Wayland session, where the X display (Xwayland) sees the pointer "
    "only while it is over an X11 window; to see every mouse: ";
inline std::string WaylandNoticeForRoot(bool ruleInstalled, const std::string& buildFolder) {
  return kWaylandNoticeStart + AccessHintForRoot(ruleInstalled, buildFolder) + "\n";
}

// Said at start when the program watches the pointers of an X display.
inline std::string WatchingXDisplay(const std::string& display) {
  return "tachometer: watching pointers on X display " + display + "\n";
}

// Said of a mouse the event-device source passes over because it can type; `name` as the
// program prints it.
inline std::string NotWatchingTypist(const std::string& node, const std::string& name) {
  return "tachometer: not watching /dev/input/" + node + " \"" + name +
         "\": it can also type text, and keystrokes are not this program's to read\n";
}

// Whether the text holds a control byte other than those `allowed`: one that could move the
// cursor, retitle the terminal or forge a line of its own.
inline bool HasControlByte(const std::string& text, std::string_view allowed = {}) {
  for (const char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 || c == 0x7f) &&
        allowed.find(c) == std::string_view::npos)
      return true;
  return false;
}
