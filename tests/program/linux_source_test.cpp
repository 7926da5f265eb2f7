// Falling back to the X display inside a Wayland session, the program says once what it
// cannot see and how to see every mouse.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_output.h"
#include "tests/support/x11_session.h"

namespace {

struct Session {
  const char* name;
  const char* variable;
  const char* value;
  bool wayland;
};

void PrintTo(const Session& session, std::ostream* os) { *os << session.name; }

class WaylandSession : public ::testing::TestWithParam<Session> {};

TEST_P(WaylandSession, FallbackToTheXDisplaySaysWhatItMisses) {
  if (FindOnPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  PrivateXServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  // Only the session this case names, whatever session the tests run in.
  ProgramOptions options = OnDisplay(server.display());
  options.environment.insert(options.environment.end(),
                             {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                              std::string(GetParam().variable) + "=" + GetParam().value});
  Program program(TACHOMETER_X11, options);
  ASSERT_TRUE(program.WaitForOut(kPrompt, milliseconds(5000))) << program.err();
  EXPECT_EQ(program.err(),
            WatchingXDisplay(server.display()) + (GetParam().wayland ? kWaylandNotice : ""));
}

INSTANTIATE_TEST_SUITE_P(
    Environment, WaylandSession,
    ::testing::Values(Session{"WaylandDisplay", "WAYLAND_DISPLAY", "wayland-0", true},
                      Session{"WaylandSessionType", "XDG_SESSION_TYPE", "wayland", true},
                      Session{"X11SessionType", "XDG_SESSION_TYPE", "x11", false},
                      Session{"EmptyWaylandDisplay", "WAYLAND_DISPLAY", "", false}),
    [](const ::testing::TestParamInfo<Session>& param) { return std::string(param.param.name); });

}  // namespace
