// Text that comes from outside the program (device names, display names) made safe to write
// to a terminal or a log.
#pragma once

#include <string>
#include <string_view>

// `text` with every control character written out as the escapes of its bytes ("\x1b"),
// and so kept to one line; bytes that are not UTF-8 are escaped alike. Unicode's
// bidirectional controls, which would reorder what follows them, are written as their code
// points ("\u202e"). A backslash is doubled, so the escapes cannot be forged. Other
// characters are kept as they are.
std::string PrintableText(std::string_view text);

// `text` as PrintableText writes it, in double quotes: how a message names what the user typed.
std::string Quoted(std::string_view text);
