// While no input arrives the program sleeps in its wait: not one tick of processor time
// and not one context switch, however long nothing happens.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/x11_session.h"

namespace {

struct Cost {
  char state = '?';                 // 'S': asleep in a wait
  unsigned long long cpuTicks = 0;  // user and system time, in clock ticks
  unsigned long long switches = 0;  // voluntary and involuntary context switches
};

Cost CostSoFar(pid_t pid) {
  Cost cost;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command name, which ends at the last ')': state is field 3, utime 14.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  fields >> cost.state;
  for (int number = 4; number <= 15 && fields >> field; ++number)
    if (number == 14 || number == 15) cost.cpuTicks += std::stoull(field);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.find("ctxt_switches:") != std::string::npos)
      cost.switches += std::stoull(line.substr(line.find(':') + 1));
  return cost;
}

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
