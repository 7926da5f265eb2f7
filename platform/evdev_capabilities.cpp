#include "platform/evdev_capabilities.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

bool HasTypingKeys(const std::bitset<KEY_CNT>& key) {
  for (unsigned code = KEY_ESC; code <= KEY_KPDOT; ++code)
    if (key.test(code)) return true;
  return false;
}

bool ReadLine(const std::string& path, std::string* line) {
  std::ifstream file(path);
  return static_cast<bool>(std::getline(file, *line));
}

}  // namespace

bool IsMouse(const DeviceCapabilities& c) {
  if (HasTypingKeys(c.key)) return false;
  const bool pointer =
      c.rel.test(REL_X) && c.rel.test(REL_Y) && (c.key.test(BTN_LEFT) || c.key.test(BTN_RIGHT));
  return pointer || c.rel.test(REL_WHEEL);
}

template <std::size_t N>
bool ParseCapabilityBitmap(const std::string& text, std::bitset<N>& bits, unsigned wordBits) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  if (words.empty()) return false;
  bits.reset();
  for (std::size_t w = 0; w < words.size(); ++w) {
    const std::string& word = words[words.size() - 1 - w];  // the last word is the lowest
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

bool ReadDescribedCapabilities(const std::string& description, DeviceCapabilities* capabilities) {
  const std::string folder = description + "/device/capabilities/";
  std::string rel, key;
  if (!ReadLine(folder + "rel", &rel) || !ReadLine(folder + "key", &key)) return false;
  return ParseCapabilityBitmap(rel, capabilities->rel) &&
         ParseCapabilityBitmap(key, capabilities->key);
}
