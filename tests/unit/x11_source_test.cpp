// The X display's source on a private X server.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/linux/linux_source.h"
#include "platform/platform.h"
#include "tests/support/x11_session.h"

namespace {

std::unique_ptr<MouseSource> source;

// Ctrl-C with --summary (CatchInterrupts) that came after the platform's wait last looked,
// just before the source's own poll began, wakes it at once rather than at its time-out.
TEST(X11Source, AnInterruptJustBeforeThePollWakesIt) {
  PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  setenv("DISPLAY", server.display().c_str(), 1);
  source = CreateX11Source();
  DWORD error = ERROR_SUCCESS;
  ASSERT_TRUE(source->Start(&error)) << source->FailureReason();
  // What the server sent at start is taken first, so that only the poll is left to wake.
  for (int i = 0; i < 100 && source->Wait(0, &error) == WaitOutcome::kInput; ++i) {
  }
  ASSERT_NE(CatchInterrupts(STD_OUTPUT_HANDLE), nullptr);
  raise(SIGINT);
  EXPECT_EQ(source->Wait(5000, &error), WaitOutcome::kInput);
  source->Stop();
  source.reset();
}

}  // namespace

// The platform's own calls need a source; this test calls the X one's directly.
InputSource& PlatformInputSource() { return *source; }
