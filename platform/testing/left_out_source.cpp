// A source that a build of the program leaves out: it never starts, and says so.
#include "platform/linux/linux_source.h"

namespace {

class LeftOutSource final : public MouseSource {
 public:
  explicit LeftOutSource(std::string what) : what_(std::move(what)) {}
  // Never tried, so the error of the source that was tried stands.
  bool Start(DWORD*) override { return false; }
  void Stop() override {}
  void Drain() override {}
  WaitOutcome Wait(DWORD, DWORD* error) override {
    *error = ERROR_DEVICE_NOT_CONNECTED;
    return WaitOutcome::kFailed;
  }
  std::string Description() const override { return "nothing"; }
  std::string FailureReason() const override { return what_ + " left out of this build"; }

 private:
  std::string what_;
};

}  // namespace

std::unique_ptr<MouseSource> LeftOutOfThisBuild(std::string what) {
  return std::make_unique<LeftOutSource>(std::move(what));
}
