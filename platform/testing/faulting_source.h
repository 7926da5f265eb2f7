// An input source that can also make the platform's own calls fail, so tests can reach the
// program's error paths. Only the null source's scripts use it; no product source is one.
#pragma once

#include "platform/posix_source.h"

class FaultingInputSource : public InputSource {
 public:
  // Non-zero makes CreateEventA fail with this code.
  virtual DWORD EventCreationFault() const = 0;
};
