// The log of a run (--log): one line of CSV for each readout, appended to a file or to
// standard output. The formatting is pure; TurnLog does the file's part.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tachometer/reading.h"

// A moment as the local calendar and clock show it, and how far local time is ahead of UTC.
struct LocalTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int utcOffsetMinutes = 0;
};

// ISO 8601 with milliseconds and the UTC offset, such as 2026-12-15T10:42:07.123+01:00.
std::string FormatLocalTime(const LocalTime& time);

inline constexpr std::string_view kTurnLogHeader = "time,turn_ms,rpm,speed_m_s\n";

// The header of a log whose speed is in `unit`: its column is named after it.
std::string TurnLogHeader(const SpeedUnit& unit);
// With --average, the same and the number of turns each line averages.
std::string AveragedLogHeader(const SpeedUnit& unit);

// The options that write a header: the unit of its speed column, and whether its lines are
// averaged readouts (--average).
struct LogKind {
  const SpeedUnit* unit = &kMetresPerSecond;
  bool averaged = false;
};

// What wrote `header`, a first line without its line end; none for a line that is no header
// of this program's.
std::optional<LogKind> LogKindOf(std::string_view header);

// One readout as a line of the log, line end included: when its turn ended, and the
// readout's figures, the speed to three decimals.
std::string FormatTurnLogLine(const LocalTime& ended, DWORD diffTime, std::int32_t rpm,
                              float speed);
std::string FormatTurnLogLine(const LocalTime& ended, const Reading& reading);
// An averaged readout as a line: the mean turn time to three decimals, the rpm to one, the
// speed to three and the number of turns.
std::string FormatAveragedLogLine(const LocalTime& ended, const AveragedReading& reading);

// The local time of a moment in milliseconds since 1970 UTC, by the system's time zone.
LocalTime LocalTimeOf(std::int64_t unixMilliseconds);

// When a turn ended, in milliseconds since 1970 UTC: it ended at `ended` on the turn clock
// (TurnClockNow), which reads `clockNow` at the wall clock's `wallNow`.
std::int64_t TurnEndedWallTime(DWORD ended, DWORD clockNow, std::int64_t wallNow);

// The same in local time, with the wall clock's time now.
LocalTime WhenTurnEnded(DWORD ended, DWORD clockNow);

// The file a log is appended to.
class TurnLog {
 public:
  TurnLog() = default;
  ~TurnLog();
  TurnLog(const TurnLog&) = delete;
  TurnLog& operator=(const TurnLog&) = delete;

  // Opens `path` for appending, "-" being standard output, and starts an empty file with the
  // header line. False, with errno set, when it cannot be opened (ENXIO: a pipe that nothing
  // reads); a header that cannot be written is a failed write (failed()). A file that holds
  // lines already is appended to only if its first line is `header`: otherwise Open leaves it
  // untouched and returns false, with the line it found in otherHeader(). When its last line
  // has no line end (a write cut off by a full disk), one is written first.
  bool Open(const std::string& path, std::string_view header = kTurnLogHeader);

  // Appends `line` and flushes it, so that `tail -f` shows it at once. False when the write
  // failed, or an earlier one did: after a failure nothing more is written, so the log never
  // goes on after a gap.
  bool Append(std::string_view line);

  // Closes the log and removes its file if this log's Open created it, as for a run that
  // never started; a file that was there before is left as it is.
  void RemoveIfCreated();

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }  // errno of the write that failed
  const std::optional<std::string>& otherHeader() const { return otherHeader_; }

 private:
  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;  // not standard output
  bool created_ = false;   // by Open's own exclusive create
  std::string path_;
  int error_ = 0;
  std::optional<std::string> otherHeader_;
};
