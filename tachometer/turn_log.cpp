// Where a readout becomes a line of the log, and the line reaches its file.
#include "tachometer/turn_log.h"

#include <cerrno>
#include <cinttypes>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

std::int64_t WallClockMilliseconds() {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  return duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Seconds since 1970 of midnight UTC on a calendar day.
std::int64_t DayStartSeconds(int year, int month, int day) {
  using namespace std::chrono;
  const sys_days date = std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                        std::chrono::day{static_cast<unsigned>(day)};
  return std::int64_t{date.time_since_epoch().count()} * 86400;
}

// Empty, or not a file that has a size (a pipe, a terminal): either way it gets a header.
bool StartsEmpty(std::FILE* file) {
  return std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) <= 0;
}

// What a log file holds already, looked at before it is opened for appending.
struct LogFileStart {
  bool holdsLines = false;
  std::string firstLine;  // without its line end; at most kLongestFirstLine bytes
  bool endsWithLineEnd = true;
};

constexpr std::size_t kLongestFirstLine = 128;  // enough to show a header that is not ours

// Only a file that has a size is looked at: a pipe would give its data away, and reading a
// FIFO would wait for a writer. One that cannot be read is appended to as before.
LogFileStart ReadLogFileStart(const std::string& path) {
  LogFileStart start;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return start;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return start;
  char buffer[kLongestFirstLine];
  const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
  const std::string_view head(buffer, got);
  start.holdsLines = got > 0;
  start.firstLine = std::string(head.substr(0, head.find('\n')));
  if (got > 0 && std::fseek(file, -1, SEEK_END) == 0)
    start.endsWithLineEnd = std::fgetc(file) == '\n';
  std::fclose(file);
  return start;
}

}  // namespace

std::string TurnLogHeader(const SpeedUnit& unit) {
  return "time,turn_ms,rpm," + std::string(unit.column) + "\n";
}

std::string AveragedLogHeader(const SpeedUnit& unit) {
  std::string header = TurnLogHeader(unit);
  header.insert(header.size() - 1, ",turns");
  return header;
}

std::optional<LogKind> LogKindOf(std::string_view header) {
  for (const SpeedUnit& unit : kSpeedUnits) {
    for (const bool averaged : {false, true}) {
      const std::string written = averaged ? AveragedLogHeader(unit) : TurnLogHeader(unit);
      if (header == std::string_view(written).substr(0, written.size() - 1))
        return LogKind{&unit, averaged};
    }
  }
  return std::nullopt;
}

std::string FormatLocalTime(const LocalTime& time) {
  const int offset = std::abs(time.utcOffsetMinutes);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", time.year,
                time.month, time.day, time.hour, time.minute, time.second, time.millisecond,
                time.utcOffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return buffer;
}

std::string FormatTurnLogLine(const LocalTime& ended, DWORD diffTime, std::int32_t rpm,
                              float speed) {
  return FormatTurnLogLine(ended, Reading{diffTime, rpm, speed, std::nullopt});
}

std::string FormatTurnLogLine(const LocalTime& ended, const Reading& reading) {
  char figures[80];
  std::snprintf(figures, sizeof figures, ",%" PRIu64 ",%s,%.3f\n", reading.turnMs,
                RpmText(reading).c_str(), reading.speed);
  return FormatLocalTime(ended) + figures;
}

std::string FormatAveragedLogLine(const LocalTime& ended, const AveragedReading& reading) {
  char figures[128];
  std::snprintf(figures, sizeof figures, ",%.3f,%.1f,%.3f,%" PRIu32 "\n", reading.turnMs,
                reading.rpm, reading.speed, reading.turns);
  return FormatLocalTime(ended) + figures;
}

LocalTime LocalTimeOf(std::int64_t unixMilliseconds) {
  // Whole seconds rounded down, so a moment before 1970 keeps a positive millisecond.
  std::int64_t seconds = unixMilliseconds / 1000;
  if (unixMilliseconds % 1000 < 0) --seconds;
  const auto clock = static_cast<std::time_t>(seconds);
  // The program has one thread, so localtime's shared result is safe to read here.
  const std::tm* local = std::localtime(&clock);
  if (!local) local = std::gmtime(&clock);
  if (!local) return {};
  LocalTime time;
  time.year = local->tm_year + 1900;
  time.month = local->tm_mon + 1;
  time.day = local->tm_mday;
  time.hour = local->tm_hour;
  time.minute = local->tm_min;
  time.second = local->tm_sec;
  time.millisecond = static_cast<int>(unixMilliseconds - seconds * 1000);
  // What the local calendar says, read as if it were UTC, minus the moment itself.
  const std::int64_t asIfUtc = DayStartSeconds(time.year, time.month, time.day) + time.hour * 3600 +
                               time.minute * 60 + time.second;
  time.utcOffsetMinutes = static_cast<int>((asIfUtc - seconds) / 60);
  return time;
}

std::int64_t TurnEndedWallTime(DWORD ended, DWORD clockNow, std::int64_t wallNow) {
  // Unsigned, so the age is right across a wrap of the 32-bit clock; but a stamp just ahead
  // of the clock it is read on means now, not 49 days ago.
  const DWORD age = clockNow - ended;
  return age > 0x7FFFFFFFu ? wallNow : wallNow - age;
}

LocalTime WhenTurnEnded(DWORD ended, DWORD clockNow) {
  return LocalTimeOf(TurnEndedWallTime(ended, clockNow, WallClockMilliseconds()));
}

TurnLog::~TurnLog() {
  if (ownsFile_) std::fclose(file_);
}

bool TurnLog::Open(const std::string& path, std::string_view header) {
  LogFileStart start;
  if (path != "-") start = ReadLogFileStart(path);
  if (start.holdsLines && start.firstLine + "\n" != header) {
    otherHeader_ = start.firstLine;
    return false;
  }
  if (path == "-") {
    file_ = stdout;
  } else {
    file_ = OpenLogForAppending(path, &created_);
    if (!file_) return false;
    ownsFile_ = true;
    path_ = path;
  }
  if (StartsEmpty(file_)) {
    Append(header);
  } else if (!start.endsWithLineEnd) {
    Append("\n");
  }
  return true;
}

void TurnLog::RemoveIfCreated() {
  if (!created_) return;
  std::fclose(file_);
  std::remove(path_.c_str());
  file_ = nullptr;
  ownsFile_ = false;
  created_ = false;
}

bool TurnLog::Append(std::string_view line) {
  if (error_ != 0) return false;
  if (WriteLogBytes(file_, line)) return true;
  error_ = errno != 0 ? errno : EIO;
  return false;
}
