// A long scripted run: a million wheel notches in bursts of every size, at rates from a
// crawl to a spin, across several wraps of the 32-bit tick counter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

constexpr int kNotches = 1000000;
constexpr int kNotchesPerTurn = 24;

struct LongRun {
  std::string script;
  std::vector<std::uint32_t> expectedDiffs;  // one per readout, in order
};

// Lays out the bursts and works out, from the rules of the hook and the wait loop, which
// wake-up shows each readout and with what time: the hook notes the time of the step that
// completes each turn; a wake-up first registers the latest turn if one is counted, keeping
// the notches beyond it, then pumps its burst.
LongRun PlanLongRun() {
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> burst(1, 40);
  std::uniform_int_distribution<std::uint64_t> gap(1, 400);
  std::uint64_t tick = 0xFFFFFFFFull - 5000;  // the counter wraps early on
  std::ostringstream script;
  LongRun run;
  int counted = 0;
  bool clockStarted = false;
  std::uint64_t began = 0;
  std::uint64_t ended = 0;
  auto pump = [&](int size) {
    const int turnsBefore = counted / kNotchesPerTurn;
    counted += size;
    const int turnsEnded = counted / kNotchesPerTurn - turnsBefore;
    if (turnsEnded == 0) return;
    began = turnsEnded > 1 ? tick : ended;  // the burst's notches all come at one time
    ended = tick;
  };
  auto wakeUp = [&] {
    if (counted < kNotchesPerTurn) return;
    run.expectedDiffs.push_back(clockStarted ? static_cast<std::uint32_t>(ended - began) : 0);
    clockStarted = true;
    counted %= kNotchesPerTurn;
  };
  for (int sent = 0, bursts = 0; sent < kNotches; ++bursts) {
    // Now and then the wheel stands still for weeks, past another wrap.
    tick += bursts % 9973 == 9972 ? 0x1'2345'6789ull : gap(random);
    const int size = std::min(burst(random), kNotches - sent);
    wakeUp();
    script << tick << " wheel*" << size << "\n";
    pump(size);
    sent += size;
  }
  while (counted >= kNotchesPerTurn) {
    tick += gap(random);
    wakeUp();
    script << tick << " move\n";
  }
  tick += 1;
  script << tick << " ldown\n" << tick << " rdown\n";
  run.script = script.str();
  return run;
}

std::vector<std::uint32_t> ShownDiffs(const std::string& out) {
  std::vector<std::uint32_t> diffs;
  const std::string label = "DIFF:";
  for (std::size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + 1))
    diffs.push_back(static_cast<std::uint32_t>(std::strtoul(&out[at + label.size()], nullptr, 10)));
  return diffs;
}

TEST(LongRun, EveryTurnIsShownOnceWithItsTime) {
  const LongRun plan = PlanLongRun();
  // No notch is lost, and a wake-up shows at most one readout, however many turns it found.
  ASSERT_GE(plan.expectedDiffs.size(), static_cast<std::size_t>(kNotches / (2 * kNotchesPerTurn)));
  ASSERT_LE(plan.expectedDiffs.size(), static_cast<std::size_t>(kNotches / kNotchesPerTurn));
  TempFile script(plan.script);
  // A few seconds here, ten times that under the sanitizers.
  const ProgramRun run =
      RunProgram(TACHOMETER_NULL, {.environment = {"TACHOMETER_SCRIPT=" + script.path()}},
                 milliseconds(90000));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::uint32_t> shown = ShownDiffs(run.out);
  EXPECT_EQ(shown.size(), plan.expectedDiffs.size());
  EXPECT_TRUE(shown == plan.expectedDiffs) << "the turn times differ from the plan";
  EXPECT_EQ(run.out.substr(run.out.size() - 11), "Exiting...\n");
}

}  // namespace
