// The shipped program watching a fake mouse's event device, fed at a steady rate.
//
// udev and sysfs are a umockdev testbed, the node a FUSE-served fake device in this process:
// the fake's cost is this process's processor time, reported as the server's.
#include <unistd.h>

#include "bench/live_program.h"
#include "tests/evdev_session.h"
#include "tests/program_output.h"
#include "tests/run_program.h"
#include "tests/syscall_counter.h"

namespace {

const milliseconds kLimit(5000);
const milliseconds kStreamFor(3000);

enum class MouseFrame { kWheelStep, kMotion };

class FakeMouseFrames final : public FrameSource {
 public:
  FakeMouseFrames(FakeEvdev& fake, MouseFrame kind)
      : fake_(fake),
        wheel_(WheelFrames(1)),
        right_(Frame({InputEvent(EV_REL, REL_X, 1)})),
        left_(Frame({InputEvent(EV_REL, REL_X, -1)})),
        kind_(kind) {}

  // A wheel step is one detent; motion goes one unit and back.
  void Send(long index) override {
    fake_.Feed("event3", kind_ == MouseFrame::kWheelStep ? wheel_ : index % 2 ? left_ : right_);
  }

  void Chord() override {
    fake_.Feed("event3",
               Frame({InputEvent(EV_KEY, BTN_LEFT, 1), InputEvent(EV_KEY, BTN_RIGHT, 1)}));
  }

 private:
  FakeEvdev& fake_;
  std::vector<input_event> wheel_, right_, left_;
  MouseFrame kind_;
};

// state.range(0): frames per second.
void BM_LiveEvdev(benchmark::State& state, MouseFrame kind) {
  if (const std::string missing = SyscallCounterMissing(kTestbedCalls); !missing.empty()) {
    state.SkipWithError(missing.c_str());
    return;
  }
  std::string why;
  std::unique_ptr<EvdevSession> session = EvdevSession::Open(&why);
  if (!session) {
    state.SkipWithError(why.c_str());
    return;
  }
  session->Plug("event3", FakeKind::kMouse);
  FakeMouseFrames frames(session->fake(), kind);
  Program program(MeasuredProgram());
  if (!program.WaitForErr("watching event devices", kLimit) ||
      !program.WaitForOut(kPrompt, kLimit)) {
    state.SkipWithError(("the program does not watch the fake mouse: " + program.err()).c_str());
    return;
  }
  MeasureLiveProgram(state, frames, program, getpid(), kStreamFor, kTestbedCalls);
}
BENCHMARK_CAPTURE(BM_LiveEvdev, wheel, MouseFrame::kWheelStep)
    ->Arg(1000)
    ->Arg(8000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveEvdev, motion, MouseFrame::kMotion)
    ->Arg(1000)
    ->Arg(8000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
