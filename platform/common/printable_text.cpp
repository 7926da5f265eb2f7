#include "platform/common/printable_text.h"

#include <cstddef>

namespace {

// How a UTF-8 sequence of each length begins, and the least code point it may carry.
struct LeadByte {
  unsigned char mask;
  unsigned char pattern;
  std::size_t length;
  char32_t smallest;
};
constexpr LeadByte kLeadBytes[] = {
    {0x80, 0x00, 1, 0}, {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};

// The length of the well-formed UTF-8 sequence at the start of `text`, and its code point;
// 0 when there is none (a stray, overlong, surrogate or cut-off sequence).
std::size_t DecodeUtf8(std::string_view text, char32_t* code_point) {
  const auto lead = static_cast<unsigned char>(text[0]);
  for (const LeadByte& form : kLeadBytes) {
    if ((lead & form.mask) != form.pattern) continue;
    if (text.size() < form.length) return 0;
    char32_t value = lead & ~form.mask & 0xFF;
    for (std::size_t i = 1; i < form.length; ++i) {
      const auto next = static_cast<unsigned char>(text[i]);
      if ((next & 0xC0) != 0x80) return 0;
      value = (value << 6) | (next & 0x3F);
    }
    if (value < form.smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code_point = value;
    return form.length;
  }
  return 0;
}

// C0 and C1 controls and DEL move the cursor, retitle or clear a terminal; the Unicode line
// and paragraph separators break a line in some viewers.
bool IsControl(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F) || code_point == 0x2028 ||
         code_point == 0x2029;
}

// Unicode's bidirectional marks, embeddings, overrides and isolates: they reorder the rest
// of the line as a terminal or log viewer shows it.
bool IsBidiControl(char32_t code_point) {
  return code_point == 0x061C || code_point == 0x200E || code_point == 0x200F ||
         (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

constexpr char kHex[] = "0123456789abcdef";

void AppendEscaped(std::string& out, std::string_view bytes) {
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    out += "\\x";
    out += kHex[value >> 4];
    out += kHex[value & 0x0F];
  }
}

// As "\u202e": the character is named, not its bytes, as it reads in Unicode's tables.
void AppendCodePoint(std::string& out, char32_t code_point) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code_point >> shift) & 0x0F];
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code_point = 0;
    const std::size_t length = DecodeUtf8(text, &code_point);
    const std::string_view character = text.substr(0, length ? length : 1);
    if (length == 0 || IsControl(code_point))
      AppendEscaped(out, character);
    else if (IsBidiControl(code_point))
      AppendCodePoint(out, code_point);
    else if (code_point == '\\')
      out += "\\\\";
    else
      out += character;
    text.remove_prefix(character.size());
  }
  return out;
}

// Appended rather than prepended: GCC 12 at -O3 warns of an impossible overlap when a
// std::string is inserted after a literal (GCC bug 105329).
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted.append(PrintableText(text)).append("\"");
  return quoted;
}
