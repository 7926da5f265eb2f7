// Where the sums of the fit are gathered and its slope worked out.
#include "tachometer/wheel_fit.h"

#include "platform/platform.h"

namespace {

double Notches(std::int64_t travel) {
  return static_cast<double>(travel) / static_cast<double>(WHEEL_DELTA);
}

// From one origin to another: a clock may step back, so the difference has a sign.
double MicrosecondsBetween(std::uint64_t from, std::uint64_t to) {
  return to >= from ? static_cast<double>(to - from) : -static_cast<double>(from - to);
}

}  // namespace

NotchSums& ReportSums::At(std::uint32_t position) {
  NotchSums& sums = sums_[position];
  if (sums.n == 0) touched_[touchedCount_++] = static_cast<std::uint16_t>(position);
  return sums;
}

void ReportSums::Add(const WheelPoint& point, bool newTime) {
  if (empty()) origin_ = point;
  newTimes_ += newTime;
  const double t = MicrosecondsBetween(origin_.us, point.us);
  const double y = Notches(point.travel - origin_.travel);
  NotchSums& sums = At(point.position);
  sums.n += 1;
  sums.t += t;
  sums.y += y;
  sums.tt += t * t;
  sums.ty += t * y;
}

// Sums of (t + dt) and (y + dy) from sums of t and y.
void ReportSums::AddShifted(std::uint32_t position, const NotchSums& from, double dt, double dy) {
  NotchSums& sums = At(position);
  sums.n += from.n;
  sums.t += from.t + from.n * dt;
  sums.y += from.y + from.n * dy;
  sums.tt += from.tt + 2 * dt * from.t + from.n * dt * dt;
  sums.ty += from.ty + dt * from.y + dy * from.t + from.n * dt * dy;
}

void ReportSums::Add(const ReportSums& other) {
  if (other.empty()) return;
  if (empty()) origin_ = other.origin_;
  newTimes_ += other.newTimes_;
  const double dt = MicrosecondsBetween(origin_.us, other.origin_.us);
  const double dy = Notches(other.origin_.travel - origin_.travel);
  for (std::size_t i = 0; i < other.touchedCount_; ++i) {
    const std::uint16_t position = other.touched_[i];
    AddShifted(position, other.sums_[position], dt, dy);
  }
}

void ReportSums::Clear() {
  for (std::size_t i = 0; i < touchedCount_; ++i) sums_[touched_[i]] = NotchSums{};
  touchedCount_ = 0;
  newTimes_ = 0;
}

// Each position's reports about their own means, which its intercept leaves: the slope is
// their sums of products over their sums of squares.
std::optional<double> ReportSums::NotchesPerUs() const {
  double products = 0;
  double squares = 0;
  for (std::size_t i = 0; i < touchedCount_; ++i) {
    const NotchSums& s = sums_[touched_[i]];
    if (s.n < 2) continue;
    products += s.ty - s.t * s.y / s.n;
    squares += s.tt - s.t * s.t / s.n;
  }
  // Less than a microsecond's spread is no span of time on any clock a source has.
  if (!(squares >= 1)) return std::nullopt;
  return products / squares;
}

WheelPoint WheelReports::Add(std::uint64_t us, std::int32_t delta, std::uint32_t position) {
  travel += delta;
  const WheelPoint point{us, travel, position};
  // An X server passes a report of several notches on as a click each, all of one time.
  underWay.Add(point, point.us != latestUs);
  latestUs = point.us;
  return point;
}

void WheelReports::EndTurn(bool storesFirstEnd) {
  (storesFirstEnd ? untilFirstEnd : sinceFirstEnd).Add(underWay);
  underWay.Clear();
}

void WheelReports::Taken() {
  untilFirstEnd.Clear();
  sinceFirstEnd.Clear();
}
