// What the display's settings (platform/gui/display/display_settings.h) and the window finders need of the described
// desktop (platform/gui/desktops/windows_desktop.cpp): its monitors, work area and taskbar.
//
// Thread safety: every function may be called from any thread; each takes the desktop's lock itself.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/gui/desktops/windows_desktop.h"

namespace plx::platform::detail {

struct taskbar_layout {
  UINT edge = 3;  // the shell's edge codes: left 0, top 1, right 2, bottom 3
  RECT rect{};
  bool auto_hide = false;
  HWND window = nullptr;  // the "Shell_TrayWnd" window
  UINT shell_edge = 3;    // the edge the shell's query answers
  DWORD query_error = 0;  // non-zero: the shell's query fails with it
};

struct desktop_layout {
  std::vector<RECT> monitors;  // the first is the primary one
  RECT work{};                 // the primary monitor's work area
  std::optional<taskbar_layout> taskbar;
};

desktop_layout current_desktop_layout();
// The handle of monitor `index` of the layout.
HMONITOR monitor_handle(std::size_t index);
// A described window of the class (case-insensitive), or NULL.
HWND find_described_window(std::wstring_view class_name);
// Makes a desktop whose monitor was the display's size follow the display's new size.
void refit_desktop_to_display();

}  // namespace plx::platform::detail
