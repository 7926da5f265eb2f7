// The remembered wheels' text (tachometer/wheel_store.cpp): each line read or kept as it is,
// and the file written back with the chosen mouse's line in its place.
#include "tachometer/wheel_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kById = "/dev/input/by-id/usb-Logitech_USB_Optical_Mouse-event-mouse";

struct Text {
  std::string name;
  std::string text;
  std::string key;
  std::optional<RememberedWheel> found;
  std::vector<std::size_t> damaged;
};

void PrintTo(const Text& t, std::ostream* os) { *os << t.name; }

class ReadingTheStore : public ::testing::TestWithParam<Text> {};

TEST_P(ReadingTheStore, FindsTheMouseAndNamesWhatItCannotRead) {
  const Text& t = GetParam();
  const WheelStore store = WheelStore::Parse(t.text);
  EXPECT_EQ(store.Find(t.key), t.found);
  EXPECT_EQ(store.DamagedLines(), t.damaged);
  // Every line, read or not, is written back as it was.
  const bool endsOpen = !t.text.empty() && t.text.back() != '\n';
  EXPECT_EQ(store.Text(), t.text + (endsOpen ? "\n" : ""));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadingTheStore,
    ::testing::Values(
        Text{"Empty", "", kById, std::nullopt, {}},
        Text{"ByIdGiven",
             "3.021 24 given " + kById + "\n",
             kById,
             RememberedWheel{3.021, 24, true},
             {}},
        Text{"NameWithSpaces",
             "2.5 18 default 046d:c077 \"Logitech USB  Mouse\"\n",
             "046d:c077 \"Logitech USB  Mouse\"",
             RememberedWheel{2.5, 18, false},
             {}},
        Text{"AnotherMouse", "3.021 24 given " + kById + "\n", kById + "2", std::nullopt, {}},
        Text{"NoLineEnd", "3.021 24 given " + kById, kById, RememberedWheel{3.021, 24, true}, {}},
        Text{"WindowsLineEnd",
             "3.021 24 given " + kById + "\r\n",
             kById,
             RememberedWheel{3.021, 24, true},
             {}},
        // A damaged line among good ones is named and skipped; the mouse after it is found.
        Text{"DamagedKept",
             "1 24 given a\nnot a wheel\n3.021 24 given " + kById + "\n",
             kById,
             RememberedWheel{3.021, 24, true},
             {2}},
        Text{"EachFieldWrong",
             "0 24 given a\n-1 24 given a\n1e3 24 given a\n1 0 given a\n1 1001 given a\n"
             "1 24x given a\n1 24 yes a\n1 24 given\n1 24 given \n\n",
             "a",
             std::nullopt,
             {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}));

TEST(WritingTheStore, ReplacesTheMousesLineWhereItWasAndAddsANewOne) {
  WheelStore store = WheelStore::Parse("1.000 24 default first\nbroken line\n2.000 18 given " +
                                       kById + "\n3.000 24 default last\n");
  store.Put(kById, RememberedWheel{3.0211, 24, false});
  store.Put("046d:c077 \"Logitech\"", RememberedWheel{2.5, 12, true});
  EXPECT_EQ(store.Text(), "1.000 24 default first\nbroken line\n3.021 24 default " + kById +
                              "\n3.000 24 default last\n2.500 12 given 046d:c077 \"Logitech\"\n");
  // What it wrote reads back the same.
  const WheelStore again = WheelStore::Parse(store.Text());
  EXPECT_EQ(again.Find(kById), (RememberedWheel{3.021, 24, false}));
  EXPECT_EQ(again.DamagedLines(), std::vector<std::size_t>{2});
}

}  // namespace
