// What Raw Input delivers for input made with SendInput, printed: the mice that
// GetRawInputDeviceList names, then the device handle, flags and data of every WM_INPUT that a
// message-only window of this thread receives for two injected wheel notifications (one notch
// forward, one back). Run under Wine, it shows which device Wine reports for injected input.
//
// Exits 0 when at least one WM_INPUT with a wheel came, 1 when none did.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"  // the Windows API, which only the platform folder includes

namespace {

int wheelInputs = 0;

std::string DeviceName(HANDLE device) {
  UINT size = 0;
  if (GetRawInputDeviceInfoA(device, RIDI_DEVICENAME, nullptr, &size) != 0 || size == 0)
    return "(no name)";
  std::string name(size, '\0');
  if (GetRawInputDeviceInfoA(device, RIDI_DEVICENAME, name.data(), &size) == UINT(-1))
    return "(no name)";
  return name.c_str();
}

void ListMice() {
  UINT count = 0;
  if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) == UINT(-1)) {
    std::printf("GetRawInputDeviceList failed, le = %lu\n", GetLastError());
    return;
  }
  std::vector<RAWINPUTDEVICELIST> devices(count);
  count = GetRawInputDeviceList(devices.data(), &count, sizeof(RAWINPUTDEVICELIST));
  if (count == UINT(-1)) count = 0;
  std::printf("%u raw input device(s)\n", count);
  for (UINT i = 0; i < count; ++i)
    std::printf("  device %p type %lu name %s\n", static_cast<void*>(devices[i].hDevice),
                devices[i].dwType, DeviceName(devices[i].hDevice).c_str());
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_INPUT) return DefWindowProcA(window, message, wParam, lParam);
  RAWINPUT input{};
  UINT size = sizeof input;
  if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &input, &size,
                      sizeof(RAWINPUTHEADER)) == UINT(-1)) {
    std::printf("WM_INPUT: GetRawInputData failed, le = %lu\n", GetLastError());
  } else if (input.header.dwType == RIM_TYPEMOUSE) {
    const RAWMOUSE& mouse = input.data.mouse;
    std::printf("WM_INPUT mouse: hDevice %p buttonFlags 0x%04x buttonData %d extra 0x%lx\n",
                static_cast<void*>(input.header.hDevice), mouse.usButtonFlags,
                static_cast<SHORT>(mouse.usButtonData), mouse.ulExtraInformation);
    if (mouse.usButtonFlags & RI_MOUSE_WHEEL) ++wheelInputs;
  } else {
    std::printf("WM_INPUT of type %lu\n", input.header.dwType);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void PumpFor(DWORD milliseconds) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (GetTickCount() - start < milliseconds) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

bool SendWheel(int delta) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_WHEEL;
  input.mi.mouseData = static_cast<DWORD>(delta);
  input.mi.dwExtraInfo = 0x7ac0;
  return SendInput(1, &input, sizeof input) == 1;
}

}  // namespace

int main() {
  ListMice();
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = ProbeProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "raw_input_probe";
  if (!RegisterClassA(&windowClass)) {
    std::printf("RegisterClass failed, le = %lu\n", GetLastError());
    return 1;
  }
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, windowClass.hInstance, nullptr);
  if (!window) {
    std::printf("CreateWindowEx failed, le = %lu\n", GetLastError());
    return 1;
  }
  RAWINPUTDEVICE mice{};
  mice.usUsagePage = 1;
  mice.usUsage = 2;
  mice.dwFlags = RIDEV_INPUTSINK;
  mice.hwndTarget = window;
  if (!RegisterRawInputDevices(&mice, 1, sizeof mice)) {
    std::printf("RegisterRawInputDevices failed, le = %lu\n", GetLastError());
    return 1;
  }
  PumpFor(200);
  if (!SendWheel(120) || !SendWheel(-120))
    std::printf("SendInput failed, le = %lu\n", GetLastError());
  PumpFor(1000);
  std::printf("%d WM_INPUT with a wheel\n", wheelInputs);
  std::fflush(stdout);
  return wheelInputs > 0 ? 0 : 1;
}
