// Events, low-level mouse hooks, the thread's message queue and the wait, on top of an
// input source. Like Windows, everything here belongs to the one thread that pumps.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <new>
#include <vector>

#include "platform/common/time_left.h"
#include "platform/platform.h"
#include "platform/posix/posix_source.h"

// Each hook links to the one installed before it, so passing a notification on is one
// step whatever the length of the chain.
struct HHOOK__ {
  HOOKPROC proc;
  HHOOK__* next;
};

namespace {

struct Event {
  bool manualReset;
  bool signalled;
};

// Newest first, as Windows calls the most recently installed hook first.
std::vector<HHOOK> mouse_hooks;
// Taken in order from `next_pending` on, and emptied once all are delivered, which every pump
// does: steady input then allocates nothing, where a queue that frees as it goes allocates
// again for every few notifications.
std::vector<MouseNotification> pending_notifications;
std::size_t next_pending = 0;
std::deque<MSG> posted_messages;
// The notification the hooks are being called with, if any.
const MouseNotification* delivering = nullptr;

// Sets the thread's last error and gives the call's failure value.
template <typename Result = BOOL>
Result Fail(DWORD error, Result failure = Result{}) {
  SetLastError(error);
  return failure;
}

Event* AsEvent(HANDLE handle) { return static_cast<Event*>(handle); }

void ForgetPendingNotifications() {
  pending_notifications.clear();
  next_pending = 0;
}

void DeliverPendingNotifications() {
  while (next_pending < pending_notifications.size() && !mouse_hooks.empty()) {
    // A copy: the hooks may queue more, which may move what is queued.
    MouseNotification notification = pending_notifications[next_pending++];
    delivering = &notification;
    mouse_hooks.front()->proc(notification.code, notification.message,
                              reinterpret_cast<LPARAM>(&notification.info));
    delivering = nullptr;
  }
  if (next_pending == pending_notifications.size()) ForgetPendingNotifications();
}

bool TakeSignalled(DWORD count, const HANDLE* handles, DWORD* index) {
  for (DWORD i = 0; i < count; ++i) {
    Event* event = AsEvent(handles[i]);
    if (event && event->signalled) {
      if (!event->manualReset) event->signalled = false;
      *index = i;
      return true;
    }
  }
  return false;
}

// What is left of a wait of `milliseconds` that began at `start` on the monotonic clock.
DWORD RestOfWait(DWORD milliseconds, DWORD start) {
  if (milliseconds == INFINITE) return INFINITE;
  return TimeLeft(milliseconds, MonotonicTick() - start);
}

bool HasInputWaiting() {
  return next_pending < pending_notifications.size() || !posted_messages.empty();
}

}  // namespace

void QueueMouseNotification(const MouseNotification& notification) {
  pending_notifications.push_back(notification);
}

void QueueFromMouse(const MouseNotification& notification, bool wheelCounts) {
  if (!wheelCounts && IsWheelMessage(notification.message)) return;
  QueueMouseNotification(notification);
}

void QueueThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  posted_messages.push_back(msg);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (name) return Fail<std::nullptr_t>(ERROR_INVALID_PARAMETER);  // only unnamed events exist here
  if (const DWORD fault = PlatformInputSource().EventCreationFault())
    return Fail<std::nullptr_t>(fault);
  Event* event = new (std::nothrow) Event{manualReset != FALSE, initialState != FALSE};
  if (!event) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return event;
}

BOOL SetEvent(HANDLE handle) {
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  AsEvent(handle)->signalled = true;
  return TRUE;
}

// For the tests only, as are GetCurrentThreadId and PostThreadMessageA.
BOOL ResetEvent(HANDLE handle) {
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  AsEvent(handle)->signalled = false;
  return TRUE;
}

// The wait loop asks it with no time-out whether the exit chord is held; the tests also wait.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (!handle) return Fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
  DWORD index = 0;
  if (TakeSignalled(1, &handle, &index)) return WAIT_OBJECT_0;
  // Only this thread can signal, so waiting longer could only ever time out.
  if (milliseconds == INFINITE) return Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
  if (milliseconds) usleep(static_cast<useconds_t>(milliseconds) * 1000u);
  return WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  delete AsEvent(handle);
  return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  static HINSTANCE__* const own_module = reinterpret_cast<HINSTANCE__*>(&mouse_hooks);
  if (name) return Fail<std::nullptr_t>(ERROR_FILE_NOT_FOUND);
  return own_module;
}

HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  if (type != WH_MOUSE_LL) return Fail<std::nullptr_t>(ERROR_INVALID_HOOK_FILTER);
  if (!proc) return Fail<std::nullptr_t>(ERROR_INVALID_PARAMETER);
  if (!module) return Fail<std::nullptr_t>(ERROR_HOOK_NEEDS_HMOD);
  if (threadId != 0)
    return Fail<std::nullptr_t>(ERROR_INVALID_PARAMETER);  // low-level hooks are global
  if (mouse_hooks.empty()) {
    DWORD error = ERROR_SUCCESS;
    if (!PlatformInputSource().Start(&error)) return Fail<std::nullptr_t>(error);
  }
  HHOOK hook =
      new (std::nothrow) HHOOK__{proc, mouse_hooks.empty() ? nullptr : mouse_hooks.front()};
  if (!hook) return Fail<std::nullptr_t>(ERROR_NOT_ENOUGH_MEMORY);
  mouse_hooks.insert(mouse_hooks.begin(), hook);
  return hook;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  if (!hook || !hook->next) return 0;
  return hook->next->proc(code, wParam, lParam);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto at = std::find(mouse_hooks.begin(), mouse_hooks.end(), hook);
  if (at == mouse_hooks.end()) return Fail(ERROR_INVALID_HANDLE);
  if (at != mouse_hooks.begin()) (*(at - 1))->next = hook->next;
  mouse_hooks.erase(at);
  delete hook;
  if (mouse_hooks.empty()) {
    PlatformInputSource().Stop();
    ForgetPendingNotifications();
  }
  return TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT removeMsg) {
  if (!mouse_hooks.empty()) {
    PlatformInputSource().Drain();
    DeliverPendingNotifications();
  }
  if (posted_messages.empty()) return FALSE;
  *msg = posted_messages.front();
  if (removeMsg & PM_REMOVE) posted_messages.pop_front();
  return TRUE;
}

// There are no windows, so there is no window procedure to hand a message to.
LRESULT DispatchMessageA(const MSG*) { return 0; }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(getpid()); }

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (threadId != GetCurrentThreadId()) return Fail(ERROR_INVALID_PARAMETER);
  QueueThreadMessage(message, wParam, lParam);
  return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD) {
  if (waitAll || (count && !handles)) return Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
  for (DWORD i = 0; i < count; ++i)
    if (!handles[i]) return Fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
  DWORD index = 0;
  SignalInterruptIfCaught();
  if (TakeSignalled(count, handles, &index)) return WAIT_OBJECT_0 + index;
  if (HasInputWaiting()) return WAIT_OBJECT_0 + count;
  if (mouse_hooks.empty()) {
    // Nothing can arrive: no source is running and only this thread posts.
    if (milliseconds == INFINITE) return Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    if (milliseconds) usleep(static_cast<useconds_t>(milliseconds) * 1000u);
    return WAIT_TIMEOUT;
  }
  // As on Windows, a wake-up is input only when it brought a notification or a message:
  // a source may wake for events that give the hook nothing.
  InputSource& source = PlatformInputSource();
  const DWORD start = MonotonicTick();
  for (;;) {
    source.Drain();
    if (HasInputWaiting()) return WAIT_OBJECT_0 + count;
    DWORD error = ERROR_SUCCESS;
    switch (source.Wait(RestOfWait(milliseconds, start), &error)) {
      case WaitOutcome::kInput:
        break;
      case WaitOutcome::kTimeout:
        return WAIT_TIMEOUT;
      case WaitOutcome::kFailed:
        return Fail(error, WAIT_FAILED);
    }
    // A wake-up may be an interrupt's (CatchInterrupts).
    SignalInterruptIfCaught();
    if (TakeSignalled(count, handles, &index)) return WAIT_OBJECT_0 + index;
  }
}

DWORD GetTickCount() { return PlatformInputSource().Tick(); }

// Every source stamps its notifications in milliseconds at 1 ms resolution: the kernel's
// event time on the monotonic clock, the X server's own time, or the script's.
DWORD NotificationTime(const MSLLHOOKSTRUCT& info) { return info.time; }

// Known for a notification the platform is delivering; a record a caller made up itself has
// only its stamp.
DWORD NotificationTurnClockTime(const MSLLHOOKSTRUCT& info) {
  return delivering && &delivering->info == &info ? delivering->turnClockTime : info.time;
}

// The source's finest stamp of a notification it is delivering; a record a caller made up
// itself has only its millisecond stamp.
std::uint64_t NotificationTimeUs(const MSLLHOOKSTRUCT& info) {
  return delivering && &delivering->info == &info ? delivering->timeUs
                                                  : std::uint64_t{info.time} * 1000u;
}

DWORD TurnClockNow() { return GetTickCount(); }

// Which mice the program watches is the input source's to say.
int ListDevices() { return PlatformInputSource().ListDevices(); }

int ChooseDevices(const DeviceChoice& choice) {
  return PlatformInputSource().ChooseDevices(choice);
}

bool HookCountsWheel() { return true; }

std::optional<MouseIdentity> ChosenMouseIdentity() {
  return PlatformInputSource().ChosenMouseIdentity();
}

std::optional<SystemWheel> ChosenMouseSystemWheel() {
  return PlatformInputSource().ChosenMouseSystemWheel();
}

// Nothing removes our reader of the input source, so the wait loop keeps no timer.
const DWORD HOOK_WATCH_INTERVAL_MS = INFINITE;

HookWatch WatchMouseHook(HHOOK&, HOOKPROC, DWORD&) { return HookWatch::kUntouched; }
