// The one header the program includes for the operating system's services.
//
// On Windows these are the real ones from <windows.h>; everywhere else they are our own
// stand-ins with the same names and contracts. Beyond the Windows calls, each platform
// provides the two console details that differ between a Windows console and a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/device_choice.h"
#include "platform/common/mouse_identity.h"

#if defined(_WIN32)
#include "platform/win32/win32_platform.h"
#else
#include "platform/posix/posix_platform.h"
#endif

// Called first in main: gives each of standard input, output and error that is closed the
// null device, before anything else opens a descriptor that would take its place and receive
// our output; buffers standard output so that each readout reaches a pipe as it is drawn
// (`tachometer | tee log`); and on a terminal has the standard streams note what they write,
// so that the next readout goes below it instead of over it.
void PrepareConsole();

// Opens the log `path` for appending, in binary, creating it if need be: *created says whether
// this call's own exclusive create made the file. A pipe that no program reads fails at once,
// with ENXIO, instead of waiting for a reader. Null, with errno set, on failure.
std::FILE* OpenLogForAppending(const std::string& path, bool* created);

// Writes `bytes` to the log and flushes them. A reader that has gone makes it fail with
// EPIPE; it never ends the program. False, with errno set, when it failed.
bool WriteLogBytes(std::FILE* file, std::string_view bytes);

// Makes a write beyond the file-size limit fail with EFBIG, rather than end the program.
void IgnoreFileSizeLimitSignal();

// Replaces what the console behind `stream` (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE) shows with
// `text`, in one write. A Windows console is cleared first; on a terminal the text replaces
// the last one drawn, unless something else was written since, and what is above it stays.
// Off a console, a pipe or a file say, only the text is written. False, with errno set, when
// the write failed.
bool ReplaceConsoleText(DWORD stream, std::string_view text);

// --list-devices: writes a line for each mouse the program would watch on standard output
// (DeviceLine), or says on standard error that there is none. Returns the exit code.
int ListDevices();

// Before the hook is installed: which mice count (--device) and whether the chosen one's
// events are kept from other programs (--grab). 0 to go on; otherwise the exit code, after
// saying why on standard error (1: no mouse matches, 2: several do, or the option is not
// available here).
int ChooseDevices(const DeviceChoice& choice);

// Whether the low-level hook is to count the wheel. Every input source on Linux leaves out the
// wheels of the mice --device did not choose before the hook sees them. Windows hands the hook
// every mouse's notifications, none saying which mouse it came from: there, once ChooseDevices
// chose a mouse, its wheel comes through Raw Input (CountWheelNotification,
// tachometer/up_calls.h) and the hook must count none.
bool HookCountsWheel();

// For a run that ends with its summary (--summary): from now on Ctrl-C and its kin no longer
// end the program at once but signal the event this returns, which the wait loop waits on
// beside the exit event; EndInterruptedRun then ends the program as the interrupt would have
// done. On Linux these are SIGINT and SIGTERM; on Windows Ctrl-C, Ctrl-Break, and closing
// the console when the summary goes elsewhere (`summaryStream` is STD_OUTPUT_HANDLE or
// STD_ERROR_HANDLE). An interrupt ignored when the program started stays ignored. Null when
// it cannot be done: interrupts then end the program at once, as without --summary.
HANDLE CatchInterrupts(DWORD summaryStream);

// Once the summary of a run that an interrupt ended is written: ends the program as the
// interrupt would have, with the same status (on Linux by the same signal, the terminal's
// title given back first; on Windows through the console's own handling).
[[noreturn]] void EndInterruptedRun();

// After ChooseDevices chose a mouse: what names it again at a later run (MouseIdentity); none
// when every mouse counts.
std::optional<MouseIdentity> ChosenMouseIdentity();

// After ChooseDevices chose a mouse: its wheel's notches a turn where the system's mouse
// database knows them (on Linux, udev's properties of an event device); none on Windows and
// the X display, which keep no such database, and when every mouse counts.
std::optional<SystemWheel> ChosenMouseSystemWheel();

// The file of remembered wheels: $XDG_CONFIG_HOME/tachometer/wheels (XdgWheelFile) on Linux,
// %APPDATA%\tachometer\wheels on Windows. Empty, with *why, when the system names no such folder.
std::string WheelFilePath(std::string* why);

// The whole of the file at `path` in *text. False, with errno set (ENOENT: there is none),
// when it could not be read.
bool ReadWholeFile(const std::string& path, std::string* text);

// Writes the file at `path` whole, so that a crash never leaves half of it: its folder made
// if need be, the bytes in a temporary file beside it, flushed to the disk, then renamed over
// it. A file that is there read-only is left as it is. False, with errno set, when it failed.
bool ReplaceFileWhole(const std::string& path, std::string_view bytes);

// For as long as it lives, a click in the console behind standard input starts no selection
// (QuickEdit): a selection holds up every write to the console, and with it the hook. The
// console's own input mode comes back when it goes, and on Ctrl-C, Ctrl-Break and closing the
// window. A terminal has nothing of the kind.
class ConsoleSelectionOff {
 public:
  ConsoleSelectionOff();
  ~ConsoleSelectionOff();
  ConsoleSelectionOff(const ConsoleSelectionOff&) = delete;
  ConsoleSelectionOff& operator=(const ConsoleSelectionOff&) = delete;
};

// When a mouse notification happened, in milliseconds on a wrapping 32-bit clock of 1 ms
// resolution: the clock that times the turns. It may be the input source's own.
DWORD NotificationTime(const MSLLHOOKSTRUCT& info);

// The same moment as finely as the platform can tell, in microseconds on a 64-bit clock that
// times averaged turns (--average): the kernel's event stamp, the performance counter as the
// notification arrives on Windows, or the millisecond stamp of a source that has nothing finer.
std::uint64_t NotificationTimeUs(const MSLLHOOKSTRUCT& info);

// When the same notification happened on the program's own clock, TurnClockNow's, which the
// wall clock dates: by the source's stamp where that is on this clock, else when it came in.
DWORD NotificationTurnClockTime(const MSLLHOOKSTRUCT& info);

// Now, on the program's own clock: the clock of NotificationTime where the platform stamps the
// notifications itself (Windows), else GetTickCount's.
DWORD TurnClockNow();

// The longest the wait loop sleeps before WatchMouseHook looks whether the mouse hook is
// still there: INFINITE where nothing removes it.
extern const DWORD HOOK_WATCH_INTERVAL_MS;

enum class HookWatch {
  kUntouched,        // the hook heard the latest input, or could not be installed again
  kReinstalled,      // installed again and the old one removed: nothing was lost
  kRemovedBySystem,  // installed again; the system had removed the old one
};

// After the wait loop slept HOOK_WATCH_INTERVAL_MS: when the hook looks dropped
// (platform/common/hook_watch.h), installs `procedure` as a new low-level mouse hook, then removes
// `hook`, and puts the new one in `hook`. `lastNotification`, the hook record's time of the
// latest notification the hook received, becomes now.
HookWatch WatchMouseHook(HHOOK& hook, HOOKPROC procedure, DWORD& lastNotification);

// The six characters of the readout's double-line frame, each as the bytes to write.
struct FrameGlyphs {
  const char* topLeft;
  const char* horizontal;
  const char* topRight;
  const char* edge;
  const char* bottomLeft;
  const char* bottomRight;
};
extern const FrameGlyphs FRAME_GLYPHS;

// The eight bars of the speed's trend (--trend), U+2581 to U+2588, lowest first, each as the
// bytes to write.
using TrendGlyphs = std::array<const char*, 8>;
extern const TrendGlyphs TREND_GLYPHS;

// Whether the console behind `stream` is one a person reads: a Windows console, or a terminal
// that takes sequences (not TERM=dumb). Only there does a line for the eye alone, the trend's,
// go; a pipe or a file gets what programs read.
bool ConsoleIsDisplay(DWORD stream);
