// The program with the event devices as its only source, in folders a test names:
// TACHOMETER_EVDEV_NODES (for /dev/input) and TACHOMETER_EVDEV_DESCRIPTIONS (for
// /sys/class/input). It reports on standard error as the real program does.
#include <cstdlib>
#include <iostream>

#include "platform/evdev_input.h"

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class TestFolderSource final : public InputSource {
 public:
  bool Start(DWORD* error) override {
    source_ = CreateEvdevSource(Variable("TACHOMETER_EVDEV_NODES"),
                                Variable("TACHOMETER_EVDEV_DESCRIPTIONS"));
    if (source_->Start(error)) {
      std::cerr << "tachometer: watching " << source_->Description() << std::endl;
      return true;
    }
    std::cerr << "tachometer: " << source_->FailureReason() << std::endl;
    return false;
  }
  void Stop() override { source_->Stop(); }
  void Drain() override { source_->Drain(); }
  WaitOutcome Wait(DWORD milliseconds, DWORD* error) override {
    return source_->Wait(milliseconds, error);
  }

 private:
  std::unique_ptr<MouseSource> source_;
};

}  // namespace

InputSource& PlatformInputSource() {
  static TestFolderSource source;
  return source;
}
