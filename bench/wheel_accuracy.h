// How truly the shipped program reads a wheel spun at a known speed.
//
// A simulated wheel of WHEEL_NOTCHES_PER_TURN notches turns at a steady speed under a mouse
// that is polled at a fixed rate: each poll that finds steps passed since the last one (a
// notch each, or a fraction of one on a mouse with a resolution multiplier) sends one report
// carrying them all, as a USB mouse does. The poll grid has a random phase
// to the wheel (a fixed seed per case). Like a real wheel's detents, its steps are unevenly
// placed: each off its place by a fixed amount of up to kUnevenPitch of a pitch. And each
// case's wheel turns kOffTheGrid times its named speed, so that its turns are no whole number
// of polls: there, timing a turn from one end to the other is exact by alignment, which would
// hide its error. The reports are played in real time; the truth is the schedule meant, so a
// report the player sends late counts against the reading.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

// The cases: the wheel's speeds and the mouse's polling rates.
inline const std::vector<std::int64_t> kWheelRpm = {30, 100, 300, 600, 1200, 3000, 6000};
inline const std::vector<std::int64_t> kPollHz = {125, 1000, 8000};

inline constexpr double kOffTheGrid = 1.0137;
inline constexpr double kUnevenPitch = 0.03;

struct WheelCase {
  std::int64_t rpm = 0;  // the speed the case is named by; the wheel turns kOffTheGrid times it
  std::int64_t pollHz = 0;
  int multiplier = 1;  // the mouse's steps a notch: its wheel's resolution multiplier
};

// One report of the mouse: when, from the start of the spin, and the steps it carries.
struct WheelReport {
  std::chrono::nanoseconds at{0};
  int steps = 0;
};

// The reports that spin the wheel `turns` full turns, polled at a phase drawn from `seed`.
std::vector<WheelReport> SpinSchedule(const WheelCase& wheel, int turns, unsigned seed);

// The turn times of the program's readouts (DIFF), in milliseconds, in order.
std::vector<double> TurnTimes(const std::string& output);

// A mouse that the program watches.
class WheelMouse {
 public:
  virtual ~WheelMouse() = default;
  // Sends one report of `steps` steps of the wheel, all one way, now.
  virtual void Report(int steps) = 0;
  // Steps a notch: a wheel with a resolution multiplier reports fractions of a notch.
  virtual int Multiplier() const { return 1; }
  // Holds both main buttons down: the program ends.
  virtual void Chord() = 0;
  // The time the input stack put on each notch sent since the last call, in milliseconds
  // on the monotonic clock, in order; none where it stamps a report as it is sent.
  virtual std::vector<double> TakeStampsMs() { return {}; }
};

// Starts the program with `arguments`, watching the mouse, and waits for its prompt; null,
// with *why set, if it does not come to watch it.
using ProgramStarter = std::function<std::unique_ptr<Program>(
    const std::vector<std::string>& arguments, std::string* why)>;

// The whole measurement of one case, state.range(0) rpm at state.range(1) polls a second:
// each iteration starts the program afresh, spins the wheel and reads the readouts. Its
// counters, errors in % of the true turn time:
// - median_error_pct, worst_error_pct: the readouts' turn times (the first left out);
// - bound_pct: one poll interval and a millisecond of clock;
// - delivered_worst_error_pct: the turn times as the reports really went out, which is the
//   polling's own error and the player's delays;
// - stamp_lag_ms_worst: how far the input stack's stamp of a turn's end trailed its report;
// - program_worst_error_pct: the readouts against the turns by those stamps, the program's
//   own error (only while every turn played got its readout);
// - turns, turns_played; and how the player kept pace: reports_per_s, on_time_pct (reports
//   sent within one poll interval of their time), late_us_median, late_us_worst.
void MeasureAccuracy(benchmark::State& state, WheelMouse& mouse, const ProgramStarter& start);

// The same with --average 1 for `wheel`: each averaged readout, as logged to the microsecond,
// against the true mean of the turns it averages (the log's turns column says which), over a
// longer spin whose last turns are shown once their second is over. Beside the readouts'
// errors, ends_median_error_pct and ends_worst_error_pct: the same turns timed from one end
// to the other on the same reports, by their stamps, as the program did before it fitted
// every report; fit_estimate_pct: the median of about one poll over √N and the time fitted,
// N a readout's reports (an estimate of the fit's error, not a bound); windows_held_up: the
// readouts with a report that went out more than a poll late; program_worst_error_pct here:
// against the fit of the same reports by their stamps, worked out by the book. bound_pct is
// one poll interval and `clockStepMs` (the step of the source's stamps: 0.001 ms on event
// devices, 1 ms on X) over the time a whole second's readout averages, the bound of the ends;
// worst_pct_of_own_bound is the worst readout's error over its own bound (a readout of fewer
// turns, as a spin's last, has a wider one); also turns_averaged_median and readouts.
void MeasureAveragedAccuracy(benchmark::State& state, const WheelCase& wheel, WheelMouse& mouse,
                             const ProgramStarter& start, double clockStepMs);

// Registers BM_Accuracy/<source>/<rpm>/<poll Hz>/avg1s for every case, each run by `run`.
using AveragedAccuracyRun = std::function<void(benchmark::State&, const WheelCase&)>;
bool RegisterAveragedAccuracy(const std::string& source, const AveragedAccuracyRun& run);
