#include "bench/wheel_accuracy.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <random>
#include <thread>

#include "bench/live_program.h"

namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t kNotchesPerTurn = WHEEL_NOTCHES_PER_TURN;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// The true time of a turn.
double TurnMs(const WheelCase& wheel) {
  return 60000.0 / (static_cast<double>(wheel.rpm) * kOffTheGrid);
}

// Turns measured in one iteration: about 2.5 s of spinning, and never fewer than four. An
// iteration then lasts more than 5 × Google Benchmark's least time (0.5 s), so it runs one.
int TurnsToMeasure(const WheelCase& wheel) {
  return std::max(4, static_cast<int>(std::ceil(2500 / TurnMs(wheel))));
}

// With --average 1: about 4.5 s of spinning, so that four readouts or more average a whole
// second each, and never fewer than four turns.
int TurnsToAverage(const WheelCase& wheel) {
  return std::max(4, static_cast<int>(std::ceil(4500 / TurnMs(wheel))));
}

std::int64_t StepsPerTurn(const WheelCase& wheel) { return kNotchesPerTurn * wheel.multiplier; }

// How far each step of a turn is off its place, in pitches: the same wheel in every case.
double StepOffset(std::int64_t step, std::int64_t stepsPerTurn) {
  static const std::vector<double> offsets = [] {
    std::mt19937 random(24);
    std::uniform_real_distribution<double> offset(-kUnevenPitch, kUnevenPitch);
    std::vector<double> made(WHEEL_NOTCHES_PER_TURN * 8);
    for (double& each : made) each = offset(random);
    return made;
  }();
  return offsets[static_cast<std::size_t>(step % stepsPerTurn) % offsets.size()];
}

// Steps passed `t` nanoseconds into the spin, each at its own place: step s at s + its offset.
std::int64_t StepsBy(const WheelCase& wheel, std::int64_t t) {
  const double pitches =
      static_cast<double>(t) / 1e6 / TurnMs(wheel) * static_cast<double>(StepsPerTurn(wheel));
  std::int64_t nearest = std::llround(pitches);
  if (nearest > 0 &&
      static_cast<double>(nearest) + StepOffset(nearest, StepsPerTurn(wheel)) > pitches)
    --nearest;
  return std::max<std::int64_t>(0, nearest);
}

// How closely the reports went out when they were meant to, over every spin.
struct Pacing {
  std::vector<double> lateUs;  // per report, after its time in the schedule
  double seconds = 0;          // from the start of each spin to its last report
  bool realTime = false;       // the player ran at a real-time priority
};

// The time from each end to the next, in order.
std::vector<double> Differences(const std::vector<double>& ends) {
  std::vector<double> differences;
  for (std::size_t i = 1; i < ends.size(); ++i) differences.push_back(ends[i] - ends[i - 1]);
  return differences;
}

// One spin, as meant and as played.
struct Spin {
  std::vector<WheelReport> reports;
  std::int64_t startNs = 0;          // when the spin began, on the monotonic clock
  std::vector<std::int64_t> sentNs;  // when each report went out, on the monotonic clock
  std::vector<double> stampsMs;      // the input stack's stamp of each step, where it tells
  std::int64_t stepsPerTurn = kNotchesPerTurn;

  // The report that completed each turn, by its index.
  std::vector<std::size_t> TurnEndReports() const {
    std::vector<std::size_t> ends;
    std::int64_t steps = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const std::int64_t turnsBefore = steps / stepsPerTurn;
      steps += reports[i].steps;
      for (std::int64_t turn = turnsBefore; turn < steps / stepsPerTurn; ++turn) ends.push_back(i);
    }
    return ends;
  }

  // The steps passed by each report.
  std::vector<std::int64_t> StepsByReport() const {
    std::vector<std::int64_t> passed;
    std::int64_t steps = 0;
    for (const WheelReport& report : reports) passed.push_back(steps += report.steps);
    return passed;
  }

  // How late a report went out after its time in the schedule.
  std::int64_t LateNs(std::size_t report) const {
    return sentNs[report] - startNs - reports[report].at.count();
  }

  // When each turn ended as the reports went out: at the report that completed it, in ms.
  std::vector<double> DeliveredEndsMs() const {
    std::vector<double> ends;
    for (const std::size_t report : TurnEndReports())
      ends.push_back(static_cast<double>(sentNs[report]) / 1e6);
    return ends;
  }

  // The same by the stamps of the steps that completed the turns, or as delivered where
  // the stamps are the delivery times themselves.
  std::vector<double> StampedEndsMs() const {
    const std::vector<double> delivered = DeliveredEndsMs();
    const std::size_t turns = delivered.size();
    const auto perTurn = static_cast<std::size_t>(stepsPerTurn);
    if (stampsMs.size() < turns * perTurn) return delivered;
    std::vector<double> ends;
    for (std::size_t turn = 1; turn <= turns; ++turn) ends.push_back(stampsMs[turn * perTurn - 1]);
    return ends;
  }
};

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * kNanosecondsPerSecond + t.tv_nsec;
}

std::int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanoseconds(now);
}

// A mouse reports on the USB's clock and the kernel stamps it at once, whatever else the
// machine does: the player asks for a real-time priority to come close, where it may.
class RealTimePriority {
 public:
  RealTimePriority() {
    pthread_getschedparam(pthread_self(), &policy_, &param_);
    sched_param fifo{};
    fifo.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    granted_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo) == 0;
  }
  ~RealTimePriority() {
    if (granted_) pthread_setschedparam(pthread_self(), policy_, &param_);
  }
  RealTimePriority(const RealTimePriority&) = delete;
  RealTimePriority& operator=(const RealTimePriority&) = delete;
  bool granted() const { return granted_; }

 private:
  int policy_ = SCHED_OTHER;
  sched_param param_{};
  bool granted_ = false;
};

void Play(Spin& spin, WheelMouse& mouse, Pacing& pacing) {
  const RealTimePriority priority;
  pacing.realTime = priority.granted();
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const std::int64_t startNs = Nanoseconds(start);
  spin.startNs = startNs;
  for (const WheelReport& report : spin.reports) {
    SleepUntil(After(start, report.at.count()));
    spin.sentNs.push_back(Now());
    mouse.Report(report.steps);
    const std::int64_t late = spin.sentNs.back() - startNs - report.at.count();
    pacing.lateUs.push_back(static_cast<double>(late) / 1e3);
  }
  pacing.seconds += static_cast<double>(Now() - startNs) / 1e9;
}

// Plays the spin to a program that watches the mouse and ends it; the turn times it showed.
// `settle`: how long the program is given after the last report to take it in and show it.
std::vector<double> ReadoutsOfSpin(Program& program, WheelMouse& mouse, Spin& spin, Pacing& pacing,
                                   std::string* why, milliseconds settle = milliseconds(300)) {
  {
    OutputReader reader(program);
    Play(spin, mouse, pacing);
    std::this_thread::sleep_for(settle);
  }
  spin.stampsMs = mouse.TakeStampsMs();
  mouse.Chord();
  if (program.WaitForExit(milliseconds(5000)) != 0) {
    *why = "the program did not end cleanly";
    return {};
  }
  return TurnTimes(program.out());
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Worst(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

void ReportPacing(benchmark::State& state, const WheelCase& wheel, const Pacing& pacing) {
  const double intervalUs = 1e6 / static_cast<double>(wheel.pollHz);
  const auto onTime = std::count_if(pacing.lateUs.begin(), pacing.lateUs.end(),
                                    [&](double late) { return late < intervalUs; });
  const auto reports = static_cast<double>(pacing.lateUs.size());
  state.counters["reports_per_s"] = reports / pacing.seconds;
  state.counters["late_us_median"] = Median(pacing.lateUs);
  state.counters["late_us_worst"] = Worst(pacing.lateUs);
  state.counters["on_time_pct"] = 100.0 * static_cast<double>(onTime) / reports;
  state.counters["player_realtime"] = pacing.realTime;
}

// Each turn time's error against the true one, in % of the true one.
std::vector<double> ErrorsPct(const std::vector<double>& turnMs, const std::vector<double>& truth,
                              double trueMs) {
  std::vector<double> errors;
  for (std::size_t i = 0; i < turnMs.size(); ++i)
    errors.push_back(std::abs(turnMs[i] - truth[i]) / trueMs * 100);
  return errors;
}

// The turn times read and played, over every spin.
struct Turns {
  std::vector<double> readMs;       // the readouts after the first of each spin
  std::vector<double> deliveredMs;  // as the reports went out
  std::vector<double> stampLagMs;   // of each turn's end, the stamp's behind the delivery
  // Each readout against the same turn by the input stack's stamps, while every spin showed
  // one readout for each turn it played: the program's own error, nobody else's.
  std::vector<double> programErrorsPct;
  bool oneReadoutPerTurn = true;
};

void ReportAccuracy(benchmark::State& state, const WheelCase& wheel, const Turns& turns) {
  const double trueMs = TurnMs(wheel);
  const std::vector<double> truth(std::max(turns.readMs.size(), turns.deliveredMs.size()), trueMs);
  const std::vector<double> errors = ErrorsPct(turns.readMs, truth, trueMs);
  state.counters["median_error_pct"] = Median(errors);
  state.counters["worst_error_pct"] = Worst(errors);
  // The report that completes a turn comes up to one poll interval after the notch did,
  // and the clock reads whole milliseconds.
  state.counters["bound_pct"] = (1000.0 / static_cast<double>(wheel.pollHz) + 1) / trueMs * 100;
  state.counters["true_turn_ms"] = trueMs;
  state.counters["median_turn_ms"] = Median(turns.readMs);
  state.counters["turns"] = static_cast<double>(turns.readMs.size());
  state.counters["turns_played"] = static_cast<double>(turns.deliveredMs.size());
  state.counters["delivered_worst_error_pct"] = Worst(ErrorsPct(turns.deliveredMs, truth, trueMs));
  state.counters["stamp_lag_ms_worst"] = Worst(turns.stampLagMs);
  if (turns.oneReadoutPerTurn)
    state.counters["program_worst_error_pct"] = Worst(turns.programErrorsPct);
}

// Adds one spin's readouts, the first left out, and its turns as delivered and stamped.
void AddSpin(Turns& turns, const std::vector<double>& readouts, const Spin& spin, double trueMs) {
  const std::vector<double> read(readouts.begin() + 1, readouts.end());
  const std::vector<double> deliveredEnds = spin.DeliveredEndsMs();
  const std::vector<double> stampedEnds = spin.StampedEndsMs();
  const std::vector<double> delivered = Differences(deliveredEnds);
  const std::vector<double> stamped = Differences(stampedEnds);
  turns.readMs.insert(turns.readMs.end(), read.begin(), read.end());
  turns.deliveredMs.insert(turns.deliveredMs.end(), delivered.begin(), delivered.end());
  for (std::size_t i = 0; i < deliveredEnds.size(); ++i)
    turns.stampLagMs.push_back(stampedEnds[i] - deliveredEnds[i]);
  turns.oneReadoutPerTurn = turns.oneReadoutPerTurn && read.size() == stamped.size();
  if (!turns.oneReadoutPerTurn) return;
  const std::vector<double> errors = ErrorsPct(read, stamped, trueMs);
  turns.programErrorsPct.insert(turns.programErrorsPct.end(), errors.begin(), errors.end());
}

// ---- Averaged readouts (--average 1).

// Each averaged readout as the log has it: the mean turn time to the microsecond, which the
// screen rounds to 0.01 ms (at 6,000 rpm that alone is up to 0.05 %), and the turns it averages.
struct LoggedReadouts {
  std::vector<double> turnMs;
  std::vector<int> turns;
};

// Lines of time,turn_ms,rpm,speed,turns after the header.
LoggedReadouts ReadLog(const std::string& path) {
  std::ifstream log(path);
  LoggedReadouts logged;
  std::string line;
  for (bool header = true; std::getline(log, line); header = false) {
    if (header) continue;
    logged.turnMs.push_back(std::strtod(line.c_str() + line.find(',') + 1, nullptr));
    logged.turns.push_back(std::atoi(line.c_str() + line.rfind(',') + 1));
  }
  return logged;
}

// The mean of each group of turns: from the end of the one before the group to the end of
// its last, over their number. `ends` counts from the turn that started the clock.
std::vector<double> GroupMeans(const std::vector<double>& ends, const std::vector<int>& groups) {
  std::vector<double> means;
  std::size_t first = 0;
  for (const int turns : groups) {
    const std::size_t last = first + static_cast<std::size_t>(turns);
    if (last >= ends.size()) break;
    means.push_back((ends[last] - ends[first]) / turns);
    first = last;
  }
  return means;
}

// The averaged readouts over every spin, with the turns each averages.
struct Averages {
  std::vector<double> readMs;
  std::vector<int> turns;
  std::vector<double> deliveredMs;  // the same groups as the reports went out
  std::vector<double> endToEndMs;   // the same groups from end to end, by the stack's stamps
  std::vector<double> stampLagMs;   // of each turn's end, the stamp's behind the delivery
  std::vector<double> referenceMs;  // the fit of the same reports by their stamps, by the book
  // For each readout, about one poll over √N and the time fitted, N its reports: an estimate
  // of the fit's error, not a bound.
  std::vector<double> estimatesPct;
  int windowsHeldUp = 0;  // readouts with a report that went out more than a poll late
  int turnsPlayed = 0;
};

// One point of the fit: its time by the input stack's stamp, the notches passed by then.
struct FitPoint {
  double ms;
  std::int64_t steps;
};

// The points the program fits from the end of turn `first` (counted from 1) to the end of turn
// `last`: a report each, or where the stack stamps each step (X passes a report of k notches
// on as k clicks, each its own notification), a step each.
std::vector<FitPoint> FitPoints(const Spin& spin, std::size_t first, std::size_t last) {
  std::vector<FitPoint> points;
  const auto fromStep = static_cast<std::int64_t>(first) * spin.stepsPerTurn;
  const auto toStep = static_cast<std::int64_t>(last) * spin.stepsPerTurn;
  if (spin.stampsMs.size() >= static_cast<std::size_t>(toStep)) {
    for (std::int64_t step = fromStep; step <= toStep; ++step)
      points.push_back({spin.stampsMs[static_cast<std::size_t>(step - 1)], step});
    return points;
  }
  const std::vector<std::int64_t> steps = spin.StepsByReport();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const bool endsFirst = steps[i] >= fromStep && (i == 0 || steps[i - 1] < fromStep);
    if ((steps[i] > fromStep || endsFirst) && steps[i] - spin.reports[i].steps < toStep)
      points.push_back({static_cast<double>(spin.sentNs[i]) / 1e6, steps[i]});
  }
  return points;
}

// The turn time of the least-squares line through `points`, each notch position with an
// intercept of its own: the fit the program should have made, worked out here by the book,
// each position's points about their means.
double ReferenceFitMs(const std::vector<FitPoint>& points, const WheelCase& wheel) {
  const auto notches = [&](const FitPoint& p) {
    return static_cast<double>(p.steps) / wheel.multiplier;
  };
  const auto positionOf = [&](const FitPoint& p) {
    return static_cast<std::size_t>((p.steps / wheel.multiplier) % kNotchesPerTurn);
  };
  std::vector<double> n(kNotchesPerTurn), t(kNotchesPerTurn), y(kNotchesPerTurn);
  for (const FitPoint& p : points) {
    n[positionOf(p)] += 1;
    t[positionOf(p)] += p.ms - points.front().ms;
    y[positionOf(p)] += notches(p);
  }
  double products = 0, squares = 0;
  for (const FitPoint& p : points) {
    const std::size_t k = positionOf(p);
    if (n[k] < 2) continue;
    const double dt = p.ms - points.front().ms - t[k] / n[k];
    products += dt * (notches(p) - y[k] / n[k]);
    squares += dt * dt;
  }
  return static_cast<double>(kNotchesPerTurn) * squares / products;
}

// Each group's reports, as counted from the report that ended the turn before it to the one
// that ended its last: the fit the program should have made of them, the estimate of its
// error, and whether one of them went out more than a poll interval late.
void AddWindows(Averages& averages, const WheelCase& wheel, const std::vector<int>& groups,
                const Spin& spin, const std::vector<double>& stampedEnds) {
  const std::vector<std::size_t> endReports = spin.TurnEndReports();
  const double pollMs = 1000.0 / static_cast<double>(wheel.pollHz);
  std::size_t first = 0;
  for (const int turns : groups) {
    const std::size_t last = first + static_cast<std::size_t>(turns);
    const std::size_t from = endReports[first];
    const std::size_t to = endReports[last];
    averages.referenceMs.push_back(ReferenceFitMs(FitPoints(spin, first + 1, last + 1), wheel));
    const auto reports = static_cast<double>(to - from + 1);
    const double spanMs = stampedEnds[last] - stampedEnds[first];
    averages.estimatesPct.push_back(pollMs / (std::sqrt(reports) * spanMs) * 100);
    bool heldUp = false;
    for (std::size_t i = from; i <= to; ++i)
      heldUp = heldUp || static_cast<double>(spin.LateNs(i)) / 1e6 > pollMs;
    averages.windowsHeldUp += heldUp;
    first = last;
  }
}

// Adds one spin: its readouts after the first, which only starts the clock, as its log has
// them, one line for each readout on the screen.
bool AddAveragedSpin(Averages& averages, std::size_t readoutsShown, const LoggedReadouts& logged,
                     const Spin& spin, const WheelCase& wheel) {
  if (logged.turns.size() != readoutsShown || readoutsShown < 2) return false;
  const std::vector<int> groups(logged.turns.begin() + 1, logged.turns.end());
  const std::vector<double> read(logged.turnMs.begin() + 1, logged.turnMs.end());
  const std::vector<double> deliveredEnds = spin.DeliveredEndsMs();
  const std::vector<double> stampedEnds = spin.StampedEndsMs();
  const std::vector<double> delivered = GroupMeans(deliveredEnds, groups);
  const std::vector<double> stamped = GroupMeans(stampedEnds, groups);
  if (delivered.size() != read.size()) return false;  // more turns read than were played
  averages.readMs.insert(averages.readMs.end(), read.begin(), read.end());
  averages.turns.insert(averages.turns.end(), groups.begin(), groups.end());
  averages.deliveredMs.insert(averages.deliveredMs.end(), delivered.begin(), delivered.end());
  for (std::size_t i = 0; i < deliveredEnds.size(); ++i)
    averages.stampLagMs.push_back(stampedEnds[i] - deliveredEnds[i]);
  averages.endToEndMs.insert(averages.endToEndMs.end(), stamped.begin(), stamped.end());
  AddWindows(averages, wheel, groups, spin, stampedEnds);
  averages.turnsPlayed += static_cast<int>(deliveredEnds.size()) - 1;
  return true;
}

// One poll interval and the clock's step, over the time that `turns` turns take.
double AveragedBoundPct(const WheelCase& wheel, double clockStepMs, int turns) {
  const double pollMs = 1000.0 / static_cast<double>(wheel.pollHz);
  return (pollMs + clockStepMs) / (turns * TurnMs(wheel)) * 100;
}

void ReportAveragedAccuracy(benchmark::State& state, const WheelCase& wheel, double clockStepMs,
                            const Averages& averages) {
  const double trueMs = TurnMs(wheel);
  // The wheel is steady: the true mean of any whole turns is one turn's time.
  const std::vector<double> truth(averages.readMs.size(), trueMs);
  const std::vector<double> errors = ErrorsPct(averages.readMs, truth, trueMs);
  std::vector<double> ofOwnBound;
  for (std::size_t i = 0; i < errors.size(); ++i)
    ofOwnBound.push_back(errors[i] / AveragedBoundPct(wheel, clockStepMs, averages.turns[i]) * 100);
  const int turnsInASecond = static_cast<int>(std::ceil(1000 / trueMs));
  state.counters["median_error_pct"] = Median(errors);
  state.counters["worst_error_pct"] = Worst(errors);
  const std::vector<double> endToEnd = ErrorsPct(averages.endToEndMs, truth, trueMs);
  state.counters["ends_median_error_pct"] = Median(endToEnd);
  state.counters["ends_worst_error_pct"] = Worst(endToEnd);
  state.counters["fit_estimate_pct"] = Median(averages.estimatesPct);
  state.counters["windows_held_up"] = averages.windowsHeldUp;
  state.counters["bound_pct"] = AveragedBoundPct(wheel, clockStepMs, turnsInASecond);
  state.counters["worst_pct_of_own_bound"] = Worst(ofOwnBound);
  state.counters["true_turn_ms"] = trueMs;
  state.counters["median_turn_ms"] = Median(averages.readMs);
  std::vector<double> turns(averages.turns.begin(), averages.turns.end());
  state.counters["turns_averaged_median"] = Median(turns);
  state.counters["readouts"] = static_cast<double>(averages.readMs.size());
  state.counters["turns"] = std::accumulate(turns.begin(), turns.end(), 0.0);
  state.counters["turns_played"] = averages.turnsPlayed;
  state.counters["delivered_worst_error_pct"] =
      Worst(ErrorsPct(averages.deliveredMs, truth, trueMs));
  state.counters["stamp_lag_ms_worst"] = Worst(averages.stampLagMs);
  // Against the fit of the same reports by their stamps: the program's own error.
  state.counters["program_worst_error_pct"] =
      Worst(ErrorsPct(averages.readMs, averages.referenceMs, trueMs));
}

// A log of its own for each run, where the program says how many turns each readout averages.
class ScratchLog {
 public:
  ScratchLog() : path_("/tmp/tachometer-accuracy-" + std::to_string(getpid()) + ".csv") {
    unlink(path_.c_str());
  }
  ~ScratchLog() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::vector<WheelReport> SpinSchedule(const WheelCase& wheel, int turns, unsigned seed) {
  const std::int64_t interval = kNanosecondsPerSecond / wheel.pollHz;
  std::mt19937 random(seed);
  const auto phase = static_cast<std::int64_t>(random() % static_cast<std::uint32_t>(interval));
  const std::int64_t steps = StepsPerTurn(wheel) * turns;
  std::vector<WheelReport> reports;
  std::int64_t sent = 0;
  for (std::int64_t t = phase; sent < steps; t += interval) {
    const std::int64_t passed = StepsBy(wheel, t) - sent;
    if (passed == 0) continue;  // a mouse with nothing new sends nothing
    reports.push_back({nanoseconds(t), static_cast<int>(passed)});
    sent += passed;
  }
  return reports;
}

std::vector<double> TurnTimes(const std::string& output) {
  static const std::string kDiff = "DIFF:";
  std::vector<double> times;
  for (std::size_t at = output.find(kDiff); at != std::string::npos;
       at = output.find(kDiff, at + 1))
    times.push_back(std::strtod(output.c_str() + at + kDiff.size(), nullptr));
  return times;
}

void MeasureAccuracy(benchmark::State& state, WheelMouse& mouse, const ProgramStarter& start) {
  const WheelCase wheel{state.range(0), state.range(1), mouse.Multiplier()};
  auto seed = static_cast<unsigned>(wheel.rpm * 100000 + wheel.pollHz);
  Turns turns;
  Pacing pacing;
  for (auto _ : state) {
    std::string why;
    const std::unique_ptr<Program> program = start({}, &why);
    // One more turn than measured: the first readout only starts the clock.
    Spin spin;
    spin.reports = SpinSchedule(wheel, TurnsToMeasure(wheel) + 1, seed++);
    spin.stepsPerTurn = StepsPerTurn(wheel);
    std::vector<double> readouts;
    if (program) readouts = ReadoutsOfSpin(*program, mouse, spin, pacing, &why);
    if (readouts.size() < 2) {
      state.SkipWithError(why.empty() ? "no readout after the first" : why.c_str());
      break;
    }
    AddSpin(turns, readouts, spin, TurnMs(wheel));
  }
  if (turns.readMs.empty()) return;
  ReportAccuracy(state, wheel, turns);
  ReportPacing(state, wheel, pacing);
}

void MeasureAveragedAccuracy(benchmark::State& state, const WheelCase& wheel, WheelMouse& mouse,
                             const ProgramStarter& start, double clockStepMs) {
  auto seed = static_cast<unsigned>(wheel.rpm * 100000 + wheel.pollHz);
  Averages averages;
  Pacing pacing;
  for (auto _ : state) {
    std::string why;
    const ScratchLog log;
    const std::unique_ptr<Program> program = start({"--average", "1", "--log", log.path()}, &why);
    Spin spin;
    spin.reports = SpinSchedule(wheel, TurnsToAverage(wheel) + 1, seed++);
    spin.stepsPerTurn = StepsPerTurn(wheel);
    std::vector<double> readouts;
    // The turns of the last second are shown when it is over, after the wheel has stopped.
    if (program) readouts = ReadoutsOfSpin(*program, mouse, spin, pacing, &why, milliseconds(1300));
    if (!readouts.empty() &&
        !AddAveragedSpin(averages, readouts.size(), ReadLog(log.path()), spin, wheel))
      why = "the readouts and the log's lines do not match the turns played";
    if (!why.empty() || readouts.size() < 2) {
      state.SkipWithError(why.empty() ? "no readout after the first" : why.c_str());
      break;
    }
  }
  if (averages.readMs.empty()) return;
  ReportAveragedAccuracy(state, wheel, clockStepMs, averages);
  ReportPacing(state, wheel, pacing);
}

bool RegisterAveragedAccuracy(const std::string& source, const AveragedAccuracyRun& run) {
  for (const std::int64_t rpm : kWheelRpm) {
    for (const std::int64_t pollHz : kPollHz) {
      const WheelCase wheel{rpm, pollHz};
      const std::string name = "BM_Accuracy/" + source + "/" + std::to_string(rpm) + "/" +
                               std::to_string(pollHz) + "/avg1s";
      // Three spins: a median of a dozen readouts or more.
      benchmark::RegisterBenchmark(name.c_str(),
                                   [run, wheel](benchmark::State& state) { run(state, wheel); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
    }
  }
  return true;
}
