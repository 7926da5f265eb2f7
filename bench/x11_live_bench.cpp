// The shipped program watching a private X server's pointer, driven through XTest.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "bench/live_program.h"
#include "bench/wheel_accuracy.h"
#include "tests/program_output.h"
#include "tests/syscall_counter.h"
#include "tests/x11_session.h"

namespace {

const milliseconds kLimit(5000);
const milliseconds kStreamFor(5000);

enum class XFrame { kWheelStep, kMotion };

// Fake input from a client of the server, as a real pointer's would arrive.
class XTestFrames final : public FrameSource, public WheelMouse {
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

  // A report of several notches: one click of button 5 for each, sent together, as the
  // X server passes on a wheel report of several notches.
  void Report(int notches) override {
    for (int i = 0; i < notches; ++i) {
      Fake(XCB_BUTTON_PRESS, 5);
      Fake(XCB_BUTTON_RELEASE, 5);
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

// The program, started and watching `display`; null, with *why set, if it does not.
std::unique_ptr<Program> WatchingDisplay(const std::string& display, std::string* why) {
  auto program = std::make_unique<Program>(MeasuredProgram(), OnDisplay(display));
  if (program->WaitForErr(WatchingXDisplay(display), kLimit) &&
      program->WaitForOut(kPrompt, kLimit))
    return program;
  *why = "the program does not watch the X display: " + program->err();
  return nullptr;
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
  std::unique_ptr<Program> program = WatchingDisplay(server.display(), &why);
  if (!frames.Connected() || !program) {
    state.SkipWithError(why.c_str());
    return;
  }
  MeasureLiveProgram(state, frames, *program, server.pid(), kStreamFor);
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

// state.range(0): the wheel's rpm; state.range(1): the polls per second of the mouse whose
// reports the X server would pass on.
void BM_Accuracy(benchmark::State& state) {
  PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  XTestFrames mouse(server.display(), XFrame::kWheelStep);
  if (!mouse.Connected()) {
    state.SkipWithError("XTest cannot reach the private X server");
    return;
  }
  MeasureAccuracy(state, mouse,
                  [&](std::string* whyNot) { return WatchingDisplay(server.display(), whyNot); });
}
BENCHMARK(BM_Accuracy)
    ->Name("BM_Accuracy/x11")
    ->ArgsProduct({kWheelRpm, kPollHz})
    ->Unit(benchmark::kMillisecond);

}  // namespace
