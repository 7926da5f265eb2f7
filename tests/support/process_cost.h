// What a running process has cost so far, from /proc: to tell a program asleep in its wait
// from one that spins or wakes on a timer.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

struct Cost {
  char state = '?';                 // 'S': asleep in a wait
  unsigned long long cpuTicks = 0;  // user and system time, in clock ticks
  unsigned long long switches = 0;  // voluntary and involuntary context switches
};

inline Cost CostSoFar(pid_t pid) {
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
