// The log of a run (tachometer/turn_log.cpp): its lines, and the file they are appended to.
#include "tachometer/turn_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A LocalTime whose last field is the offset from UTC in minutes: 60 prints as +01:00, -210 as
// -03:30, and 14 * 60 - 15 = 825 as +13:45.
struct Timestamp {
  std::string name;
  LocalTime time;
  std::string text;
};

void PrintTo(const Timestamp& t, std::ostream* os) { *os << t.name; }

class LocalTimeText : public ::testing::TestWithParam<Timestamp> {};

// Each field is zero padded, milliseconds to three digits, so 6 ms in the Utc case prints as .006.
TEST_P(LocalTimeText, IsIso8601WithMillisecondsAndOffset) {
  EXPECT_EQ(FormatLocalTime(GetParam().time), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Times, LocalTimeText,
    ::testing::Values(
        Timestamp{
            "AheadOfUtc", {2026, 12, 15, 10, 42, 7, 123, 60}, "2026-12-15T10:42:07.123+01:00"},
        Timestamp{"Utc", {2026, 1, 2, 3, 4, 5, 6, 0}, "2026-01-02T03:04:05.006+00:00"},
        Timestamp{"BehindUtcByHalfHours",
                  {2026, 12, 15, 6, 12, 7, 0, -210},
                  "2026-12-15T06:12:07.000-03:30"},
        Timestamp{"FarAhead",
                  {2026, 12, 31, 23, 59, 59, 999, 14 * 60 - 15},
                  "2026-12-31T23:59:59.999+13:45"}),
    [](const ::testing::TestParamInfo<Timestamp>& param) { return param.param.name; });

// One readout to log: the turn time in ms, the rpm and the speed in m/s; figures is the text
// expected after the time and its comma.
struct Line {
  std::string name;
  DWORD diffTime;
  std::int32_t rpm;
  float speed;
  std::string figures;
};

void PrintTo(const Line& l, std::ostream* os) { *os << l.name; }

class LogLine : public ::testing::TestWithParam<Line> {};

TEST_P(LogLine, IsTheTimeAndTheReadoutsFigures) {
  // The time is fixed, so each case varies only the three figures; speed is expected to three
  // decimals, and diffTime as an unsigned value up to 4294967295.
  const LocalTime ended{2026, 12, 15, 10, 42, 7, 123, 60};
  EXPECT_EQ(FormatTurnLogLine(ended, GetParam().diffTime, GetParam().rpm, GetParam().speed),
            "2026-12-15T10:42:07.123+01:00," + GetParam().figures + "\n");
}

// Speeds as MeasureRevolution works them out for a wheel 23 mm across.
INSTANTIATE_TEST_SUITE_P(
    Readouts, LogLine,
    ::testing::Values(Line{"FirstTurnOnlyStartsTheClock", 0, 0, 0.0f, "0,0,0.000"},
                      Line{"ThreeDecimalsWhereTheDisplayHasTwo", 600, 100, 0.120428f,
                           "600,100,0.120"},
                      Line{"RoundedAsTheDisplayRounds", 737, 81, 0.098043f, "737,81,0.098"},
                      Line{"Fast", 10, 6000, 7.225663f, "10,6000,7.226"},
                      Line{"LongestTurn", 4294967295u, 0, 0.0f, "4294967295,0,0.000"}),
    [](const ::testing::TestParamInfo<Line>& param) { return param.param.name; });

TEST(LogHeader, NamesTheFieldsInOrder) {
  // The header is written only to a new or empty file; the LogFile tests check both cases.
  EXPECT_EQ(kTurnLogHeader, "time,turn_ms,rpm,speed_m_s\n");
}

// ended and clockNow are on the same wrapping millisecond clock, and before is the age the test
// expects TurnEndedWallTime to subtract from the wall time.
struct Age {
  std::string name;
  DWORD ended;
  DWORD clockNow;
  std::int64_t before;  // how long before the wall clock's now the turn ended
};

void PrintTo(const Age& a, std::ostream* os) { *os << a.name; }

class TurnEnd : public ::testing::TestWithParam<Age> {};

TEST_P(TurnEnd, IsNowLessTheTimeSinceOnTheTurnClock) {
  constexpr std::int64_t kWallNow = 1797327727123;  // 2026-12-15T09:42:07.123Z
  EXPECT_EQ(TurnEndedWallTime(GetParam().ended, GetParam().clockNow, kWallNow),
            kWallNow - GetParam().before);
}

// The expected age is clockNow minus ended in unsigned arithmetic: 0x100 - 0xFFFFFF00 wraps to
// 0x200, 512 ms, while a stamp 10 ms ahead of the clock is expected to give an age of 0.
INSTANTIATE_TEST_SUITE_P(Ages, TurnEnd,
                         ::testing::Values(Age{"JustNow", 5000, 5000, 0},
                                           Age{"AWhileAgo", 1000, 6000, 5000},
                                           Age{"AcrossAWrapOfTheClock", 0xFFFFFF00u, 0x100u, 0x200},
                                           Age{"StampJustAheadOfTheClockIsNow", 6000, 5990, 0}),
                         [](const ::testing::TestParamInfo<Age>& param) {
                           return param.param.name;
                         });

// A file in a folder of its own, removed with the folder.
class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the running test so tests never share a file, and it is emptied
    // first in case a folder of that name is left over.
    folder_ = fs::temp_directory_path() /
              ("turn-log-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path() const { return (folder_ / "run.csv").string(); }
  std::string Contents() const {
    // Read in binary so line ends are compared byte for byte.
    std::ifstream in(Path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before a log
  // opens the file.
  void Write(const std::string& text) const { std::ofstream(Path(), std::ios::binary) << text; }

  fs::path folder_;
};

TEST_F(LogFile, NewFileStartsWithTheHeader) {
  {
    TurnLog log;
    ASSERT_TRUE(log.Open(Path()));
    EXPECT_TRUE(log.Append("line 1\n"));
    EXPECT_EQ(Contents(), "time,turn_ms,rpm,speed_m_s\nline 1\n") << "flushed at once";
    EXPECT_TRUE(log.Append("line 2\n"));
    EXPECT_FALSE(log.failed());
  }
  EXPECT_EQ(Contents(), "time,turn_ms,rpm,speed_m_s\nline 1\nline 2\n");
}

TEST_F(LogFile, EmptyFileGetsTheHeader) {
  // An existing but empty file is treated as new and gets the header.
  Write("");
  TurnLog log;
  ASSERT_TRUE(log.Open(Path()));
  EXPECT_EQ(Contents(), "time,turn_ms,rpm,speed_m_s\n");
}

TEST_F(LogFile, ExistingLogIsAppendedToWithoutASecondHeader) {
  Write("time,turn_ms,rpm,speed_m_s\nearlier run\n");
  TurnLog log;
  ASSERT_TRUE(log.Open(Path()));
  EXPECT_TRUE(log.Append("this run\n"));
  EXPECT_EQ(Contents(), "time,turn_ms,rpm,speed_m_s\nearlier run\nthis run\n");
}

TEST_F(LogFile, FileThatCannotBeOpenedSaysWhy) {
  TurnLog log;
  errno = 0;
  // Opening must fail with ENOENT and must not create the missing folder.
  EXPECT_FALSE(log.Open((folder_ / "missing" / "run.csv").string()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

TEST_F(LogFile, FolderIsNoLog) {
  TurnLog log;
  errno = 0;
  // Opening a folder path must fail; errno is only required to be nonzero here.
  EXPECT_FALSE(log.Open(folder_.string()));
  EXPECT_NE(errno, 0);
}

}  // namespace
