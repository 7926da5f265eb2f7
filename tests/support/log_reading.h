// The program's log (--log) read back by a test: each line's time and figures.
#pragma once

#include <chrono>
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

inline const std::string kLogHeader = "time,turn_ms,rpm,speed_m_s\n";
// With --average, in m/s.
inline const std::string kAveragedHeader = "time,turn_ms,rpm,speed_m_s,turns\n";

// One line of the log: when the turn ended, in milliseconds since 1970 UTC, and the
// readout's figures as written ("600,100,0.120"; an object's rpm may have a decimal).
struct LogEntry {
  std::int64_t unixMilliseconds = 0;
  std::string figures;
};

// The lines of a log that begins with its header; a line whose time is not local time in
// ISO 8601 with milliseconds and the UTC offset, or that holds anything else, is named in
// `*wrong` and ends the reading.
inline std::vector<LogEntry> ReadLog(const std::string& text, std::string* wrong) {
  std::vector<LogEntry> entries;
  if (text.rfind(kLogHeader, 0) != 0) {
    *wrong = "no header";
    return entries;
  }
  static const std::regex kLine(
      R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.(\d{3})([+-])(\d\d):(\d\d),(\d+,\d+(\.\d)?,\d+\.\d{3}))");
  std::size_t start = kLogHeader.size();
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    std::smatch m;
    if (end == std::string::npos || !std::regex_match(line, m, kLine)) {
      *wrong = "line \"" + line + "\"";
      return entries;
    }
    const auto number = [&](int i) { return std::stoi(m[i].str()); };
    using namespace std::chrono;
    const sys_days day = year{number(1)} / month{static_cast<unsigned>(number(2))} /
                         std::chrono::day{static_cast<unsigned>(number(3))};
    const std::int64_t offsetMinutes = (number(9) * 60 + number(10)) * (m[8] == "-" ? -1 : 1);
    const std::int64_t localSeconds = std::int64_t{day.time_since_epoch().count()} * 86400 +
                                      number(4) * 3600 + number(5) * 60 + number(6);
    entries.push_back({(localSeconds - offsetMinutes * 60) * 1000 + number(7), m[11].str()});
    start = end + 1;
  }
  return entries;
}

// The wall clock now, in milliseconds since 1970 UTC.
inline std::int64_t WallClockNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The figures of each line of an averaged log (--average), after its header; a log without
// that header gives one entry that says so.
inline std::vector<std::string> AveragedFigures(const std::string& log, const std::string& header) {
  if (!log.starts_with(header)) return {"no header \"" + header + "\" in \"" + log + "\""};
  std::vector<std::string> figures;
  std::istringstream lines(log.substr(header.size()));
  for (std::string line; std::getline(lines, line);)
    figures.push_back(line.substr(line.find(',') + 1));
  return figures;
}
