// The log's times in the system's time zone, and a log on a full device and on a pipe; all
// as a Linux system provides them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tachometer/turn_log.h"

namespace {

struct Zoned {
  std::string name;
  const char* zone;  // as TZ gives it, with its rules, so no time zone database is needed
  std::int64_t unixMilliseconds;
  std::string local;
};

void PrintTo(const Zoned& z, std::ostream* os) { *os << z.name; }

class LocalTimeOfAMoment : public ::testing::TestWithParam<Zoned> {
 protected:
  void SetUp() override {
    const char* zone = getenv("TZ");
    if (zone) saved_ = zone;
    hadZone_ = zone != nullptr;
  }
  void TearDown() override {
    if (hadZone_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool hadZone_ = false;
};

TEST_P(LocalTimeOfAMoment, IsTheZonesCalendarAndOffset) {
  setenv("TZ", GetParam().zone, 1);
  tzset();
  EXPECT_EQ(FormatLocalTime(LocalTimeOf(GetParam().unixMilliseconds)), GetParam().local);
}

constexpr const char* kParis = "CET-1CEST,M3.5.0,M10.5.0/3";

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTimeOfAMoment,
    ::testing::Values(Zoned{"Epoch", "UTC0", 0, "1970-01-01T00:00:00.000+00:00"},
                      Zoned{"JustBeforeTheEpoch", "UTC0", -1, "1969-12-31T23:59:59.999+00:00"},
                      Zoned{"Winter", kParis, 1797327727123, "2026-12-15T10:42:07.123+01:00"},
                      Zoned{"Summer", kParis, 1782907200000, "2026-07-01T14:00:00.000+02:00"},
                      Zoned{"LastMillisecondBeforeSummerTime", kParis, 1774745999999,
                            "2026-03-29T01:59:59.999+01:00"},
                      Zoned{"FirstMillisecondOfSummerTime", kParis, 1774746000000,
                            "2026-03-29T03:00:00.000+02:00"},
                      Zoned{"LocalNewYearBeforeUtcs", kParis, 1798759800000,
                            "2027-01-01T00:30:00.000+01:00"},
                      Zoned{"BehindUtcByHalfHours", "<-0330>3:30", 1797327727123,
                            "2026-12-15T06:12:07.123-03:30"}),
    [](const ::testing::TestParamInfo<Zoned>& param) { return param.param.name; });

// The header fails already: the log reports it, takes nothing more, and keeps saying so.
TEST(LogOnAFullDevice, FailsAtTheHeaderAndStaysFailed) {
  TurnLog log;
  ASSERT_TRUE(log.Open("/dev/full"));
  EXPECT_TRUE(log.failed());
  EXPECT_EQ(log.error(), ENOSPC);
  EXPECT_FALSE(log.Append("a line\n"));
  EXPECT_EQ(log.error(), ENOSPC);
}

// A pipe whose reader goes after the first line: every later write fails with EPIPE, however
// the stream buffers. Line-buffered, as standard output is for `--log -`, glibc reports that
// only in the stream's error flag: fwrite returns the full count and fflush 0.
class LogOnAPipe : public ::testing::TestWithParam<int> {};

TEST_P(LogOnAPipe, ReaderThatGoesFailsTheNextWrite) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* file = fdopen(ends[1], "w");
  ASSERT_NE(file, nullptr);
  setvbuf(file, nullptr, GetParam(), BUFSIZ);
  EXPECT_TRUE(WriteLogBytes(file, "time,turn_ms,rpm,speed_m_s\n"));
  close(ends[0]);
  EXPECT_FALSE(WriteLogBytes(file, "2026-12-15T10:42:07.123+01:00,600,100,0.120\n"));
  EXPECT_EQ(errno, EPIPE);
  std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(Buffering, LogOnAPipe, ::testing::Values(_IOLBF, _IOFBF, _IONBF),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return param.param == _IOLBF   ? "LineBuffered"
                                  : param.param == _IOFBF ? "FullyBuffered"
                                                          : "Unbuffered";
                         });

}  // namespace
