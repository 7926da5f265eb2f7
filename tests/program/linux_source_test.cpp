// Falling back to the X display inside a Wayland session, the program says once what it
// cannot see and how to see every mouse.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_output.h"
#include "tests/support/udev_rule_folders.h"
#include "tests/support/x11_session.h"

namespace {

struct Session {
  const char* name;
  const char* variable;
  const char* value;
  bool wayland;
};

void PrintTo(const Session& session, std::ostream* os) { *os << session.name; }

// What the program says on standard error by the time of its prompt, on the X display
// of `server`, in a session that only `variable` (NAME=value) tells of.
std::string ErrorOfAProgramIn(const PrivateXServer& server, const std::string& variable) {
  ProgramOptions options = OnDisplay(server.display());
  options.environment.insert(options.environment.end(),
                             {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE", variable});
  Program program(TACHOMETER_X11, options);
  EXPECT_TRUE(program.WaitForOut(kPrompt, milliseconds(5000))) << program.err();
  return program.err();
}

class WaylandSession : public ::testing::TestWithParam<Session> {};

TEST_P(WaylandSession, FallbackToTheXDisplaySaysWhatItMisses) {
  if (FindOnPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  PrivateXServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  // Only the session this case names, whatever session the tests run in.
  const std::string err =
      ErrorOfAProgramIn(server, std::string(GetParam().variable) + "=" + GetParam().value);
  const std::string watching = WatchingXDisplay(server.display());
  if (GetParam().wayland)
    EXPECT_TRUE(err.starts_with(watching + kWaylandNoticeStart)) << err;
  else
    EXPECT_EQ(err, watching);
}

INSTANTIATE_TEST_SUITE_P(
    Environment, WaylandSession,
    ::testing::Values(Session{"WaylandDisplay", "WAYLAND_DISPLAY", "wayland-0", true},
                      Session{"WaylandSessionType", "XDG_SESSION_TYPE", "wayland", true},
                      Session{"X11SessionType", "XDG_SESSION_TYPE", "x11", false},
                      Session{"EmptyWaylandDisplay", "WAYLAND_DISPLAY", "", false}),
    [](const ::testing::TestParamInfo<Session>& param) { return std::string(param.param.name); });

// The notice says whether the udev rule is installed, as the event devices' reason does.
class WaylandNoticeWithTheRule : public ::testing::TestWithParam<bool> {};

TEST_P(WaylandNoticeWithTheRule, SaysWhetherItIsInstalled) {
  if (FindOnPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  std::string why;
  if (!PrivateUdevRuleFolders(GetParam(), &why)) GTEST_SKIP() << why;
  PrivateXServer server;
  ASSERT_TRUE(server.Start(&why)) << why;
  EXPECT_EQ(ErrorOfAProgramIn(server, "WAYLAND_DISPLAY=wayland-0"),
            WatchingXDisplay(server.display()) +
                WaylandNoticeForRoot(GetParam(), TACHOMETER_BUILD_FOLDER));
}

INSTANTIATE_TEST_SUITE_P(Rule, WaylandNoticeWithTheRule, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Installed" : "NotInstalled";
                         });

}  // namespace
