// The program with the event devices as its only source, never the X display. It reports
// on standard error as the real program does.
#include <iostream>

#include "platform/linux_source.h"
#include "platform/printable_text.h"

namespace {

class EvdevOnlySource final : public InputSource {
 public:
  bool Start(DWORD* error) override {
    source_ = CreateEvdevSource();
    if (source_->Start(error)) {
      std::cerr << "tachometer: watching " << PrintableText(source_->Description()) << std::endl;
      return true;
    }
    std::cerr << "tachometer: " << PrintableText(source_->FailureReason()) << std::endl;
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
  static EvdevOnlySource source;
  return source;
}
