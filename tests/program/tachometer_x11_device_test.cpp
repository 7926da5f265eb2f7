// One measuring pointer among two on a private X server: --list-devices, --device SPEC and
// --grab on the X display.
//
// A second master pointer (XIAddMaster) comes with a slave XTEST pointer of its own, so the
// server has two slave pointers whose events carry different source ids: the core XTEST
// pointer and the second one. XTest sends through the slave of whichever master is the
// sending client's pointer (XISetClientPointer), and each of its requests can ask the server
// to wait so many milliseconds first, which paces a wheel on the server's own clock.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_output.h"
#include "tests/support/x11_session.h"

namespace {

const milliseconds kLimit(5000);
constexpr char kSecond[] = "second";
constexpr std::uint16_t kVendor = 0x046d;
constexpr std::uint16_t kProduct = 0xc52b;

// One raw wheel notch as the server stamped it, seen by a client of its own.
struct SeenNotch {
  std::uint16_t source = 0;
  std::uint32_t serverTime = 0;
};

// The test's own connections: one that makes the second master and drives both pointers
// (the master goes with it), and one that watches the raw button presses as the program does.
class TwoPointers {
 public:
  explicit TwoPointers(const std::string& display)
      : driver_(xcb_connect(display.c_str(), nullptr)),
        watcher_(xcb_connect(display.c_str(), nullptr)) {}
  ~TwoPointers() {
    xcb_disconnect(watcher_);
    xcb_disconnect(driver_);
  }
  TwoPointers(const TwoPointers&) = delete;
  TwoPointers& operator=(const TwoPointers&) = delete;

  // Makes the second master, finds both pairs of ids, gives the second XTEST pointer
  // vendor:product, and starts watching; on failure says why.
  bool Start(std::string* why) {
    if (xcb_connection_has_error(driver_) || xcb_connection_has_error(watcher_))
      return Failed(why, "cannot connect to the X server");
    for (xcb_connection_t* c : {driver_, watcher_})
      std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 1), nullptr));
    if (!AddMaster()) return Failed(why, "XIAddMaster was refused");
    core_ = {IdOf("Virtual core pointer"), IdOf("Virtual core XTEST pointer")};
    second_ = {IdOf(std::string(kSecond) + " pointer"),
               IdOf(std::string(kSecond) + " XTEST pointer")};
    if (!core_.master || !core_.slave || !second_.master || !second_.slave)
      return Failed(why, "the server has not the four pointers expected");
    if (!SetProductId(second_.slave)) return Failed(why, "the server refused Device Product ID");
    return Watch() || Failed(why, "raw events were refused");
  }

  struct Pointer {
    std::uint16_t master = 0;
    std::uint16_t slave = 0;
  };
  Pointer core() const { return core_; }
  Pointer second() const { return second_; }

  // One notch of the wheel (button 5) on `pointer`, `delay` ms after the request before it.
  void Notch(Pointer pointer, std::uint32_t delay) {
    xcb_input_xi_set_client_pointer(driver_, XCB_NONE, pointer.master);
    xcb_test_fake_input(driver_, XCB_BUTTON_PRESS, 5, delay, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(driver_, XCB_BUTTON_RELEASE, 5, 0, XCB_NONE, 0, 0, 0);
  }

  // Left and right held down together on `pointer`, then let go.
  void Chord(Pointer pointer) {
    xcb_input_xi_set_client_pointer(driver_, XCB_NONE, pointer.master);
    for (const std::uint8_t type :
         {std::uint8_t{XCB_BUTTON_PRESS}, std::uint8_t{XCB_BUTTON_RELEASE}})
      for (const std::uint8_t button : {std::uint8_t{1}, std::uint8_t{3}})
        xcb_test_fake_input(driver_, type, button, 0, XCB_NONE, 0, 0, 0);
    Sync(driver_);
  }

  // Waits until the server has done everything asked of it.
  void Finish() { Sync(driver_); }

  // The wheel notches the watcher has seen so far, from every pointer.
  std::vector<SeenNotch> Seen() {
    Sync(watcher_);
    while (xcb_generic_event_t* event = xcb_poll_for_event(watcher_)) {
      const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
      if ((event->response_type & 0x7f) == XCB_GE_GENERIC &&
          raw->event_type == XCB_INPUT_RAW_BUTTON_PRESS && raw->detail == 5)
        seen_.push_back({raw->sourceid, raw->time});
      std::free(event);
    }
    return seen_;
  }

 private:
  static bool Failed(std::string* why, const std::string& what) {
    *why = what;
    return false;
  }

  static void Sync(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }

  bool AddMaster() {
    // An add-master change: its header, then the name, padded to whole 32-bit words.
    const std::size_t length = std::strlen(kSecond);
    std::vector<std::uint8_t> change(sizeof(xcb_input_add_master_t) + (length + 3) / 4 * 4);
    auto* add = reinterpret_cast<xcb_input_add_master_t*>(change.data());
    add->type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_ADD_MASTER;
    add->len = static_cast<std::uint16_t>(change.size() / 4);
    add->name_len = static_cast<std::uint16_t>(length);
    add->send_core = 1;
    add->enable = 1;
    std::memcpy(change.data() + sizeof(xcb_input_add_master_t), kSecond, length);
    return Checked(xcb_input_xi_change_hierarchy_checked(
        driver_, 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(change.data())));
  }

  std::uint16_t IdOf(const std::string& name) {
    xcb_input_xi_query_device_reply_t* reply = xcb_input_xi_query_device_reply(
        driver_, xcb_input_xi_query_device(driver_, XCB_INPUT_DEVICE_ALL), nullptr);
    std::uint16_t id = 0;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply); reply && it.rem;
         xcb_input_xi_device_info_next(&it))
      if (name == std::string(xcb_input_xi_device_info_name(it.data), it.data->name_len))
        id = it.data->deviceid;
    std::free(reply);
    return id;
  }

  // As an input driver sets it for a mouse it opens.
  bool SetProductId(std::uint16_t device) {
    const char name[] = "Device Product ID";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(driver_, xcb_intern_atom(driver_, 0, sizeof name - 1, name), nullptr);
    if (!atom) return false;
    const std::uint32_t ids[] = {kVendor, kProduct};
    const bool set = Checked(xcb_input_xi_change_property_checked(
        driver_, device, XCB_PROP_MODE_REPLACE, 32, atom->atom, XCB_ATOM_INTEGER, 2, ids));
    std::free(atom);
    return set;
  }

  bool Watch() {
    struct {
      xcb_input_event_mask_t header{XCB_INPUT_DEVICE_ALL_MASTER, 1};
      std::uint32_t bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    } mask;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(watcher_)).data->root;
    xcb_generic_error_t* refused = xcb_request_check(
        watcher_, xcb_input_xi_select_events_checked(watcher_, root, 1, &mask.header));
    std::free(refused);
    return !refused;
  }

  bool Checked(xcb_void_cookie_t cookie) {
    xcb_generic_error_t* refused = xcb_request_check(driver_, cookie);
    std::free(refused);
    return !refused;
  }

  xcb_connection_t* driver_;
  xcb_connection_t* watcher_;
  Pointer core_;
  Pointer second_;
  std::vector<SeenNotch> seen_;
};

class PointersOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindOnPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    std::string why;
    ASSERT_TRUE(server_.Start(&why)) << why;
    pointers_.emplace(server_.display());
    ASSERT_TRUE(pointers_->Start(&why)) << why;
  }

  ProgramOptions Arguments(std::vector<std::string> arguments) const {
    ProgramOptions options = OnDisplay(server_.display());
    options.arguments = std::move(arguments);
    return options;
  }

  std::string Line(std::uint16_t id, const std::string& ids, const std::string& name) const {
    return std::to_string(id) + " " + ids + " \"" + name + "\" readable";
  }
  std::string CoreLine() const {
    return Line(pointers_->core().slave, "0000:0000", "Virtual core XTEST pointer");
  }
  std::string SecondLine() const {
    return Line(pointers_->second().slave, "046d:c52b", std::string(kSecond) + " XTEST pointer");
  }

  PrivateXServer server_;
  std::optional<TwoPointers> pointers_;  // ends before the server does
  std::optional<Program> program_;
};

const std::string kXPointersInstead =
    "tachometer: no event device can be read, so these are the X display's pointers, each by "
    "its id\n";

// Xvfb's own mouse has three buttons, so no wheel, and is left out.
TEST_F(PointersOnX11, ListsTheSlavePointersWithAWheel) {
  const ProgramRun run = RunProgram(TACHOMETER_X11, Arguments({"--list-devices"}));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, CoreLine() + "\n" + SecondLine() + "\n");
  EXPECT_EQ(run.err, kXPointersInstead);
}

struct Refusal {
  std::string name;
  std::vector<std::string> arguments;
  int exitCode;
  std::string err;  // with <core> and <second> for the pointers' lines
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class RefusedOnX11 : public PointersOnX11, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedOnX11, SaysWhyAndTouchesNothing) {
  std::string expected = GetParam().err;
  for (const auto& [mark, line] :
       {std::pair{"<core>", CoreLine()}, std::pair{"<second>", SecondLine()}})
    if (const std::size_t at = expected.find(mark); at != std::string::npos)
      expected.replace(at, std::strlen(mark), line);
  const ProgramRun run = RunProgram(TACHOMETER_X11, Arguments(GetParam().arguments));
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, RefusedOnX11,
    ::testing::Values(
        Refusal{"NoMatch",
                {"--device", "wacom"},
                1,
                "tachometer: no mouse matches --device \"wacom\"; the mice there are:\n"
                "  <core>\n  <second>\n"},
        Refusal{"SeveralMatches",
                {"--device", "xtest"},
                2,
                "tachometer: --device \"xtest\" matches more than one mouse: <core>\n"
                "tachometer: --device \"xtest\" matches more than one mouse: <second>\n"},
        Refusal{"Grab",
                {"--device", "046d:c52b", "--grab"},
                2,
                // This build has no event devices: no access would let it grab.
                "tachometer: --grab cannot work on the X display, which has no way to keep one "
                "mouse's events from other programs, and the event devices, which it could "
                "grab, cannot be used: event devices left out of this build; leave out --grab\n"}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return param.param.name; });

// The turns' true times, on the server's clock: when it took the 24th and the 48th notch.
constexpr int kNotchesPerTurn = 24;
constexpr std::uint32_t kNotchPace = 10;  // ms between two notches of the measuring wheel

struct Chosen {
  std::string name;
  bool second;       // the second master's XTEST pointer, else the core one
  std::string spec;  // "<id>": the pointer's id
};

void PrintTo(const Chosen& c, std::ostream* os) { *os << c.name; }

class ChosenOnX11 : public PointersOnX11, public ::testing::WithParamInterface<Chosen> {
 protected:
  // Waits until `count` readouts are shown, or the time is up.
  std::vector<ShownReadout> WaitForReadouts(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (ShownReadouts(program_->out()).size() < count &&
           std::chrono::steady_clock::now() < deadline)
      program_->WaitForOut("\x01", milliseconds(50));  // never comes: reads what does
    return ShownReadouts(program_->out());
  }
};

// Two turns of the chosen wheel while the other scrolls the same way between its notches:
// two readouts, the second with the true time of the turn; the other ends it by the chord.
TEST_P(ChosenOnX11, CountsTheChosenWheelAlone) {
  const TwoPointers::Pointer chosen = GetParam().second ? pointers_->second() : pointers_->core();
  const TwoPointers::Pointer other = GetParam().second ? pointers_->core() : pointers_->second();
  const std::string spec =
      GetParam().spec == "<id>" ? std::to_string(chosen.slave) : GetParam().spec;
  program_.emplace(TACHOMETER_X11, Arguments({"--device", spec}));
  ASSERT_TRUE(program_->WaitForOut(kPrompt, kLimit)) << program_->err();
  const std::string name =
      GetParam().second ? std::string(kSecond) + " XTEST pointer" : "Virtual core XTEST pointer";
  EXPECT_EQ(program_->err(), "tachometer: watching pointers on X display " + server_.display() +
                                 "; counting the wheel of pointer " + std::to_string(chosen.slave) +
                                 " \"" + name + "\" only\n");

  for (int notch = 0; notch < 2 * kNotchesPerTurn; ++notch) {
    pointers_->Notch(chosen, kNotchPace);
    pointers_->Notch(other, 0);
  }
  pointers_->Finish();
  const std::vector<ShownReadout> readouts = WaitForReadouts(2);
  program_->WaitForOut("\x01", milliseconds(300));  // a third, had the other wheel counted
  pointers_->Chord(other);
  EXPECT_EQ(program_->WaitForExit(kLimit), 0);

  std::vector<std::uint32_t> chosenTimes;
  std::size_t othersNotches = 0;
  for (const SeenNotch& notch : pointers_->Seen()) {
    if (notch.source == chosen.slave) chosenTimes.push_back(notch.serverTime);
    if (notch.source == other.slave) ++othersNotches;
  }
  ASSERT_EQ(chosenTimes.size(), 2u * kNotchesPerTurn);
  EXPECT_EQ(othersNotches, 2u * kNotchesPerTurn);
  const unsigned turn = chosenTimes[2 * kNotchesPerTurn - 1] - chosenTimes[kNotchesPerTurn - 1];
  EXPECT_GE(turn, kNotchesPerTurn * kNotchPace);

  ASSERT_EQ(readouts.size(), 2u) << program_->out();
  EXPECT_EQ(readouts[0].diff, 0u);
  EXPECT_EQ(readouts[1].diff, turn);
  EXPECT_EQ(readouts[1].rpm, RpmFor(turn));
  EXPECT_EQ(readouts[1].speed, RimSpeedFor(turn, 23));
  EXPECT_EQ(program_->out(), kPrompt + kFirstReadout +
                                 FramedReadout(" DIFF:" + std::to_string(turn) + "ms --> " +
                                               std::to_string(RpmFor(turn)) + " rpm --> " +
                                               RimSpeedFor(turn, 23) + " m/s ") +
                                 kExiting);
}

INSTANTIATE_TEST_SUITE_P(Specs, ChosenOnX11,
                         ::testing::Values(Chosen{"SecondById", true, "<id>"},
                                           Chosen{"SecondByName", true, "SECOND xtest"},
                                           Chosen{"SecondByVendorProduct", true, "046D:c52b"},
                                           Chosen{"CoreById", false, "<id>"},
                                           Chosen{"CoreByName", false, "virtual core"}),
                         [](const ::testing::TestParamInfo<Chosen>& param) {
                           return param.param.name;
                         });

// Without --device both wheels count, as they always have: twelve notches on each are a turn.
TEST_F(PointersOnX11, WithoutDeviceEveryWheelCounts) {
  program_.emplace(TACHOMETER_X11, Arguments({}));
  ASSERT_TRUE(program_->WaitForOut(kPrompt, kLimit)) << program_->err();
  EXPECT_EQ(program_->err(), WatchingXDisplay(server_.display()));
  for (int notch = 0; notch < kNotchesPerTurn / 2; ++notch) {
    pointers_->Notch(pointers_->core(), 0);
    pointers_->Notch(pointers_->second(), 0);
  }
  pointers_->Finish();
  EXPECT_TRUE(program_->WaitForOut(kFirstReadout, kLimit)) << program_->out();
  pointers_->Chord(pointers_->second());
  EXPECT_EQ(program_->WaitForExit(kLimit), 0);
  EXPECT_EQ(program_->out(), kPrompt + kFirstReadout + kExiting);
}

}  // namespace
