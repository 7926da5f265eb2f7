// For a build of the program that always falls back to the X display, even on a machine
// where event devices can be read: no event device is ever opened.
#include "platform/linux_source.h"

namespace {

class NoEventDevices final : public MouseSource {
 public:
  bool Start(DWORD* error) override {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  void Stop() override {}
  void Drain() override {}
  WaitOutcome Wait(DWORD, DWORD* error) override {
    *error = ERROR_DEVICE_NOT_CONNECTED;
    return WaitOutcome::kFailed;
  }
  std::string Description() const override { return "no event devices"; }
  std::string FailureReason() const override { return "event devices left out of this build"; }
};

}  // namespace

std::unique_ptr<MouseSource> CreateEvdevSource() { return std::make_unique<NoEventDevices>(); }
