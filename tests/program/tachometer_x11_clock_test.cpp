// The program on an X server whose clock is not ours: Xvfb in a time namespace whose
// monotonic clock runs an hour behind ours, or a day ahead. The server's stamps time the
// turns, but the log's dates and the readouts due later (--zero-after, --average) go by the
// program's own clock, which the test reads too.
#include <gtest/gtest.h>
#include <time.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_reading.h"
#include "tests/support/program_output.h"
#include "tests/support/x11_session.h"

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, the program's clock too

const milliseconds kLimit(5000);
// Long enough for the program to have taken in what was sent.
const milliseconds kSettle(200);

std::int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// The X server's time now, in its 32-bit milliseconds: the stamp of a property change.
std::optional<std::uint32_t> ServerTime(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  std::optional<std::uint32_t> time;
  if (!xcb_connection_has_error(connection)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, root, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_flush(connection);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
      const bool notify = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
      if (notify) time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
      std::free(event);
      if (notify) break;
    }
  }
  xcb_disconnect(connection);
  return time;
}

// How far the server's clock is from ours: seconds added to its monotonic and boot clocks.
struct ServerClock {
  std::string name;
  bool behind;  // an hour behind ours, or as much as our clock allows; else a day ahead
};

void PrintTo(const ServerClock& c, std::ostream* os) { *os << c.name; }

// A time namespace's clock may not go below zero: behind by an hour, or by as much as the
// time since our clock began allows. Nothing where that is under a minute.
std::optional<std::int64_t> OffsetSeconds(const ServerClock& clock) {
  if (!clock.behind) return 86400;
  const std::int64_t behind = std::min<std::int64_t>(3600, MonotonicMs() / 1000 - 60);
  if (behind < 60) return std::nullopt;
  return -behind;
}

std::vector<std::string> InTimeNamespace(std::int64_t offsetSeconds) {
  const std::string offset = std::to_string(offsetSeconds);
  return {"unshare", "--time", "--monotonic", offset, "--boottime", offset};
}

// Why a time namespace cannot be made here, or an empty string.
std::string TimeNamespaceMissing() {
  if (FindOnPath("unshare").empty()) return "unshare (package util-linux) is missing";
  std::vector<std::string> probe = InTimeNamespace(1);
  const std::string unshare = FindOnPath(probe.front());
  probe.erase(probe.begin());
  probe.push_back("true");
  const ProgramRun run = RunProgram(unshare, {.arguments = probe});
  if (run.exitCode == 0) return "";
  return "unshare --time is refused here: " + run.err;
}

class ProgramOnAServerOfAnotherClock : public ::testing::TestWithParam<ServerClock> {
 protected:
  void SetUp() override {
    if (FindOnPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    if (FindOnPath("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
    if (const std::string missing = TimeNamespaceMissing(); !missing.empty())
      GTEST_SKIP() << missing;
    const std::optional<std::int64_t> offset = OffsetSeconds(GetParam());
    if (!offset) GTEST_SKIP() << "this machine's clock began too recently to go behind it";
    std::string why;
    ASSERT_TRUE(server_.Start(&why, InTimeNamespace(*offset))) << why;
    // The server's clock is truly that far from ours, or the test would show nothing.
    const std::optional<std::uint32_t> serverMs = ServerTime(server_.display());
    ASSERT_TRUE(serverMs.has_value());
    const std::uint32_t expected = static_cast<std::uint32_t>(MonotonicMs() + *offset * 1000);
    const std::int32_t apart = static_cast<std::int32_t>(*serverMs - expected);
    ASSERT_LT(std::abs(apart), 5000) << "the server's clock is not " << *offset << " s from ours";
  }

  Program& Launch(const std::vector<std::string>& arguments) {
    ProgramOptions options = OnDisplay(server_.display());
    options.arguments = arguments;
    program_.emplace(TACHOMETER_X11, options);
    EXPECT_TRUE(program_->WaitForOut(kPrompt, kLimit)) << program_->err();
    return *program_;
  }

  void Send(const std::vector<std::string>& arguments) {
    ASSERT_EQ(Xdotool(server_.display(), arguments), 0);
  }
  void Turn() { Send({"click", "--repeat", "24", "--delay", "1", "4"}); }
  void Chord() { Send({"mousedown", "1", "mousedown", "3"}); }

  std::size_t Frames() const {
    std::size_t frames = 0;
    for (std::size_t at = program_->out().find("DIFF:"); at != std::string::npos;
         at = program_->out().find("DIFF:", at + 1))
      ++frames;
    return frames;
  }

  // Waits until `count` frames are shown, moving the pointer now and then once the program
  // has settled: a turn is shown as its last step comes, and a movement must not change that.
  bool NudgeUntilFrames(std::size_t count) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (Frames() >= count) return true;
      std::this_thread::sleep_for(kSettle);
      Send({"mousemove_relative", "1", "1"});
      program_->WaitForOut("\n\n", milliseconds(300));  // reads what comes meanwhile
    }
    return Frames() >= count;
  }

  // Waits, without a movement, until `count` frames are shown.
  bool WaitForFrames(std::size_t count, milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (Frames() < count && Clock::now() < deadline)
      program_->WaitForOut("\n\n", milliseconds(5));
    return Frames() >= count;
  }

  PrivateXServer server_;
  std::optional<Program> program_;  // ends before the server does
};

std::string Contents(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Waits until the file holds `count` lines.
bool WaitForLines(const std::string& path, std::size_t count) {
  const Clock::time_point deadline = Clock::now() + kLimit;
  for (;;) {
    const std::string text = Contents(path);
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// Each line dated when its turn ended on our clock: between the moment its notches were
// sent and the moment the line was there. Dated by the server's stamps, the lines would be
// an hour early; a day ahead, a stamp ahead of our clock would be taken for now.
TEST_P(ProgramOnAServerOfAnotherClock, DatesLogLinesByOurClock) {
  TempFile log("");
  Program& program = Launch({"--log", log.path()});
  std::vector<std::pair<std::int64_t, std::int64_t>> windows;
  for (std::size_t turn = 1; turn <= 2; ++turn) {
    const std::int64_t sent = WallClockNow();
    Turn();
    ASSERT_TRUE(NudgeUntilFrames(turn)) << program.out();
    ASSERT_TRUE(WaitForLines(log.path(), 1 + turn)) << Contents(log.path());  // and the header
    windows.emplace_back(sent, WallClockNow());
  }
  Chord();
  EXPECT_EQ(program.WaitForExit(kLimit), 0);

  const std::string text = Contents(log.path());
  std::string wrong;
  const std::vector<LogEntry> entries = ReadLog(text, &wrong);
  ASSERT_TRUE(wrong.empty()) << wrong;
  ASSERT_EQ(entries.size(), 2u) << text;
  constexpr std::int64_t kRounding = 2;  // ms: the two clocks read a moment apart
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_GE(entries[i].unixMilliseconds, windows[i].first - kRounding) << text;
    EXPECT_LE(entries[i].unixMilliseconds, windows[i].second + kRounding) << text;
  }
}

// The wheel shown at rest a second after the last turn ended on our clock: not at once.
TEST_P(ProgramOnAServerOfAnotherClock, ShowsTheRestWhenDueByOurClock) {
  Program& program = Launch({"--zero-after", "1"});
  Turn();
  ASSERT_TRUE(NudgeUntilFrames(1)) << program.out();
  std::this_thread::sleep_for(kSettle);
  const Clock::time_point sent = Clock::now();
  Turn();
  ASSERT_TRUE(program.WaitForOut("DIFF:>1000ms", kLimit)) << program.out();
  EXPECT_GE(MsSince(sent), 1000) << program.out();
  Chord();
  EXPECT_EQ(program.WaitForExit(kLimit), 0);
}

// An averaged readout a window after the turn that started the clock, on our clock: not as
// soon as a timed turn comes.
TEST_P(ProgramOnAServerOfAnotherClock, ShowsAnAveragedReadoutWhenDueByOurClock) {
  Program& program = Launch({"--average", "1"});
  const Clock::time_point started = Clock::now();
  Turn();
  ASSERT_TRUE(NudgeUntilFrames(1)) << program.out();
  Turn();
  ASSERT_TRUE(WaitForFrames(2, kLimit)) << program.out();
  EXPECT_GE(MsSince(started), 1000) << program.out();
  Chord();
  EXPECT_EQ(program.WaitForExit(kLimit), 0);
}

INSTANTIATE_TEST_SUITE_P(Clocks, ProgramOnAServerOfAnotherClock,
                         ::testing::Values(ServerClock{"AnHourBehind", true},
                                           ServerClock{"ADayAhead", false}),
                         [](const ::testing::TestParamInfo<ServerClock>& param) {
                           return param.param.name;
                         });

}  // namespace
