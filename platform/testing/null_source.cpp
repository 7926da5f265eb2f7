// The null input source: no mouse at all, or a script of notifications for tests.
//
// Without a script the program simply waits. With TACHOMETER_SCRIPT naming a script, time
// is virtual: each wait jumps the clock to the next scripted moment and everything due by
// then arrives together, so a test decides exactly which notifications one pump sees.
//
// Script lines (blank lines and '#' comments are skipped):
//   fail-event CODE            CreateEventA fails with CODE
//   fail-hook CODE             SetWindowsHookExA fails with CODE
//   TICK NAME[*COUNT] [code=N] [delta=N] [every=N]
//                              a notification: wheel hwheel move ldown lup rdown rup mdown mup,
//                              or a message number such as 0x020A; COUNT copies at once; a
//                              wheel's delta is 120 (one notch) unless given; with every=N the
//                              copies were made N ms apart, the last at TICK, and all arrive at
//                              TICK, each stamped with its own time, as a batch of events read
//                              late by a program held up
//   TICK post MESSAGE          a message posted to the thread (quit, or a number)
//   TICK fail-wait CODE        the wait fails with CODE
//   TICK hold                  the wait lasts, for real and whatever its time-out, until a
//                              signal the program catches comes (Ctrl-C with --summary,
//                              Ctrl-Z and fg), or SIGUSR1, which the source catches for this;
//                              then the script goes on
// TICK is milliseconds since start, never decreasing; GetTickCount gives it modulo 2^32.
// When the script runs out the wait fails, so a test can never hang. With TACHOMETER_WAIT_LOG
// naming a file, each wait on the script adds a line to it: the tick it began at and its
// time-out in ms, or "forever", so a test can count the program's wake-ups.
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/posix/posix_source.h"

namespace {

enum class Step { kNotification, kPost, kFailWait, kHold };

struct ScriptItem {
  std::uint64_t tick = 0;
  Step step = Step::kNotification;
  MouseNotification notification;
  std::uint64_t copies = 1;  // of the notification, all arriving at once
  std::uint64_t every = 0;   // ms between the copies' own times
  UINT message = WM_NULL;
  DWORD error = ERROR_SUCCESS;
};

const std::map<std::string, UINT> kMessageNames = {
    {"wheel", WM_MOUSEWHEEL},  {"hwheel", WM_MOUSEHWHEEL}, {"move", WM_MOUSEMOVE},
    {"ldown", WM_LBUTTONDOWN}, {"lup", WM_LBUTTONUP},      {"rdown", WM_RBUTTONDOWN},
    {"rup", WM_RBUTTONUP},     {"mdown", WM_MBUTTONDOWN},  {"mup", WM_MBUTTONUP},
    {"quit", WM_QUIT},
};

[[noreturn]] void RejectScript(const std::string& path, int line, const std::string& why) {
  std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, why.c_str());
  std::exit(2);
}

bool ParseNumber(const std::string& text, std::uint64_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtoull(text.c_str(), &end, 0);
  return *end == '\0';
}

bool ParseMessage(const std::string& text, UINT* message) {
  auto named = kMessageNames.find(text);
  if (named != kMessageNames.end()) {
    *message = named->second;
    return true;
  }
  std::uint64_t number = 0;
  if (!ParseNumber(text, &number) || number > 0xFFFFFFFFu) return false;
  *message = static_cast<UINT>(number);
  return true;
}

class ScriptedSource final : public InputSource {
 public:
  ScriptedSource() {
    if (const char* path = std::getenv("TACHOMETER_SCRIPT")) Load(path);
  }

  bool Start(DWORD* error) override {
    if (hook_fault_) {
      *error = hook_fault_;
      return false;
    }
    return true;
  }
  void Stop() override {}

  void Drain() override {
    while (!items_.empty() && items_.front().tick <= now_ &&
           (items_.front().step == Step::kNotification || items_.front().step == Step::kPost)) {
      const ScriptItem& item = items_.front();
      if (item.step == Step::kPost) {
        QueueThreadMessage(item.message, 0, 0);
      } else {
        MouseNotification notification = item.notification;
        for (std::uint64_t copy = 0; copy < item.copies; ++copy) {
          const std::uint64_t madeAt = now_ - (item.copies - 1 - copy) * item.every;
          notification.info.time = static_cast<DWORD>(madeAt);
          notification.turnClockTime = notification.info.time;  // GetTickCount's is virtual
          notification.timeUs = madeAt * 1000u;
          QueueMouseNotification(notification);
        }
      }
      items_.pop_front();
    }
  }

  WaitOutcome Wait(DWORD milliseconds, DWORD* error) override {
    if (!scripted_) return WaitForever(milliseconds);
    NoteWait(milliseconds);
    if (items_.empty()) {
      *error = ERROR_NO_MORE_ITEMS;
      return WaitOutcome::kFailed;
    }
    const ScriptItem& next = items_.front();
    if (milliseconds != INFINITE && next.tick > now_ + milliseconds) {
      now_ += milliseconds;
      return WaitOutcome::kTimeout;
    }
    now_ = std::max(now_, next.tick);
    if (next.step == Step::kFailWait) {
      *error = next.error;
      items_.pop_front();
      return WaitOutcome::kFailed;
    }
    if (next.step == Step::kHold) {
      items_.pop_front();
      PollForInput(nullptr, 0, -1);
    }
    return WaitOutcome::kInput;
  }

  DWORD Tick() override { return scripted_ ? static_cast<DWORD>(now_) : MonotonicTick(); }

  DWORD EventCreationFault() const override { return event_fault_; }

 private:
  static constexpr DWORD ERROR_NO_MORE_ITEMS = 259;

  void NoteWait(DWORD milliseconds) const {
    const char* path = std::getenv("TACHOMETER_WAIT_LOG");
    if (!path) return;
    std::ofstream log(path, std::ios::app);
    log << now_ << ' '
        << (milliseconds == INFINITE ? std::string("forever") : std::to_string(milliseconds))
        << '\n';
  }

  static WaitOutcome WaitForever(DWORD milliseconds) {
    PollForInput(nullptr, 0, PollTimeout(milliseconds));
    return WaitOutcome::kTimeout;
  }

  void Load(const std::string& path) {
    std::ifstream file(path);
    if (!file) RejectScript(path, 0, "cannot read the script");
    scripted_ = true;
    std::string text;
    for (int line = 1; std::getline(file, text); ++line) ParseLine(path, line, text);
  }

  void ParseLine(const std::string& path, int line, const std::string& text) {
    std::istringstream words(text.substr(0, text.find('#')));
    std::string first;
    if (!(words >> first)) return;
    std::string second;
    words >> second;
    std::uint64_t number = 0;
    if (first == "fail-event" || first == "fail-hook") {
      if (!ParseNumber(second, &number) || number == 0)
        RejectScript(path, line, "needs an error code");
      (first == "fail-event" ? event_fault_ : hook_fault_) = static_cast<DWORD>(number);
      return;
    }
    ScriptItem item;
    if (!ParseNumber(first, &item.tick)) RejectScript(path, line, "expected a tick");
    if (!items_.empty() && item.tick < items_.back().tick)
      RejectScript(path, line, "tick goes back");
    std::string third;
    words >> third;
    if (second == "post") {
      item.step = Step::kPost;
      if (!ParseMessage(third, &item.message)) RejectScript(path, line, "unknown message");
      items_.push_back(item);
      return;
    }
    if (second == "hold") {
      CatchHoldEnd();
      item.step = Step::kHold;
      items_.push_back(item);
      return;
    }
    if (second == "fail-wait") {
      item.step = Step::kFailWait;
      if (!ParseNumber(third, &number)) RejectScript(path, line, "needs an error code");
      item.error = static_cast<DWORD>(number);
      items_.push_back(item);
      return;
    }
    const auto star = second.find('*');
    if (star != std::string::npos) {
      if (!ParseNumber(second.substr(star + 1), &item.copies))
        RejectScript(path, line, "bad count");
      second.erase(star);
    }
    UINT message = WM_NULL;
    if (!ParseMessage(second, &message)) RejectScript(path, line, "unknown message");
    item.notification.message = message;
    // A wheel turns one notch unless the line says otherwise.
    if (IsWheelMessage(message)) item.notification.info.mouseData = MouseDataHighWord(WHEEL_DELTA);
    for (std::string option = third; !option.empty(); option.clear(), words >> option)
      ParseOption(path, line, option, item);
    if (item.every * (item.copies - 1) > item.tick)
      RejectScript(path, line, "copies made before the start");
    items_.push_back(item);
  }

  // SIGUSR1 ends a hold: it only interrupts the wait.
  static void CatchHoldEnd() {
    struct sigaction ending {};
    ending.sa_handler = [](int) {};
    ending.sa_flags = SA_RESTART;
    sigemptyset(&ending.sa_mask);
    sigaction(SIGUSR1, &ending, nullptr);
  }

  // code=N: the hook code; delta=N: the wheel's delta, in 1/120 of a notch; every=N: the
  // copies' spacing in ms.
  static void ParseOption(const std::string& path, int line, const std::string& option,
                          ScriptItem& item) {
    MouseNotification& notification = item.notification;
    long long value = 0;
    char end = 0;
    if (std::sscanf(option.c_str(), "every=%lld%c", &value, &end) == 1 && value >= 0 &&
        value <= 60000) {
      item.every = static_cast<std::uint64_t>(value);
    } else if (std::sscanf(option.c_str(), "code=%lld%c", &value, &end) == 1) {
      notification.code = static_cast<int>(value);
    } else if (std::sscanf(option.c_str(), "delta=%lld%c", &value, &end) == 1 &&
               value >= INT16_MIN && value <= INT16_MAX) {
      notification.info.mouseData = MouseDataHighWord(value);
    } else {
      RejectScript(path, line, "unexpected " + option);
    }
  }

  bool scripted_ = false;
  std::uint64_t now_ = 0;
  std::deque<ScriptItem> items_;
  DWORD event_fault_ = ERROR_SUCCESS;
  DWORD hook_fault_ = ERROR_SUCCESS;
};

}  // namespace

InputSource& PlatformInputSource() {
  static ScriptedSource source;
  return source;
}
