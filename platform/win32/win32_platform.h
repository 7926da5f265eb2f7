// Windows: the real services.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

// A console's input mode with QuickEdit off and every other bit kept; ENABLE_EXTENDED_FLAGS
// makes the console take the QuickEdit bit at all.
DWORD InputModeWithoutQuickEdit(DWORD mode);

// The readout's text as the console shows it, whatever its code page: the frame's bytes as
// the box characters they stand for, line ends as the C runtime writes them.
std::wstring ConsoleText(std::string_view text);
