// The shipped program watching a private X server's pointer, driven through XTest.
#include <poll.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "bench/live_program.h"
#include "bench/wheel_accuracy.h"
#include "tests/support/program_output.h"
#include "tests/support/syscall_counter.h"
#include "tests/support/x11_session.h"

namespace {

const milliseconds kLimit(5000);
const milliseconds kStreamFor(5000);

enum class XFrame { kWheelNotch, kMotion };

// A client of its own that sees every raw wheel click as the program does, with the time the
// server put on it: what the program had to go by.
class RawClickWitness {
 public:
  explicit RawClickWitness(const std::string& display)
      : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_) || !SelectRawClicks()) return;
    listening_ = true;
    thread_ = std::thread([this] { Listen(); });
  }
  ~RawClickWitness() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    xcb_disconnect(connection_);
  }
  RawClickWitness(const RawClickWitness&) = delete;
  RawClickWitness& operator=(const RawClickWitness&) = delete;

  bool listening() const { return listening_; }

  // The server's times of the wheel clicks seen since the last call, in milliseconds on the
  // monotonic clock.
  std::vector<double> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(stampsMs_, {});
  }

 private:
  bool SelectRawClicks() {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection_, &xcb_input_id);
    if (!extension || !extension->present) return false;
    opcode_ = extension->major_opcode;
    std::free(xcb_input_xi_query_version_reply(
        connection_, xcb_input_xi_query_version(connection_, 2, 1), nullptr));
    struct {
      xcb_input_event_mask_t header{XCB_INPUT_DEVICE_ALL_MASTER, 1};
      std::uint32_t bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    } mask;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    xcb_generic_error_t* refused = xcb_request_check(
        connection_, xcb_input_xi_select_events_checked(connection_, root, 1, &mask.header));
    std::free(refused);
    return refused == nullptr;
  }

  void Listen() {
    pollfd watch{xcb_get_file_descriptor(connection_), POLLIN, 0};
    while (!done_ && !xcb_connection_has_error(connection_)) {
      poll(&watch, 1, 50);
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        Note(*event);
        std::free(event);
      }
    }
  }

  void Note(const xcb_generic_event_t& event) {
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC || generic.extension != opcode_ ||
        generic.event_type != XCB_INPUT_RAW_BUTTON_PRESS)
      return;
    const auto& press = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
    if (press.detail != 4 && press.detail != 5) return;
    std::lock_guard lock(mutex_);
    stampsMs_.push_back(Unwrapped(press.time));
  }

  // The server's 32-bit milliseconds of CLOCK_MONOTONIC, given back their high bits.
  static double Unwrapped(xcb_timestamp_t time) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto nowMs = static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                       static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
    return static_cast<double>(nowMs - static_cast<std::uint32_t>(nowMs - time));
  }

  xcb_connection_t* connection_;
  std::uint8_t opcode_ = 0;
  bool listening_ = false;
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::vector<double> stampsMs_;
  std::thread thread_;
};

// Fake input from a client of the server, as a real pointer's would arrive.
class XTestFrames final : public FrameSource, public WheelMouse {
 public:
  XTestFrames(const std::string& display, XFrame kind)
      : connection_(xcb_connect(display.c_str(), nullptr)), kind_(kind) {}
  ~XTestFrames() override { xcb_disconnect(connection_); }
  XTestFrames(const XTestFrames&) = delete;
  XTestFrames& operator=(const XTestFrames&) = delete;

  bool Connected() const { return xcb_connection_has_error(connection_) == 0; }

  // A wheel notch is a press and a release of button 5; motion goes one pixel and back.
  void Send(long index) override {
    if (kind_ == XFrame::kWheelNotch) {
      Click();
    } else {
      xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE,
                          index % 2 ? -1 : 1, 0, 0);
    }
    xcb_flush(connection_);
  }

  // A report of several notches: one click for each, sent together, as the X server
  // passes on a wheel report of several notches.
  void Report(int notches) override {
    for (int i = 0; i < notches; ++i) Click();
    xcb_flush(connection_);
  }

  // What the server stamped the clicks with, where a witness watches them.
  void WatchedBy(RawClickWitness& witness) { witness_ = &witness; }
  std::vector<double> TakeStampsMs() override {
    return witness_ ? witness_->Take() : std::vector<double>{};
  }

  void Chord() override {
    Fake(XCB_BUTTON_PRESS, 1);
    Fake(XCB_BUTTON_PRESS, 3);
    Fake(XCB_BUTTON_RELEASE, 3);
    Fake(XCB_BUTTON_RELEASE, 1);
    xcb_flush(connection_);
  }

 private:
  void Click() {
    Fake(XCB_BUTTON_PRESS, 5);
    Fake(XCB_BUTTON_RELEASE, 5);
  }

  void Fake(std::uint8_t type, std::uint8_t button) {
    xcb_test_fake_input(connection_, type, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }

  xcb_connection_t* connection_;
  XFrame kind_;
  RawClickWitness* witness_ = nullptr;
};

std::string WhatIsMissing() {
  if (FindOnPath("Xvfb").empty()) return "Xvfb is not installed";
  return SyscallCounterMissing();
}

// The program, started and watching `display`; null, with *why set, if it does not.
std::unique_ptr<Program> WatchingDisplay(const std::string& display, std::string* why,
                                         const std::vector<std::string>& arguments = {}) {
  ProgramOptions options = OnDisplay(display);
  options.arguments = arguments;
  auto program = std::make_unique<Program>(MeasuredProgram(), options);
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
BENCHMARK_CAPTURE(BM_LiveX11, wheel, XFrame::kWheelNotch)
    ->Arg(1000)
    ->Arg(8000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveX11, motion, XFrame::kMotion)
    ->Arg(1000)
    ->Arg(8000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A private X server with a mouse that clicks through XTest, watched by a second client;
// `measure` gets them once all are ready.
void WithClickingDisplay(benchmark::State& state,
                         const std::function<void(const std::string&, XTestFrames&)>& measure) {
  PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  XTestFrames mouse(server.display(), XFrame::kWheelNotch);
  RawClickWitness witness(server.display());
  if (!mouse.Connected() || !witness.listening()) {
    state.SkipWithError("cannot send or watch clicks on the private X server");
    return;
  }
  mouse.WatchedBy(witness);
  measure(server.display(), mouse);
}

ProgramStarter StarterOn(const std::string& display) {
  return [display](const std::vector<std::string>& arguments, std::string* why) {
    return WatchingDisplay(display, why, arguments);
  };
}

// state.range(0): the wheel's rpm; state.range(1): the polls per second of the mouse whose
// reports the X server would pass on.
void BM_Accuracy(benchmark::State& state) {
  WithClickingDisplay(state, [&](const std::string& display, XTestFrames& mouse) {
    MeasureAccuracy(state, mouse, StarterOn(display));
  });
}
BENCHMARK(BM_Accuracy)
    ->Name("BM_Accuracy/x11")
    ->ArgsProduct({kWheelRpm, kPollHz})
    ->Unit(benchmark::kMillisecond);

// The same with --average 1: an X server stamps its events in whole milliseconds.
const bool kAveragedRegistered =
    RegisterAveragedAccuracy("x11", [](benchmark::State& state, const WheelCase& wheel) {
      WithClickingDisplay(state, [&](const std::string& display, XTestFrames& mouse) {
        MeasureAveragedAccuracy(state, wheel, mouse, StarterOn(display), 1.0);
      });
    });

}  // namespace
