// The Windows console's details that need no console: the input mode the program runs with,
// and the readout's text as a console is given it.
#include <gtest/gtest.h>

#include "tachometer/tachometer.h"

namespace {

struct ModeCase {
  const char* what;
  DWORD console;
  DWORD duringTheRun;
};

// ENABLE_PROCESSED_INPUT 0x1, LINE 0x2, ECHO 0x4, WINDOW 0x8, MOUSE 0x10, INSERT 0x20,
// QUICK_EDIT 0x40, EXTENDED_FLAGS 0x80, AUTO_POSITION 0x100, VIRTUAL_TERMINAL_INPUT 0x200.
const ModeCase kModes[] = {
    {"a new console of Windows 10", 0x1F7, 0x1B7},
    {"QuickEdit already off", 0x0A7, 0x0A7},
    {"mouse input and virtual terminal input on", 0x2F7, 0x2B7},
    {"no extended flags: the console is told to take the QuickEdit bit", 0x007, 0x087},
    {"nothing on", 0x000, 0x080},
};

TEST(ConsoleInputMode, QuickEditOffAndEveryOtherBitKept) {
  for (const ModeCase& mode : kModes)
    EXPECT_EQ(InputModeWithoutQuickEdit(mode.console), mode.duringTheRun) << mode.what;
}

TEST(ConsoleText, FrameAsBoxCharactersAndLineEndsAsTheRuntimeWritesThem) {
  const std::wstring text = ConsoleText(FormatReadout(0, 0, 0.0f));
  const std::wstring border(33, L'\x2550');
  EXPECT_EQ(text, L"\x2554" + border + L"\x2557\r\n" + L"\x2551 DIFF:0ms --> 0 rpm --> 0.00 m/s " +
                      L"\x2551\r\n" + L"\x255A" + border + L"\x255D\r\n");
}

}  // namespace
