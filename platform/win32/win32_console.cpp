// The Windows console: cleared through the console's own calls, as cls does it; the frame
// drawn as Unicode box characters on a console and with code page 437/850 box bytes
// elsewhere; no selection started by a click while the program runs.
#include <io.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace {

bool IsConsole(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

// Asked once, at start, like everything else about the console.
const bool kOutputIsConsole = IsConsole(STD_OUTPUT_HANDLE);
const bool kErrorIsConsole = IsConsole(STD_ERROR_HANDLE);

// Blanks in the current colours over the whole buffer, and the cursor home. No command
// processor is started, so the hook is held up for no longer than the write itself.
void ClearConsoleScreen(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const COORD home{0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterA(console, ' ', cells, home, &done);
  FillConsoleOutputAttribute(console, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(console, home);
}

// The frame's bytes and the box characters they stand for in code pages 437 and 850; then
// the trend's bars. Code page 437 has two of them (0xDC, 0xDB); the other six take bytes the
// readout never writes, as the trend goes to a console alone, which gets Unicode.
struct GlyphCharacter {
  char byte;
  wchar_t character;
};
constexpr GlyphCharacter kGlyphCharacters[] = {
    {'\xC9', L'\x2554'}, {'\xCD', L'\x2550'}, {'\xBB', L'\x2557'}, {'\xBA', L'\x2551'},
    {'\xC8', L'\x255A'}, {'\xBC', L'\x255D'}, {'\x80', L'\x2581'}, {'\x81', L'\x2582'},
    {'\x82', L'\x2583'}, {'\xDC', L'\x2584'}, {'\x83', L'\x2585'}, {'\x84', L'\x2586'},
    {'\x85', L'\x2587'}, {'\xDB', L'\x2588'},
};

wchar_t CharacterOf(char byte) {
  for (const GlyphCharacter& glyph : kGlyphCharacters)
    if (glyph.byte == byte) return glyph.character;
  return static_cast<wchar_t>(static_cast<unsigned char>(byte));  // the readout's own ASCII
}

// Unicode goes to the console as it is, so no code page can turn the frame into letters
// (932's katakana, 874's Thai) or lead bytes (936, 949, 950). False, with errno set, when the
// write failed.
bool WriteConsoleText(HANDLE console, std::string_view text) {
  const std::wstring unicode = ConsoleText(text);
  DWORD written = 0;
  if (WriteConsoleW(console, unicode.data(), static_cast<DWORD>(unicode.size()), &written,
                    nullptr) &&
      written == unicode.size())
    return true;
  errno = EIO;
  return false;
}

// The console's own input mode, put back at the end of the run; null while untouched. Set
// before the control handler is installed, which reads it on a thread of its own.
HANDLE consoleInput = nullptr;
DWORD originalInputMode = 0;

// Ctrl-C, Ctrl-Break, closing the window: the mode goes back, and Windows' own handling
// ends the program as before.
BOOL WINAPI RestoreInputModeOnSignal(DWORD) {
  SetConsoleMode(consoleInput, originalInputMode);
  return FALSE;
}

}  // namespace

DWORD InputModeWithoutQuickEdit(DWORD mode) {
  return (mode & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE)) | ENABLE_EXTENDED_FLAGS;
}

std::wstring ConsoleText(std::string_view text) {
  std::wstring unicode;
  unicode.reserve(text.size() + 4);
  for (const char byte : text) {
    if (byte == '\n') unicode += L'\r';
    unicode += CharacterOf(byte);
  }
  return unicode;
}

ConsoleSelectionOff::ConsoleSelectionOff() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) return;  // not a console: no selection to start
  consoleInput = input;
  originalInputMode = mode;
  SetConsoleCtrlHandler(RestoreInputModeOnSignal, TRUE);
  SetConsoleMode(input, InputModeWithoutQuickEdit(mode));
}

ConsoleSelectionOff::~ConsoleSelectionOff() {
  if (!consoleInput) return;
  SetConsoleMode(consoleInput, originalInputMode);
  SetConsoleCtrlHandler(RestoreInputModeOnSignal, FALSE);
  consoleInput = nullptr;
}

void PrepareConsole() {
  // Windows gives a process without a stream no handle, and hands that slot to nothing else,
  // so there is nothing to keep open. A console shows every write at once; a pipe or file
  // would hold the readout in the C runtime's buffer until exit, so `tachometer | tee log`
  // would show nothing while it runs.
  if (!_isatty(_fileno(stdout))) std::setvbuf(stdout, nullptr, _IONBF, 0);
}

bool ReplaceConsoleText(DWORD stream, std::string_view text) {
  const bool toError = stream == STD_ERROR_HANDLE;
  FILE* file = toError ? stderr : stdout;
  // What the streams hold goes first, so that everything keeps the order it was written in.
  if (std::fflush(stdout) != 0 || std::fflush(stderr) != 0) return false;
  if (toError ? kErrorIsConsole : kOutputIsConsole) {
    HANDLE console = GetStdHandle(stream);
    ClearConsoleScreen(console);
    return WriteConsoleText(console, text);
  }
  // One write of the whole frame, line ends translated by the runtime as on any text stream.
  const int written = _write(_fileno(file), text.data(), static_cast<unsigned>(text.size()));
  return written == static_cast<int>(text.size());
}

const FrameGlyphs FRAME_GLYPHS = {"\xC9", "\xCD", "\xBB", "\xBA", "\xC8", "\xBC"};
const TrendGlyphs TREND_GLYPHS = {"\x80", "\x81", "\x82", "\xDC", "\x83", "\x84", "\x85", "\xDB"};

bool ConsoleIsDisplay(DWORD stream) {
  return stream == STD_ERROR_HANDLE ? kErrorIsConsole : kOutputIsConsole;
}
