// Input helpers for GUI tests, all through SendInput as a person's input enters the machine: keys by virtual-key
// code, text typed with Shift for capitals, Alt pressed and released alone, and clicks at a window's client
// point with the events' own times (so that two clicks can make a double click or not, whatever the clock).
//
// Thread safety: any thread may call; input goes to the foreground window's thread.
#pragma once

#include <cwctype>
#include <string_view>
#include <vector>

#include "platform/gui/windows/window_input.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/machine/system_info/system_info.h"

namespace plx::testing {

inline INPUT key(BYTE vk, bool up = false) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

// A mouse event at the screen point `p` in absolute coordinates.
inline INPUT mouse_at(POINT p, DWORD flags, DWORD time) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = p.x * 65536 / GetSystemMetrics(SM_CXSCREEN) + 1;
  in.mi.dy = p.y * 65536 / GetSystemMetrics(SM_CYSCREEN) + 1;
  in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  in.mi.time = time;
  return in;
}

// A left press and release at the screen point `p`, the release 10 ms after `time`; the events sent.
inline UINT click(POINT p, DWORD time) {
  INPUT events[] = {mouse_at(p, MOUSEEVENTF_LEFTDOWN, time), mouse_at(p, MOUSEEVENTF_LEFTUP, time + 10)};
  return SendInput(2, events, sizeof(INPUT));
}

// A click at `window`'s client point `p`.
inline UINT click_client(HWND window, POINT p, DWORD time) {
  if (!ClientToScreen(window, &p)) return 0;
  return click(p, time);
}

// Types letters, digits and spaces (capitals with Shift held); the events sent, 0 for another character.
inline UINT type_text(std::wstring_view text) {
  std::vector<INPUT> events;
  for (const wchar_t c : text) {
    if (!std::iswalnum(c) && c != L' ') return 0;
    const bool shift = std::iswupper(c) != 0;
    const BYTE vk = static_cast<BYTE>(std::towupper(c));
    if (shift) events.push_back(key(VK_SHIFT));
    events.push_back(key(vk));
    events.push_back(key(vk, true));
    if (shift) events.push_back(key(VK_SHIFT, true));
  }
  return SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
}

// Alt pressed and released with nothing between.
inline UINT press_alt() {
  INPUT events[] = {key(VK_MENU), key(VK_MENU, true)};
  return SendInput(2, events, sizeof(INPUT));
}

}  // namespace plx::testing
