// The shipped program watching a fake mouse's event device, fed at a steady rate.
//
// udev and sysfs are a umockdev testbed, the node a FUSE-served fake device in this process:
// the fake's cost is this process's processor time, reported as the server's.
#include <unistd.h>

#include "bench/live_program.h"
#include "bench/wheel_accuracy.h"
#include "tests/support/evdev_session.h"
#include "tests/support/program_output.h"
#include "tests/support/run_program.h"
#include "tests/support/syscall_counter.h"

namespace {

const milliseconds kLimit(5000);
const milliseconds kStreamFor(3000);

enum class MouseFrame { kWheelNotch, kMotion };

// Both main buttons pressed, which ends the program, and let go, so that the next program
// started on the same mouse finds them up.
void PressChord(FakeEvdev& fake) {
  fake.Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)}));
  fake.Feed("event3", Frame({InputEvent(EV_KEY, BTN_LEFT, 0), InputEvent(EV_KEY, BTN_RIGHT, 0)}));
}

class FakeMouseFrames final : public FrameSource, public WheelMouse {
 public:
  FakeMouseFrames(FakeEvdev& fake, MouseFrame kind)
      : fake_(fake),
        wheel_(WheelFrames(1)),
        right_(Frame({InputEvent(EV_REL, REL_X, 1)})),
        left_(Frame({InputEvent(EV_REL, REL_X, -1)})),
        kind_(kind) {}

  // A wheel notch is one detent; motion goes one unit and back.
  void Send(long index) override {
    fake_.Feed("event3", kind_ == MouseFrame::kWheelNotch ? wheel_ : index % 2 ? left_ : right_);
  }

  // A report of several notches, as a mouse sends them after a poll.
  void Report(int notches) override {
    fake_.Feed("event3", Frame({InputEvent(EV_REL, REL_WHEEL, -notches)}));
  }

  void Chord() override { PressChord(fake_); }

 private:
  FakeEvdev& fake_;
  std::vector<input_event> wheel_, right_, left_;
  MouseFrame kind_;
};

constexpr int kFractionsPerNotch = 120;  // REL_WHEEL_HI_RES's unit: 1/120 notch

// A wheel with a resolution multiplier, as the kernel reports it: each step its fractions of
// a notch, and a detent each time the fractions add up to another notch.
class FakeHighResolutionMouse final : public WheelMouse {
 public:
  FakeHighResolutionMouse(FakeEvdev& fake, int multiplier) : fake_(fake), multiplier_(multiplier) {}

  void Report(int steps) override {
    const int fractions = -steps * (kFractionsPerNotch / multiplier_);
    unsent_ += fractions;
    std::vector<input_event> events = {InputEvent(EV_REL, REL_WHEEL_HI_RES, fractions)};
    if (const int detents = unsent_ / kFractionsPerNotch; detents != 0) {
      events.push_back(InputEvent(EV_REL, REL_WHEEL, detents));
      unsent_ -= detents * kFractionsPerNotch;
    }
    fake_.Feed("event3", Frame(events));
  }

  int Multiplier() const override { return multiplier_; }

  void Chord() override { PressChord(fake_); }

 private:
  FakeEvdev& fake_;
  int multiplier_;
  int unsent_ = 0;  // fractions sent that make no detent yet
};

// A testbed with one fake mouse, event3; null, with the reason given to `state`, where
// there can be none.
std::unique_ptr<EvdevSession> SessionWithMouse(benchmark::State& state) {
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) {
    state.SkipWithError(why.c_str());
    return nullptr;
  }
  session->Plug("event3", FakeKind::kMouse);
  return session;
}

// The program, started and watching the fake mouse; null, with *why set, if it does not.
std::unique_ptr<Program> WatchingFakeMouse(const std::vector<std::string>& arguments,
                                           std::string* why) {
  auto program = std::make_unique<Program>(MeasuredProgram(), ProgramOptions{arguments});
  if (program->WaitForErr("watching event devices", kLimit) && program->WaitForOut(kPrompt, kLimit))
    return program;
  *why = "the program does not watch the fake mouse: " + program->err();
  return nullptr;
}

// state.range(0): frames per second; `arguments`: the program's.
void BM_LiveEvdev(benchmark::State& state, MouseFrame kind,
                  const std::vector<std::string>& arguments = {}) {
  if (const std::string missing = SyscallCounterMissing(kTestbedCalls); !missing.empty()) {
    state.SkipWithError(missing.c_str());
    return;
  }
  std::unique_ptr<EvdevSession> session = SessionWithMouse(state);
  if (!session) return;
  FakeMouseFrames frames(session->fake(), kind);
  std::string why;
  std::unique_ptr<Program> program = WatchingFakeMouse(arguments, &why);
  if (!program) {
    state.SkipWithError(why.c_str());
    return;
  }
  MeasureLiveProgram(state, frames, *program, getpid(), kStreamFor, kTestbedCalls);
}
BENCHMARK_CAPTURE(BM_LiveEvdev, wheel, MouseFrame::kWheelNotch)
    ->Arg(1000)
    ->Arg(8000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveEvdev, motion, MouseFrame::kMotion)
    ->Arg(1000)
    ->Arg(8000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// With --average the fit keeps sums for each notch position: as many as --steps allows.
BENCHMARK_CAPTURE(BM_LiveEvdev, wheel_average_1000_steps, MouseFrame::kWheelNotch,
                  std::vector<std::string>{"--average", "1", "--steps", "1000"})
    ->Arg(8000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// state.range(0): the wheel's rpm; state.range(1): the mouse's polls per second.
void BM_Accuracy(benchmark::State& state) {
  std::unique_ptr<EvdevSession> session = SessionWithMouse(state);
  if (!session) return;
  FakeMouseFrames mouse(session->fake(), MouseFrame::kWheelNotch);
  MeasureAccuracy(state, mouse, WatchingFakeMouse);
}
BENCHMARK(BM_Accuracy)
    ->Name("BM_Accuracy/evdev")
    ->ArgsProduct({kWheelRpm, kPollHz})
    ->Unit(benchmark::kMillisecond);

// The same on a mouse with a resolution multiplier of 8, 15 fractions a step, as many wheels
// of hid-logitech-hidpp have; at the polling rates of such mice.
void BM_AccuracyMultiplier8(benchmark::State& state) {
  std::unique_ptr<EvdevSession> session = SessionWithMouse(state);
  if (!session) return;
  FakeHighResolutionMouse mouse(session->fake(), 8);
  MeasureAccuracy(state, mouse, WatchingFakeMouse);
}
BENCHMARK(BM_AccuracyMultiplier8)
    ->Name("BM_Accuracy/evdev_x8")
    ->ArgsProduct({kWheelRpm, {125, 1000}})
    ->Unit(benchmark::kMillisecond);

// The same with --average 1, its figures from the kernel's microsecond stamps.
const bool kAveragedRegistered =
    RegisterAveragedAccuracy("evdev", [](benchmark::State& state, const WheelCase& wheel) {
      std::unique_ptr<EvdevSession> session = SessionWithMouse(state);
      if (!session) return;
      FakeMouseFrames mouse(session->fake(), MouseFrame::kWheelNotch);
      MeasureAveragedAccuracy(state, wheel, mouse, WatchingFakeMouse, 0.001);
    });

}  // namespace

BENCHMARK_MAIN();
