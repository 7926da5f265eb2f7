#include "platform/linux/evdev/evdev_capabilities.h"

#include <cctype>
#include <cstring>

namespace {

bool AnyOf(const std::bitset<KEY_CNT>& key, unsigned first, unsigned last) {
  for (unsigned code = first; code <= last; ++code)
    if (key.test(code)) return true;
  return false;
}

bool Marked(const PropertyLookup& property, const char* name) {
  const char* value = property(name);
  return value && std::strcmp(value, "1") == 0;
}

bool HasMouseButton(const DeviceCapabilities& c) {
  return c.key.test(BTN_LEFT) || c.key.test(BTN_RIGHT) || c.key.test(BTN_MIDDLE);
}

// What udev's input_id calls a tablet, tablet pad, touchpad, touchscreen or joystick.
bool IsOtherPointer(const DeviceCapabilities& c) {
  const bool stylus = c.key.test(BTN_STYLUS) || c.key.test(BTN_TOOL_PEN);
  const bool finger = c.key.test(BTN_TOOL_FINGER) && !c.key.test(BTN_TOOL_PEN);
  const bool touch = c.key.test(BTN_TOUCH) || c.prop.test(INPUT_PROP_DIRECT);
  const bool padButtons = c.key.test(BTN_0) && c.abs.test(ABS_X) && !c.rel.test(REL_X);
  const bool joystick = AnyOf(c.key, BTN_JOYSTICK, BTN_DIGI - 1) ||
                        AnyOf(c.key, BTN_TRIGGER_HAPPY, BTN_TRIGGER_HAPPY40);
  return stylus || finger || touch || padButtons || joystick;
}

// udev's input_id rules for a mouse: relative X and Y with a mouse button, or an absolute
// pointer with a mouse button, as virtual machines' pointers are.
bool LooksLikeMouse(const DeviceCapabilities& c) {
  if (!HasMouseButton(c) || IsOtherPointer(c)) return false;
  const bool relative = c.rel.test(REL_X) && c.rel.test(REL_Y);
  const bool absolute = c.abs.test(ABS_X) && c.abs.test(ABS_Y);
  return relative || absolute;
}

bool MarkedAsMouse(const PropertyLookup& property) {
  for (const char* excluded : {"ID_INPUT_TABLET", "ID_INPUT_TABLET_PAD", "ID_INPUT_TOUCHPAD",
                               "ID_INPUT_TOUCHSCREEN", "ID_INPUT_JOYSTICK"})
    if (Marked(property, excluded)) return false;
  return Marked(property, "ID_INPUT_MOUSE") || Marked(property, "ID_INPUT_POINTINGSTICK") ||
         Marked(property, "ID_INPUT_TRACKBALL");
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// One word of a bitmap, whose lowest bit is `first`. Codes beyond this build's headers
// cannot matter to it.
template <std::size_t N>
bool ReadWord(std::string_view word, std::size_t first, unsigned wordBits, std::bitset<N>& bits) {
  if (word.size() > wordBits / 4) return false;
  for (std::size_t d = 0; d < word.size(); ++d) {
    const int value = HexValue(word[word.size() - 1 - d]);
    if (value < 0) return false;
    for (unsigned b = 0; b < 4; ++b) {
      const std::size_t bit = first + d * 4 + b;
      if ((value & (1 << b)) && bit < N) bits.set(bit);
    }
  }
  return true;
}

// Marks given as NAME=VALUE; an empty value is no mark.
const char* MarkNamed(std::span<const char* const> marks, const char* name) {
  const std::size_t length = std::strlen(name);
  for (const char* mark : marks)
    if (std::strncmp(mark, name, length) == 0 && mark[length] == '=')
      return mark[length + 1] != '\0' ? mark + length + 1 : nullptr;
  return nullptr;
}

}  // namespace

bool CanTypeText(const DeviceCapabilities& c) {
  return AnyOf(c.key, KEY_1, KEY_0) || AnyOf(c.key, KEY_Q, KEY_P) || AnyOf(c.key, KEY_A, KEY_L) ||
         AnyOf(c.key, KEY_Z, KEY_M) || c.key.test(KEY_SPACE);
}

MouseVerdict Classify(const PropertyLookup& property, const DeviceCapabilities& capabilities) {
  const bool recorded = property("ID_INPUT") != nullptr;
  const bool mouse = recorded ? MarkedAsMouse(property) : LooksLikeMouse(capabilities);
  if (!mouse) return MouseVerdict::kNotAMouse;
  return CanTypeText(capabilities) ? MouseVerdict::kMouseThatTypes : MouseVerdict::kMouse;
}

template <std::size_t N>
bool ParseCapabilityBitmap(std::string_view text, std::bitset<N>& bits, unsigned wordBits) {
  bits.reset();
  std::size_t words = 0;  // read so far, from the lowest, which is written last
  for (std::size_t end = text.size();;) {
    while (end > 0 && IsSpace(text[end - 1])) --end;
    if (end == 0) break;
    std::size_t begin = end;
    while (begin > 0 && !IsSpace(text[begin - 1])) --begin;
    if (!ReadWord(text.substr(begin, end - begin), words * wordBits, wordBits, bits)) return false;
    ++words;
    end = begin;
  }
  return words > 0;
}

template bool ParseCapabilityBitmap(std::string_view, std::bitset<REL_CNT>&, unsigned);
template bool ParseCapabilityBitmap(std::string_view, std::bitset<KEY_CNT>&, unsigned);
template bool ParseCapabilityBitmap(std::string_view, std::bitset<ABS_CNT>&, unsigned);
template bool ParseCapabilityBitmap(std::string_view, std::bitset<INPUT_PROP_CNT>&, unsigned);

bool ReadCapabilities(const PropertyLookup& attribute, DeviceCapabilities* capabilities) {
  const auto read = [&](const char* name, auto& bits) {
    const char* text = attribute(name);
    return text && ParseCapabilityBitmap(text, bits);
  };
  return read("capabilities/rel", capabilities->rel) &&
         read("capabilities/key", capabilities->key) &&
         read("capabilities/abs", capabilities->abs) && read("properties", capabilities->prop);
}

std::optional<MouseVerdict> ClassifyArguments(std::span<const char* const> arguments) {
  static constexpr const char* kBitmaps[] = {"capabilities/rel", "capabilities/key",
                                             "capabilities/abs", "properties"};
  constexpr std::size_t kMostMarks = 32;  // udev has a dozen ID_INPUT marks
  const std::size_t bitmaps = std::size(kBitmaps);
  if (arguments.size() < bitmaps || arguments.size() > bitmaps + kMostMarks) return std::nullopt;
  for (const char* argument : arguments)
    if (!argument) return std::nullopt;
  const std::span<const char* const> marks = arguments.subspan(bitmaps);
  for (const char* mark : marks)
    if (mark[0] == '=' || !std::strchr(mark, '=')) return std::nullopt;

  const auto attribute = [&](const char* name) -> const char* {
    for (std::size_t i = 0; i < bitmaps; ++i)
      if (std::strcmp(kBitmaps[i], name) == 0) return arguments[i];
    return nullptr;
  };
  DeviceCapabilities capabilities;
  if (!ReadCapabilities(attribute, &capabilities)) return MouseVerdict::kNotAMouse;
  return Classify([&](const char* name) { return MarkNamed(marks, name); }, capabilities);
}
