// What the window classes (LoadIconW) and DefWindowProcW need of the resource pictures
// (platform/gui/gdi/resource_pictures.h).
//
// Thread safety: both may be called from any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/gui/window_classes.h"

namespace plx::platform::detail {

// The module's icon group `name` at the size nearest cx × cy; NULL with the last error set.
HICON load_module_icon(HINSTANCE instance, LPCWSTR name, int cx, int cy, bool shared);
// DefWindowProcW's answer to WM_SETICON and WM_GETICON; false when `message` is neither.
bool default_icon_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

}  // namespace plx::platform::detail
