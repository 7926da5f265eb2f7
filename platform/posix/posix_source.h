// The seam between the stand-in platform and whatever feeds it mouse input.
//
// An input source turns its own events (kernel event devices, X11 raw events, a test
// script) into low-level mouse notifications and queues them; the platform hands them to
// the installed hooks inside PeekMessageA, as Windows does. Exactly one source is linked
// into a program: the build picks the file that defines PlatformInputSource(), the shipped
// program platform/linux/linux_source.cpp (event devices, else the X display), and builds for tests
// one in platform/testing/ or a test's own.
#pragma once

#include <poll.h>

#include <cstdint>
#include <optional>

#include "platform/common/device_choice.h"
#include "platform/common/mouse_identity.h"
#include "platform/posix/posix_platform.h"

// One notification for the low-level mouse hooks, as Windows would deliver it; and, for the
// platform alone, when it happened on GetTickCount's clock (TurnClockTime) and, as finely as
// the source can tell, in microseconds on the source's own clock (NotificationTimeUs).
struct MouseNotification {
  int code = HC_ACTION;
  DWORD turnClockTime = 0;  // beside `code`, where it takes no room of its own
  WPARAM message = WM_NULL;
  MSLLHOOKSTRUCT info{};
  std::uint64_t timeUs = 0;
};

// What the platform offers a source: places to put what has arrived.
void QueueMouseNotification(const MouseNotification& notification);
void QueueThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

// Queues a notification of one mouse. With --device each source tells for itself which mouse
// is the chosen one; the wheel of every other is dropped here, while its buttons and motion
// still reach the hooks, for the exit chord.
void QueueFromMouse(const MouseNotification& notification, bool wheelCounts);

enum class WaitOutcome { kInput, kTimeout, kFailed };

class InputSource {
 public:
  virtual ~InputSource() = default;

  // Starts watching when the first low-level mouse hook is installed. On failure returns
  // false with *error set; the source may explain itself on standard error first.
  virtual bool Start(DWORD* error) = 0;
  // Stops watching when the last low-level mouse hook is removed.
  virtual void Stop() = 0;
  // Queues what the source has taken in already, without a system call: the platform calls
  // it before each wait and in every PeekMessageA.
  virtual void Drain() = 0;
  // Sleeps until input may have arrived, or until the time-out (INFINITE: none), and reads
  // it: once per wake-up, and no more than a bounded batch, so that the hooks get each batch
  // before the next is read. kFailed sets *error; the source is then unusable.
  virtual WaitOutcome Wait(DWORD milliseconds, DWORD* error) = 0;
  // The millisecond clock behind GetTickCount.
  virtual DWORD Tick();
  // Non-zero makes CreateEventA fail with this error code. Only the null source's scripts
  // ever answer anything but 0, so that tests reach the program's error paths.
  virtual DWORD EventCreationFault() const { return ERROR_SUCCESS; }
  // ListDevices and ChooseDevices (platform.h) for this source; a source that watches no
  // real mouse refuses both.
  virtual int ListDevices();
  virtual int ChooseDevices(const DeviceChoice& choice);
  // ChosenMouseIdentity (platform.h): none where no mouse is chosen.
  virtual std::optional<MouseIdentity> ChosenMouseIdentity() const { return std::nullopt; }
  // ChosenMouseSystemWheel (platform.h): likewise.
  virtual std::optional<SystemWheel> ChosenMouseSystemWheel() const { return std::nullopt; }
};

// Small helpers every source needs (posix_source.cpp).

// A notification of either wheel, the vertical or the horizontal one.
bool IsWheelMessage(WPARAM message);

// Milliseconds of the monotonic clock, truncated to 32 bits as Windows' counter is.
DWORD MonotonicTick();
// The same, whole.
std::uint64_t MonotonicMilliseconds();

// When a notification read at `readTick` on GetTickCount's clock happened on that clock: at
// its own `stamp` when the source stamps on that clock, else when it was read. Its wall-clock
// time follows from it (TurnEndedWallTime); a source whose clock runs apart from ours, such as
// an X server's, would otherwise date it minutes or hours off.
DWORD TurnClockTime(DWORD stamp, bool stampedOnTurnClock, DWORD readTick);

// poll()'s time-out for a wait of `milliseconds`: -1 for INFINITE, otherwise at most INT_MAX.
int PollTimeout(DWORD milliseconds);

// poll(), for every source's wait: while interrupts are caught (CatchInterrupts), it also
// returns -1 with EINTR, as for a signal during the call, when one came before it, since the
// wait loop last looked (posix_interrupt.cpp). A source's wait treats that as a wake-up.
int PollForInput(pollfd* fds, nfds_t count, int timeout);

// For the platform's wait: signals CatchInterrupts' event once an interrupt has come.
void SignalInterruptIfCaught();

// A signed value in the high word of mouseData, where Windows puts a wheel delta or an extra
// button's number; clamped to the word's 16 bits.
DWORD MouseDataHighWord(std::int64_t value);

// Defined by the one source file the build links in.
InputSource& PlatformInputSource();
