// The mice Windows' Raw Input knows (--list-devices), and one mouse's wheel counted through it
// (--device). The low-level hook cannot tell which mouse a notification came from; Raw Input
// names the device of each WM_INPUT. With --device a message-only window of the program's one
// thread receives every mouse's raw input, even in the background, and its procedure counts
// the chosen mouse's wheel as the hook would, through CountWheelNotification, so each turn is
// timed as its WM_INPUT arrives; the host's message pump dispatches it. The hook stays for the
// exit chord, from every mouse, and counts no wheel (HookCountsWheel).
#include <algorithm>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/platform.h"
// After <windows.h>, whose types it uses; a C header that says nothing of C++.
extern "C" {
#include <hidsdi.h>
}

#include "platform/common/printable_text.h"
#include "platform/common/raw_input_filter.h"
#include "tachometer/up_calls.h"

namespace {

// Raw Input's top-level collection of mice: usage page 1 (generic desktop), usage 2 (mouse).
constexpr USHORT kGenericDesktopPage = 1;
constexpr USHORT kMouseUsage = 2;
constexpr UINT kFailed = static_cast<UINT>(-1);
static_assert(kRawInputMouse == RIM_TYPEMOUSE && kRawInputKeyboard == RIM_TYPEKEYBOARD &&
              kRawInputHid == RIM_TYPEHID);

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  bytes.pop_back();  // the terminating null
  return bytes;
}

// The device's path as Raw Input names it (\\?\HID#VID_046D&PID_C077#...); empty when the
// system no longer knows the handle.
std::wstring DevicePath(HANDLE device) {
  UINT characters = 0;
  if (GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, nullptr, &characters) != 0 || characters == 0)
    return L"";
  std::wstring path(characters, L'\0');
  if (GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, path.data(), &characters) == kFailed)
    return L"";
  path.resize(wcsnlen(path.c_str(), path.size()));
  return path;
}

// The product name the device's HID gives, or "". A handle without access rights is enough to
// ask, and the only kind Windows opens on a mouse, which the system holds for itself.
std::string ProductName(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  wchar_t name[127] = {};  // a USB string holds at most 126 characters
  const bool named = HidD_GetProductString(file, name, sizeof name - sizeof name[0]);
  CloseHandle(file);
  return named ? PrintableText(Utf8(name)) : "";
}

struct RawMouse {
  HANDLE handle = nullptr;
  std::string path;  // UTF-8, as Raw Input gives it
  DeviceDescription description;
};

// A device path as the user may type it back: Windows builds it of printable ASCII, which is
// written as it is; anything else is escaped as names are.
std::string ShownPath(const std::string& path) {
  const bool plain =
      std::all_of(path.begin(), path.end(), [](char c) { return c > ' ' && c < '\x7f'; });
  return plain ? path : PrintableText(path);
}

RawMouse Describe(HANDLE handle) {
  RawMouse mouse;
  mouse.handle = handle;
  const std::wstring path = DevicePath(handle);
  mouse.path = Utf8(path.c_str());
  mouse.description.node = ShownPath(mouse.path);
  if (const std::optional<VendorProduct> ids = VendorProductFromPath(mouse.path)) {
    mouse.description.vendor = ids->vendor;
    mouse.description.product = ids->product;
  }
  mouse.description.name = ProductName(path);
  return mouse;
}

// Every mouse Raw Input knows, in its order. False, with the system's error, when it could not
// say; a mouse plugged in while asking makes it ask again.
bool DescribeMice(std::vector<RawMouse>* mice, DWORD* error) {
  std::vector<RAWINPUTDEVICELIST> devices;
  for (;;) {
    UINT count = 0;
    if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) == kFailed) break;
    devices.resize(count);
    const UINT listed = GetRawInputDeviceList(devices.data(), &count, sizeof(RAWINPUTDEVICELIST));
    if (listed != kFailed) {
      devices.resize(listed);
      std::vector<RawInputDevice> everyDevice;
      for (const RAWINPUTDEVICELIST& device : devices)
        everyDevice.push_back({reinterpret_cast<std::uintptr_t>(device.hDevice), device.dwType});
      *mice = RawInputMice(everyDevice, [](std::uintptr_t handle) {
        return Describe(reinterpret_cast<HANDLE>(handle));
      });
      return true;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
  }
  *error = GetLastError();
  return false;
}

std::vector<DeviceDescription> Descriptions(const std::vector<RawMouse>& mice) {
  std::vector<DeviceDescription> descriptions;
  for (const RawMouse& mouse : mice) descriptions.push_back(mouse.description);
  return descriptions;
}

// ---- Counting the chosen mouse's wheel.

RawInputDeviceFilter chosenMouse;
bool countingChosenMouse = false;  // its wheel is counted here, not by the hook
std::optional<MouseIdentity> chosenIdentity;

bool CountsFromChosenMouse(HANDLE device) {
  return chosenMouse.Counts(reinterpret_cast<std::uintptr_t>(device), [](std::uintptr_t handle) {
    return Utf8(DevicePath(reinterpret_cast<HANDLE>(handle)).c_str());
  });
}

// The wheel's delta goes to the counting as the hook's record carries it, in mouseData's high
// word; the time is read there, as this WM_INPUT is handled.
void CountWheel(HRAWINPUT handle) {
  RAWINPUT input{};
  UINT size = sizeof input;
  if (GetRawInputData(handle, RID_INPUT, &input, &size, sizeof(RAWINPUTHEADER)) == kFailed ||
      input.header.dwType != RIM_TYPEMOUSE)
    return;
  const RAWMOUSE& mouse = input.data.mouse;
  const std::optional<std::int16_t> delta = RawWheelDelta(mouse.usButtonFlags, mouse.usButtonData);
  if (!delta || !CountsFromChosenMouse(input.header.hDevice)) return;
  MSLLHOOKSTRUCT record{};
  record.mouseData = static_cast<DWORD>(static_cast<WORD>(*delta)) << 16;
  record.time = GetTickCount();
  CountWheelNotification(record);
}

// Every WM_INPUT also goes on to DefWindowProc, which lets the system free it.
LRESULT CALLBACK RawInputProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INPUT) CountWheel(reinterpret_cast<HRAWINPUT>(lParam));
  if (message == WM_INPUT_DEVICE_CHANGE && wParam == GIDC_REMOVAL)
    chosenMouse.Forget(static_cast<std::uintptr_t>(lParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window of this thread that receives every mouse's raw input, in the
// background too, and hears of mice that go. False, with the system's error, when it failed.
bool ReceiveRawInput(DWORD* error) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = RawInputProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"tachometer raw input";
  HWND window = nullptr;
  if (RegisterClassW(&windowClass))
    window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                             nullptr, windowClass.hInstance, nullptr);
  RAWINPUTDEVICE mice{};
  mice.usUsagePage = kGenericDesktopPage;
  mice.usUsage = kMouseUsage;
  mice.dwFlags = RIDEV_INPUTSINK | RIDEV_DEVNOTIFY;
  mice.hwndTarget = window;
  if (window && RegisterRawInputDevices(&mice, 1, sizeof mice)) return true;
  *error = GetLastError();
  return false;
}

}  // namespace

int ListDevices() {
  std::vector<RawMouse> mice;
  DWORD error = 0;
  if (!DescribeMice(&mice, &error)) {
    std::cerr << "tachometer: cannot list the mice: GetRawInputDeviceList failed, le = " << error
              << std::endl;
    return 1;
  }
  return WriteDeviceList(Descriptions(mice),
                         "tachometer: wheel input that programs make (SendInput: remote "
                         "desktops, automation) comes from no mouse, so with --device it does "
                         "not count",
                         std::cout, std::cerr);
}

int ChooseDevices(const DeviceChoice& choice) {
  if (choice.grab) {
    std::cerr << "tachometer: --grab is not available on Windows: it offers no way to keep one "
                 "mouse's input from the desktop without a driver"
              << std::endl;
    return 2;
  }
  if (choice.spec.empty()) return 0;
  std::vector<RawMouse> mice;
  DWORD error = 0;
  if (!DescribeMice(&mice, &error)) {
    std::cerr << "tachometer: cannot list the mice for --device: GetRawInputDeviceList failed, "
                 "le = "
              << error << std::endl;
    return 1;
  }
  const std::vector<DeviceDescription> descriptions = Descriptions(mice);
  if (const int refused = ReportMatches(choice, descriptions, std::cerr)) return refused;
  const RawMouse& chosen = mice[MatchDevices(choice.spec, descriptions).front()];
  chosenMouse = RawInputDeviceFilter(reinterpret_cast<std::uintptr_t>(chosen.handle), chosen.path);
  if (!ReceiveRawInput(&error)) {
    std::cerr << "tachometer: cannot read the mice's Raw Input for --device: "
                 "RegisterRawInputDevices failed, le = "
              << error << std::endl;
    return 1;
  }
  countingChosenMouse = true;
  chosenIdentity = RawInputIdentity(chosen.description);
  return 0;
}

bool HookCountsWheel() { return !countingChosenMouse; }

std::optional<MouseIdentity> ChosenMouseIdentity() { return chosenIdentity; }

// Windows keeps no database of wheels.
std::optional<SystemWheel> ChosenMouseSystemWheel() { return std::nullopt; }
