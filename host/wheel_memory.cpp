/*
 * Reads, applies and saves the wheel figures remembered for the chosen mouse, all through one
 * shared WheelMemory. RecallWheels fills it with the mouse's identity, the system's count, the
 * file's path and its parsed lines. UseRememberedWheel then fills the notches and diameter in
 * Options that the options left open. RememberWheel writes the store back after a calibration.
 * They must run in that order: RememberWheel reads the `stepsGiven` that UseRememberedWheel sets,
 * and `writable` keeps a file that could not be read from being overwritten.
 */
#include "host/wheel_memory.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>

#include "platform/common/printable_text.h"

namespace {

// Three decimals, as the file keeps them: 0.5 mm and 24 notches read "0.500 mm a notch, 24 notches
// a turn".
std::string Figures(const RememberedWheel& wheel) {
  char text[120];
  std::snprintf(text, sizeof text, "%.3f mm a notch, %d notches a turn", wheel.mmPerNotch,
                static_cast<int>(wheel.notchesPerTurn));
  return text;
}

// The system's count for the chosen mouse in `options`, said on standard error.
void UseSystemWheel(const WheelMemory& memory, Options& options) {
  // Dereferences both optionals without a check; the only caller first tests that `systemWheel`
  // and `identity` are set.
  const SystemWheel& wheel = *memory.systemWheel;
  options.notchesPerTurn = wheel.notchesPerTurn;
  std::cerr << "tachometer: " << wheel.notchesPerTurn
            << " notches a turn, as the system knows this mouse (" << memory.identity->key
            << ") by its " << wheel.property << "; --steps sets another" << std::endl;
}

}  // namespace

WheelMemory RecallWheels() {
  WheelMemory memory;
  memory.identity = ChosenMouseIdentity();
  memory.systemWheel = ChosenMouseSystemWheel();
  // With no identity the path stays empty, so RememberWheel later saves nothing and says nothing.
  if (!memory.identity) return memory;
  std::string why;
  memory.path = WheelFilePath(&why);
  if (memory.path.empty()) {
    std::cerr << "tachometer: no wheel can be remembered for this mouse: " << why << std::endl;
    return memory;
  }
  std::string text;
  if (!ReadWholeFile(memory.path, &text)) {
    // A file that is not there yet may be written, since no line can be lost; any other failure
    // leaves `writable` false.
    memory.writable = errno == ENOENT;
    if (!memory.writable)
      std::cerr << "tachometer: cannot read the remembered wheels in " << PrintableText(memory.path)
                << ": " << std::strerror(errno) << "; the options' and the build's figures count"
                << std::endl;
    return memory;
  }
  // Damaged lines still leave the file writable: they are named here and, as the message says,
  // kept.
  memory.writable = true;
  memory.store = WheelStore::Parse(text);
  for (std::size_t line : memory.store.DamagedLines())
    std::cerr << "tachometer: " << PrintableText(memory.path) << " line " << line
              << " cannot be read: it is skipped, and kept as it is" << std::endl;
  memory.wheel = memory.store.Find(memory.identity->key);
  return memory;
}

void UseRememberedWheel(WheelMemory& memory, Options& options) {
  // Starts from this run's --steps and turns true when the remembered count, itself once from
  // --steps, is used. It is saved with the wheel, so a count given by --steps keeps outranking the
  // system's in later runs.
  memory.stepsGiven = options.stepsGiven;
  // The notches a turn: --steps; the remembered wheel's where --steps gave them; the system's.
  if (!options.stepsGiven && memory.wheel && memory.wheel->stepsGiven) {
    options.notchesPerTurn = memory.wheel->notchesPerTurn;
    memory.stepsGiven = true;
  } else if (!options.stepsGiven && memory.systemWheel && memory.identity) {
    UseSystemWheel(memory, options);
  }
  // With nothing remembered, the diameter stays the option's or the build's.
  if (!memory.wheel) return;
  const RememberedWheel& wheel = *memory.wheel;
  // The diameter is derived at the count in use, so the remembered distance a notch still holds
  // when --steps or the system changed the count.
  if (!options.diameterGiven)
    options.diameterMm = DiameterMmOf(wheel.mmPerNotch, options.notchesPerTurn);
  // Its count may have given way to --steps or to the system's: the one counted is said too.
  const std::string otherCount =
      options.notchesPerTurn == wheel.notchesPerTurn
          ? ""
          : "; " + std::to_string(options.notchesPerTurn) + " notches a turn in this run";
  std::cerr << "tachometer: using the wheel remembered for this mouse in "
            << PrintableText(memory.path) << ": " << Figures(wheel) << otherCount
            << (options.diameterGiven ? "; --diameter overrules its distance a notch" : "")
            << std::endl;
}

void RememberWheel(WheelMemory& memory, const Calibration& calibration) {
  // Nothing is written without a chosen mouse or a folder for the file; RecallWheels has already
  // said why when there is no path.
  if (!memory.identity || memory.path.empty()) return;
  const std::string shownPath = PrintableText(memory.path);
  if (!memory.writable) {
    std::cerr << "tachometer: not saved: " << shownPath
              << " could not be read, and writing it would lose its lines" << std::endl;
    return;
  }
  // To 1/1000 mm, as the file keeps it.
  const RememberedWheel wheel{std::round(calibration.MmPerNotch() * 1000) / 1000,
                              calibration.notchesPerTurn, memory.stepsGiven};
  memory.store.Put(memory.identity->key, wheel);
  // The whole file is replaced by the store's text rather than appended to.
  if (!ReplaceFileWhole(memory.path, memory.store.Text())) {
    std::cerr << "tachometer: cannot save the wheel in " << shownPath << ": "
              << std::strerror(errno) << std::endl;
    return;
  }
  std::cerr << "tachometer: saved for this mouse (" << memory.identity->key << ") in " << shownPath
            << ": " << Figures(wheel) << std::endl;
  if (memory.identity->shared)
    std::cerr << "tachometer: this mouse gives no serial number, so mice that look the same to "
                 "the system (two of one model, mice behind one receiver) share what is saved "
                 "for it"
              << std::endl;
}
