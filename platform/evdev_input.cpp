#include "platform/linux_input.h"

namespace {

class EvdevSource final : public MouseSource {
 public:
  explicit EvdevSource(std::string folder) : folder_(std::move(folder)) {}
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
  std::string Description() const override { return "event devices in " + folder_; }
  std::string FailureReason() const override {
    return "event devices are not supported yet (" + folder_ + " not read)";
  }

 private:
  std::string folder_;
};

}  // namespace

std::unique_ptr<MouseSource> CreateEvdevSource(std::string folder) {
  return std::make_unique<EvdevSource>(std::move(folder));
}
