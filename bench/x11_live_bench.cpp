// The shipped program watching a private X server's pointer, driven through XTest.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "bench/live_program.h"
#include "tests/program_output.h"
#include "tests/syscall_counter.h"
#include "tests/x11_session.h"

namespace {

const milliseconds kLimit(5000);
const milliseconds kStreamFor(5000);

enum class XFrame { kWheelStep, kMotion };

// Fake input from a client of the server, as a real pointer's would arrive.
class XTestFrames final : public FrameSource {
 public:
  XTestFrames(const std::string& display, XFrame kind)
      : connection_(xcb_connect(display.c_str(), nullptr)), kind_(kind) {}
  ~XTestFrames() override { xcb_disconnect(connection_); }
  XTestFrames(const XTestFrames&) = delete;
  XTestFrames& operator=(const XTestFrames&) = delete;

  bool Connected() const { return xcb_connection_has_error(connection_) == 0; }

  // A wheel step is a press and a release of button 5; motion goes one pixel and back.
  void Send(long index) override {
    if (kind_ == XFrame::kWheelStep) {
      Fake(XCB_BUTTON_PRESS, 5);
      Fake(XCB_BUTTON_RELEASE, 5);
    } else {
      xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE,
                          index % 2 ? -1 : 1, 0, 0);
    }
    xcb_flush(connection_);
  }

  void Chord() override {
    Fake(XCB_BUTTON_PRESS, 1);
    Fake(XCB_BUTTON_PRESS, 3);
    Fake(XCB_BUTTON_RELEASE, 3);
    Fake(XCB_BUTTON_RELEASE, 1);
    xcb_flush(connection_);
  }

 private:
  void Fake(std::uint8_t type, std::uint8_t button) {
    xcb_test_fake_input(connection_, type, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }

  xcb_connection_t* connection_;
  XFrame kind_;
};

std::string WhatIsMissing() {
  if (FindOnPath("Xvfb").empty()) return "Xvfb is not installed";
  return SyscallCounterMissing();
}

// state.range(0): frames per second.
void BM_LiveX11(benchmark::State& state, XFrame kind) {
  if (const std::string missing = WhatIsMissing(); !missing.empty()) {
    state.SkipWithError(missing.c_str());
    return;
  }
  PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  XTestFrames frames(server.display(), kind);
  Program program(MeasuredProgram(), OnDisplay(server.display()));
  if (!frames.Connected() || !program.WaitForErr(WatchingXDisplay(server.display()), kLimit) ||
      !program.WaitForOut(kPrompt, kLimit)) {
    state.SkipWithError(("the program does not watch the X display: " + program.err()).c_str());
    return;
  }
  MeasureLiveProgram(state, frames, program, server.pid(), kStreamFor);
}
BENCHMARK_CAPTURE(BM_LiveX11, wheel, XFrame::kWheelStep)
    ->Arg(1000)
    ->Arg(8000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveX11, motion, XFrame::kMotion)
    ->Arg(1000)
    ->Arg(8000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
