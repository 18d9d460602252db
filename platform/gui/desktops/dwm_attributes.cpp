// DwmSetWindowAttribute and DwmGetWindowAttribute over the window table's corner preference.
#include "platform/gui/desktops/dwm_attributes.h"

#include <cstring>

#include "platform/gui/detail/window_table.h"
#include "platform/machine/machine.h"

namespace {

using plx::platform::detail::created_window;

// The check both calls share: S_OK when `window` is a window of this process and the attribute is the
// corner preference, with a DWORD's room, on a version that has it.
HRESULT check(HWND window, DWORD attribute, const void* value, DWORD size) {
  if (!plx::platform::detail::find_created_window(window)) return E_HANDLE;
  const auto& profile = plx::platform::current_machine().profile();
  const bool windows_11 = profile.major_version > 10 || (profile.major_version == 10 && profile.build_number >= 22000);
  if (attribute != DWMWA_WINDOW_CORNER_PREFERENCE || !windows_11 || !value || size != sizeof(DWORD)) {
    return E_INVALIDARG;
  }
  return S_OK;
}

}  // namespace

HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  const HRESULT hr = check(window, attribute, value, size);
  if (hr != S_OK) return hr;
  DWORD preference = 0;
  std::memcpy(&preference, value, sizeof(preference));
  if (preference > DWMWCP_ROUNDSMALL) return E_INVALIDARG;
  const bool kept = plx::platform::detail::change_window(
      window, [&](created_window& w) { w.corner_preference = preference; });
  return kept ? S_OK : E_HANDLE;
}

HRESULT WINAPI DwmGetWindowAttribute(HWND window, DWORD attribute, PVOID value, DWORD size) {
  const HRESULT hr = check(window, attribute, value, size);
  if (hr != S_OK) return hr;
  const auto w = plx::platform::detail::find_created_window(window);
  if (!w) return E_HANDLE;
  std::memcpy(value, &w->corner_preference, sizeof(DWORD));
  return S_OK;
}
