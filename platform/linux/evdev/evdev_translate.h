// Kernel input events of one mouse turned into low-level mouse notifications.
//
// Pure: no device is read here. The source feeds each event it reads, in order, and queues
// what comes out, so tests can replay any sequence of events.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <vector>

#include "platform/posix/posix_source.h"

// What one device has reported so far in the frame that the next SYN_REPORT ends.
struct EvdevFrame {
  static constexpr std::size_t kNoDetent = SIZE_MAX;

  std::vector<MouseNotification> pending;  // buttons and wheels, in the order they came
  bool moved = false;                      // any relative motion in this frame
  LONG dx = 0;
  LONG dy = 0;
  // There is no screen here: the hook's point is this device's own motion summed since
  // it was opened.
  POINT cursor{};
  // The wheel is counted from REL_WHEEL_HI_RES, in 1/120 notch, as Windows counts one: the
  // device announces that axis (set when it is opened) and has sent it with every detent
  // event so far. Its detent events then repeat what the fractions carried; the first frame
  // with a detent event and no fractions turns this off for good, and counts that detent.
  bool highResolutionWheel = false;
  bool highResolutionInFrame = false;  // this frame has carried REL_WHEEL_HI_RES
  // Where this frame's first detent event waits in `pending`, while the frame may still
  // show it to be a repeat; kNoDetent when there is none.
  std::size_t firstDetent = kNoDetent;
};

// Handles one event. A frame's notifications come out at its SYN_REPORT: the motion first,
// then buttons and wheels as they came, as Windows orders one mouse report. At SYN_DROPPED
// the broken frame's motion and wheels are dropped, but its buttons come out: the source's
// button state already holds them, and the events of its resync that follow are the
// difference from that state, so together they leave every button where the device has it.
void TranslateEvent(EvdevFrame& frame, const input_event& event,
                    std::vector<MouseNotification>& out);

// The event's time in milliseconds, truncated to 32 bits as GetTickCount is.
DWORD EventMilliseconds(const input_event& event);
// The same stamp in microseconds, whole: the finest time the kernel gives.
std::uint64_t EventMicroseconds(const input_event& event);
