// The fit behind averaged readouts (--average): the wheel's travel against time over every
// report of a window, by least squares, with one intercept per notch position. A wheel's
// detents are never evenly placed; a notch position's own intercept takes its offset out, so
// only the slope, the wheel's speed, is left. The hook gathers the sums (tracking.cpp); the
// averager (averaging.cpp) keeps a window of them and asks for the slope.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The most notches a turn that --steps and the build take: the sums keep a place for each.
constexpr std::int32_t kMostNotchesPerTurn = 1000;

// One report of the wheel as the fit takes it.
struct WheelPoint {
  std::uint64_t us = 0;        // when, on the source's finest clock (NotificationTimeUs)
  std::int64_t travel = 0;     // how far the wheel had gone since start, in 1/WHEEL_DELTA notch
  std::uint32_t position = 0;  // its whole notch within the turn: travel / WHEEL_DELTA, modulo the
                               // notches a turn
};

// The reports of one notch position: how many, and the sums of their times (µs) and travels
// (notches), both from the origin of the ReportSums that holds them.
struct NotchSums {
  double n = 0;
  double t = 0;
  double y = 0;
  double tt = 0;
  double ty = 0;
};

// Reports gathered per notch position, as running sums from an origin: the first report
// gathered, so that the doubles keep their precision however long the program has run.
// Only the positions that hold a report are visited, so that adding one set to another or
// clearing it costs what it holds, not the most notches a turn. Allocates nothing.
class ReportSums {
 public:
  // `newTime`: the report came at a time of its own, not at the time of the report before.
  void Add(const WheelPoint& point, bool newTime = true);
  // Adds every report of `other`, moved onto this set's origin.
  void Add(const ReportSums& other);
  void Clear();
  bool empty() const { return touchedCount_ == 0; }
  // How many of the reports came at a time of their own.
  double NewTimes() const { return newTimes_; }

  // The slope of travel against time in notches per µs, over the positions that hold two
  // reports or more; none where no position does, or where their times do not differ.
  std::optional<double> NotchesPerUs() const;

 private:
  void AddShifted(std::uint32_t position, const NotchSums& sums, double dt, double dy);
  NotchSums& At(std::uint32_t position);

  WheelPoint origin_;
  std::array<NotchSums, kMostNotchesPerTurn> sums_{};
  std::array<std::uint16_t, kMostNotchesPerTurn> touched_{};
  std::size_t touchedCount_ = 0;
  double newTimes_ = 0;
};

// Every report of the wheel, gathered for averaged readouts (--average) as the fit's sums.
// The hook adds each report to the turn under way; as a turn ends, the turn's reports join
// those of the turns in the store, apart for the store's first turn, so that a turn there
// that starts the averager's clock leaves out the reports before it. The wait loop takes them
// with the store's turns and clears them with it (ClearCountedTurns, host/main.cpp). Kept out
// of line, so that the hook's path without --average stays as short as it was.
struct WheelReports {
  bool gathered = false;       // with --average only: the hook leaves them alone otherwise
  std::int64_t travel = 0;     // since start, in 1/WHEEL_DELTA notch, whichever way it went
  std::uint64_t latestUs = 0;  // when the latest report came
  ReportSums underWay;         // after the latest turn's end
  ReportSums untilFirstEnd;    // up to the end of the store's first turn, that report included
  ReportSums sinceFirstEnd;    // after it, up to the end of the store's latest turn

  // A report at `us` of `travel` that reaches `position`, on the turn under way: its point.
  WheelPoint Add(std::uint64_t us, std::int32_t travel, std::uint32_t position);
  // The report just added ended turns: the turn under way joins the store's.
  void EndTurn(bool storesFirstEnd);
  // The turns of the store are taken: their reports go with them.
  void Taken();
};
