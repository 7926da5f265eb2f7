// While no input arrives the program sleeps in its wait: not one tick of processor time
// and not one context switch, however long nothing happens.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/support/process_cost.h"
#include "tests/support/x11_session.h"

namespace {

TEST(Idle, CostsNoProcessorTimeAndNoContextSwitches) {
  if (FindOnPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (FindOnPath("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
  PrivateXServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  Program program(TACHOMETER_X11, OnDisplay(server.display()));
  ASSERT_TRUE(program.WaitForOut("exit...\n", milliseconds(5000))) << program.err();
  // Some input first, so the quiet that follows comes after real work.
  ASSERT_EQ(Xdotool(server.display(), {"click", "--repeat", "30", "--delay", "1", "4"}), 0);
  ASSERT_EQ(Xdotool(server.display(), {"mousemove_relative", "5", "5"}), 0);
  ASSERT_TRUE(program.WaitForOut("DIFF", milliseconds(5000))) << program.out();
  std::this_thread::sleep_for(milliseconds(300));

  const Cost before = CostSoFar(program.pid());
  std::this_thread::sleep_for(milliseconds(3000));
  const Cost after = CostSoFar(program.pid());
  EXPECT_EQ(after.cpuTicks, before.cpuTicks);
  EXPECT_EQ(after.switches, before.switches);
  EXPECT_GT(before.switches, 0u) << "the figures were not read";
  // Still there and still waiting, not ended: an ended process costs nothing either.
  EXPECT_EQ(after.state, 'S');
  EXPECT_EQ(program.out().find("Exiting"), std::string::npos) << program.out();
  ASSERT_EQ(Xdotool(server.display(), {"mousedown", "1", "mousedown", "3"}), 0);
  EXPECT_EQ(program.WaitForExit(milliseconds(5000)), 0);
}

}  // namespace
