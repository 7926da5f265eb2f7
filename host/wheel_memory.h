// The wheels remembered per mouse (--calibrate MM --device SPEC): read at start when --device
// chose a mouse, used for what --steps and --diameter leave, and saved after a calibration.
// Without --device no file is read or written.
#pragma once

#include <optional>
#include <string>

#include "host/options.h"
#include "platform/platform.h"
#include "tachometer/calibration.h"
#include "tachometer/wheel_store.h"

struct WheelMemory {
  std::string path;  // empty: no mouse chosen, or no folder for the file
  std::optional<MouseIdentity> identity;
  WheelStore store;
  bool writable = false;                   // read, or not there yet: writing it loses no line
  std::optional<RememberedWheel> wheel;    // the chosen mouse's, if one is remembered
  std::optional<SystemWheel> systemWheel;  // the chosen mouse's, if the system knows it
  bool stepsGiven = false;  // the notches a turn in use came from --steps, now or when saved
};

// After ChooseDevices: the remembered wheels, each line that cannot be read named on standard
// error, and a file that cannot be read said so there; the run goes on either way.
WheelMemory RecallWheels();

// The chosen mouse's wheel in `options`. Its notches a turn, unless --steps gave some: the
// remembered wheel's where --steps gave them when it was saved, else the system's count for
// the mouse, else the build's. Unless --diameter was given, the remembered wheel's diameter
// that makes its distance a notch at that count. What is used is said on standard error,
// once each.
void UseRememberedWheel(WheelMemory& memory, Options& options);

// After a calibration with --device: the chosen mouse's line saved, and where said on
// standard error, with a word when other mice share its identity. Nothing is written over a
// file that could not be read.
void RememberWheel(WheelMemory& memory, const Calibration& calibration);
