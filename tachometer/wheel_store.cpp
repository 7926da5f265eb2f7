/*
 * Turns the remembered-wheels text into a list of lines, each keeping its text exactly as read, so
 * that Text() writes back damaged and untouched lines unchanged. A line that reads as millimetres,
 * notches, "given" or "default" and a key also gets its key and figures; Find and Put match on
 * that key. Put swaps in a freshly formatted text from WheelLine, so only the line of the mouse
 * that was put changes on the way back out.
 */
#include "tachometer/wheel_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::string_view kGiven = "given";
constexpr std::string_view kDefault = "default";

bool IsDecimal(std::string_view text) {
  // Only digits and at most one dot, so "-1", "+2" and "1e3" are refused before from_chars sees
  // them; "." alone passes here, which is why MmPerNotch turns it away.
  return !text.empty() && std::count(text.begin(), text.end(), '.') <= 1 &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// The next field up to a space, taken off the front of `rest`.
std::string_view TakeField(std::string_view& rest) {
  const std::size_t space = rest.find(' ');
  const std::string_view field = rest.substr(0, space);
  // With no space left, the whole rest is the field and rest becomes empty; two spaces in a row
  // give an empty field, which no later check accepts.
  rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
  return field;
}

std::optional<double> MmPerNotch(std::string_view text) {
  if (!IsDecimal(text) || text == ".") return std::nullopt;
  double mm = 0;
  std::from_chars(text.data(), text.data() + text.size(), mm);
  // The negated comparison also refuses NaN, and "0.000" fails as zero; a figure too large for a
  // double leaves mm at 0 under from_chars' out-of-range rule, so it is refused too.
  if (!(mm > 0) || !std::isfinite(mm)) return std::nullopt;
  return mm;
}

std::optional<std::int32_t> NotchesPerTurn(std::string_view text) {
  std::int32_t notches = 0;
  const std::from_chars_result read =
      std::from_chars(text.data(), text.data() + text.size(), notches);
  // "24" passes; "24x" fails on ptr, "+24" because from_chars takes no plus sign, and "0" or
  // "1001" on the range, whose top is kMostNotchesPerTurn.
  if (text.empty() || read.ptr != text.data() + text.size() || read.ec != std::errc{} ||
      notches < 1 || notches > 1000)
    return std::nullopt;
  return notches;
}

}  // namespace

WheelStore WheelStore::Parse(std::string_view text) {
  WheelStore store;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view lineText = text.substr(0, end);
    // A last line without "\n" is still read, and a final "\n" ends the loop without an extra
    // line: "a\n" gives one line, while "a\n\n" gives two, the second empty and damaged.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // The text is stored before the "\r" is dropped, so a CRLF line is written back with its CR.
    Line line{std::string(lineText), std::nullopt, {}};
    if (lineText.ends_with('\r')) lineText.remove_suffix(1);
    const std::optional<double> mm = MmPerNotch(TakeField(lineText));
    const std::optional<std::int32_t> notches = NotchesPerTurn(TakeField(lineText));
    const std::string_view steps = TakeField(lineText);
    // The key is all that follows the third field, spaces included; an empty key makes the line
    // damaged.
    if (mm && notches && (steps == kGiven || steps == kDefault) && !lineText.empty()) {
      line.key = std::string(lineText);
      line.wheel = RememberedWheel{*mm, *notches, steps == kGiven};
    } else {
      // Taken before the push, so numbers count from 1.
      store.damaged_.push_back(store.lines_.size() + 1);
    }
    store.lines_.push_back(std::move(line));
  }
  return store;
}

std::optional<RememberedWheel> WheelStore::Find(std::string_view key) const {
  // Damaged lines hold no key and never match; among lines of the same key the first wins.
  for (const Line& line : lines_)
    if (line.key == key) return line.wheel;
  return std::nullopt;
}

void WheelStore::Put(const std::string& key, const RememberedWheel& wheel) {
  Line fresh{WheelLine(key, wheel), key, wheel};
  // Replaces the first line with the key, the one Find reads.
  const auto same =
      std::find_if(lines_.begin(), lines_.end(), [&](const Line& line) { return line.key == key; });
  if (same != lines_.end()) {
    *same = std::move(fresh);
  } else {
    lines_.push_back(std::move(fresh));
  }
}

std::string WheelStore::Text() const {
  std::string text;
  // Every line gets a "\n", so a last line that had none gains one.
  for (const Line& line : lines_) text.append(line.text).append("\n");
  return text;
}

std::string WheelLine(const std::string& key, const RememberedWheel& wheel) {
  char figures[64];
  // Rounds to thousandths: 3.0214 mm and 24 notches give "3.021 24 ", before "given" and the key.
  std::snprintf(figures, sizeof figures, "%.3f %d ", wheel.mmPerNotch,
                static_cast<int>(wheel.notchesPerTurn));
  return figures + std::string(wheel.stepsGiven ? kGiven : kDefault) + " " + key;
}
