// The one header the program includes for the operating system's services.
//
// On Windows these are the real ones from <windows.h>; everywhere else they are our own
// stand-ins with the same names and contracts. Beyond the Windows calls, each platform
// provides the two console details that differ between a Windows console and a terminal.
#pragma once

#include <string_view>

#include "platform/device_choice.h"

#if defined(_WIN32)
#include "platform/win32_platform.h"
#else
#include "platform/posix_platform.h"
#endif

// Gives each of standard input, output and error that is closed the null device, before
// anything else opens a descriptor that would take its place and receive our output.
void KeepStandardStreamsOpen();

// Replaces what the console behind `stream` (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE) shows with
// `text`: clears it, then writes the text at once. Off a console, a pipe or a file say, only
// the text is written. False, with errno set, when the write failed.
bool ReplaceConsoleText(DWORD stream, std::string_view text);

// --list-devices: writes a line for each mouse the program would watch on standard output
// (DeviceLine), or says on standard error that there is none. Returns the exit code.
int ListDevices();

// Before the hook is installed: which mice count (--device) and whether the chosen one's
// events are kept from other programs (--grab). 0 to go on; otherwise the exit code, after
// saying why on standard error (1: no mouse matches, 2: several do, or the option is not
// available here).
int ChooseDevices(const DeviceChoice& choice);

// When a mouse notification happened, in milliseconds on a wrapping 32-bit clock of 1 ms
// resolution: the clock that times the turns.
DWORD NotificationTime(const MSLLHOOKSTRUCT& info);

// Now, on the clock of NotificationTime.
DWORD TurnClockNow();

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
