// The program on fake mice under load. The system calls it makes at each wake-up: the poll
// that wakes and one read of the mouse that poll found ready, nothing for the mouse that
// sent nothing; counted per wake-up, so the machine's speed cannot change it. And a mouse
// sending far more than the program reads, which must not hold up the chord of another.
//
// The calls umockdev's preload library makes, standing in for udev and sysfs, are its own,
// never the program's.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/evdev_session.h"
#include "tests/support/syscall_counter.h"
#include "tests/support/program_output.h"
#include "tests/support/run_program.h"

namespace {

const milliseconds kLimit(10000);

std::vector<std::string> Counted() {
  std::vector<std::string> names = {"poll", "read"};
  names.insert(names.end(), kTestbedCalls.begin(), kTestbedCalls.end());
  return names;
}

TEST(ProgramOnFakeMice, TakesEachFrameWithOnePollAndOneRead) {
  if (const std::string missing = SyscallCounterMissing(Counted()); !missing.empty())
    GTEST_SKIP() << missing;
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  session->Plug("event3", FakeKind::kMouse);
  session->Plug("event4", FakeKind::kMouse);  // sends nothing, so is never read
  FakeEvdev& fake = session->fake();
  Program program(TACHOMETER_EVDEV);
  ASSERT_TRUE(program.WaitForOut(kPrompt, kLimit)) << program.err();

  // Each frame is fed once the program has taken the last and sleeps again.
  SleepWatch sleeps(fake, "event3", program.pid());
  ASSERT_TRUE(sleeps.Asleep());
  const std::vector<std::vector<input_event>> frames = {
      Frame({InputEvent(EV_REL, REL_X, 1)}),
      Frame({InputEvent(EV_REL, REL_WHEEL, 1)}),
      Frame({InputEvent(EV_REL, REL_X, -1), InputEvent(EV_REL, REL_Y, 2),
             InputEvent(EV_REL, REL_WHEEL, -1), InputEvent(EV_REL, REL_WHEEL_HI_RES, -120)}),
      Frame({InputEvent(EV_KEY, BTN_MIDDLE, 1)}),
      Frame({InputEvent(EV_KEY, BTN_MIDDLE, 0)}),
  };
  constexpr int kRounds = 4;
  const int readsBefore = fake.CountsOf("event3").reads;
  SyscallCounter counter(program.pid(), Counted());
  ASSERT_TRUE(counter.counting());
  for (int round = 0; round < kRounds; ++round) {
    for (const std::vector<input_event>& frame : frames) {
      fake.Feed("event3", frame);
      ASSERT_TRUE(sleeps.Asleep());
    }
  }
  SyscallCounter::Counts counts = counter.Finish();
  // Counted from a sleep to a sleep: every poll counted is one that woke, or the last. Each
  // frame came while the program slept, so it woke at least once for each.
  const double sent = kRounds * static_cast<double>(frames.size());
  const double wakeUps = counts.named["poll"];
  double programCalls = counts.calls;
  for (const std::string& name : kTestbedCalls) programCalls -= counts.named[name];
  EXPECT_GE(wakeUps, sent);
  EXPECT_EQ(counts.named["read"], wakeUps);
  EXPECT_EQ(programCalls, 2 * wakeUps);
  EXPECT_EQ(counts.failed, 0);
  // Every read found events.
  EXPECT_EQ(fake.CountsOf("event3").reads - readsBefore, wakeUps);
  EXPECT_EQ(fake.CountsOf("event4").reads, 0);

  fake.Feed("event4", Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)}));
  EXPECT_EQ(program.WaitForExit(kLimit), 0);
}

TEST(ProgramOnFakeMice, EndsAtTheChordOfOneMouseWhileAnotherFloods) {
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) GTEST_SKIP() << why;
  session->Plug("event3", FakeKind::kMouse);
  session->Plug("event7", FakeKind::kMouse);
  FakeEvdev& fake = session->fake();
  // Held at its prompt, which comes once both mice are open, until the test reads its output.
  ProgramOptions held;
  held.fullOutputPipe = true;
  Program program(TACHOMETER_EVDEV, held);
  ASSERT_TRUE(Eventually([&] {
    return fake.CountsOf("event3").openNow == 1 && fake.CountsOf("event7").openNow == 1;
  }));

  // A backlog of 400,000 events, the flood the program finds at its first wake-up.
  fake.Feed("event3", WheelFrames(200000));
  fake.Feed("event7", Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)}));
  ASSERT_TRUE(program.WaitForOut(kPrompt, kLimit));
  EXPECT_EQ(program.WaitForExit(kLimit), 0);
  // One batch of the flood, then the chord read at the same wake-up ended it.
  EXPECT_EQ(fake.CountsOf("event3").reads, 1) << program.err();
}

}  // namespace
