#include "platform/linux_input.h"

namespace {

class X11Source final : public MouseSource {
 public:
  bool Start(DWORD* error) override {
    *error = ERROR_DEVICE_NOT_CONNECTED;
    return false;
  }
  void Stop() override {}
  void Drain() override {}
  WaitOutcome Wait(DWORD, DWORD* error) override {
    *error = ERROR_DEVICE_NOT_CONNECTED;
    return WaitOutcome::kFailed;
  }
  std::string Description() const override { return "the X display"; }
  std::string FailureReason() const override { return "X11 input is not supported yet"; }
};

}  // namespace

std::unique_ptr<MouseSource> CreateX11Source() { return std::make_unique<X11Source>(); }
