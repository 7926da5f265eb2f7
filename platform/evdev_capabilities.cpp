/*
 * Decides whether an input device is a mouse, and whether it can also type. It uses udev's
 * properties where udev has classified the device, and the kernel's capability bits otherwise.
 * Classify picks the source by whether ID_INPUT is present, then lets CanTypeText split kMouse
 * from kMouseThatTypes. ParseCapabilityBitmap turns sysfs's hexadecimal word lists into bitsets,
 * and ReadCapabilities fills rel, key, abs and properties through it, in that order.
 */
#include "platform/evdev_capabilities.h"

#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

bool AnyOf(const std::bitset<KEY_CNT>& key, unsigned first, unsigned last) {
  // The range is inclusive; std::bitset::test throws std::out_of_range for a code at or past
  // KEY_CNT.
  for (unsigned code = first; code <= last; ++code)
    if (key.test(code)) return true;
  return false;
}

bool Marked(const PropertyLookup& property, const char* name) {
  const char* value = property(name);
  // Only the exact text "1" marks a property; unset, "0" or anything else does not.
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
  // Motion alone is not enough: without a left, right or middle button the device is no mouse.
  if (!HasMouseButton(c) || IsOtherPointer(c)) return false;
  const bool relative = c.rel.test(REL_X) && c.rel.test(REL_Y);
  const bool absolute = c.abs.test(ABS_X) && c.abs.test(ABS_Y);
  return relative || absolute;
}

bool MarkedAsMouse(const PropertyLookup& property) {
  // An exclusion wins: a device marked both ID_INPUT_MOUSE and ID_INPUT_TOUCHPAD is not a mouse.
  for (const char* excluded : {"ID_INPUT_TABLET", "ID_INPUT_TABLET_PAD", "ID_INPUT_TOUCHPAD",
                               "ID_INPUT_TOUCHSCREEN", "ID_INPUT_JOYSTICK"})
    if (Marked(property, excluded)) return false;
  return Marked(property, "ID_INPUT_MOUSE") || Marked(property, "ID_INPUT_POINTINGSTICK") ||
         Marked(property, "ID_INPUT_TRACKBALL");
}

}  // namespace

bool CanTypeText(const DeviceCapabilities& c) {
  return AnyOf(c.key, KEY_1, KEY_0) || AnyOf(c.key, KEY_Q, KEY_P) || AnyOf(c.key, KEY_A, KEY_L) ||
         AnyOf(c.key, KEY_Z, KEY_M) || c.key.test(KEY_SPACE);
}

MouseVerdict Classify(const PropertyLookup& property, const DeviceCapabilities& capabilities) {
  // With ID_INPUT set, udev's marks decide even when none of them says mouse; the bits are
  // consulted only for devices udev left unclassified.
  const bool recorded = property("ID_INPUT") != nullptr;
  const bool mouse = recorded ? MarkedAsMouse(property) : LooksLikeMouse(capabilities);
  if (!mouse) return MouseVerdict::kNotAMouse;
  return CanTypeText(capabilities) ? MouseVerdict::kMouseThatTypes : MouseVerdict::kMouse;
}

template <std::size_t N>
bool ParseCapabilityBitmap(const std::string& text, std::bitset<N>& bits, unsigned wordBits) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  if (words.empty()) return false;
  // Cleared only once the text holds a word; a bad word later returns false with `bits` partly
  // set.
  bits.reset();
  for (std::size_t w = 0; w < words.size(); ++w) {
    // For "10000 0 3" with 64-bit words, "3" sets bits 0 and 1, "0" sets none, and "10000" as word
    // 2 sets bit 2*64+16 = 144.
    const std::string& word = words[words.size() - 1 - w];  // the last word is the lowest
    // With 64-bit words, a word may have at most 16 digits.
    if (word.size() * 4 > wordBits) return false;
    for (std::size_t d = 0; d < word.size(); ++d) {
      const char digit = word[word.size() - 1 - d];
      if (!std::isxdigit(static_cast<unsigned char>(digit))) return false;
      const unsigned value = static_cast<unsigned>(std::stoul(std::string(1, digit), nullptr, 16));
      for (unsigned b = 0; b < 4; ++b) {
        const std::size_t bit = w * wordBits + d * 4 + b;
        // Codes beyond this build's headers cannot matter to it.
        if ((value & (1u << b)) && bit < N) bits.set(bit);
      }
    }
  }
  return true;
}

template bool ParseCapabilityBitmap(const std::string&, std::bitset<REL_CNT>&, unsigned);
template bool ParseCapabilityBitmap(const std::string&, std::bitset<KEY_CNT>&, unsigned);
template bool ParseCapabilityBitmap(const std::string&, std::bitset<ABS_CNT>&, unsigned);
template bool ParseCapabilityBitmap(const std::string&, std::bitset<INPUT_PROP_CNT>&, unsigned);

bool ReadCapabilities(const PropertyLookup& attribute, DeviceCapabilities* capabilities) {
  const auto read = [&](const char* name, auto& bits) {
    const char* text = attribute(name);
    return text && ParseCapabilityBitmap(text, bits);
  };
  // Stops at the first missing or malformed attribute; bitsets read before it stay filled.
  return read("capabilities/rel", capabilities->rel) &&
         read("capabilities/key", capabilities->key) &&
         read("capabilities/abs", capabilities->abs) && read("properties", capabilities->prop);
}
