// The system DPI: GetDpiForSystem where user32 has it, else the screen's LOGPIXELSX, range-checked.
#include "ui/common/window_utils.h"

#include "base/log/front_end.h"

#define WINDOW_UTILS_SITE ::plx::log::LogSite("common_ui", "C3A1D7E2", __LINE__)

namespace plx::common_ui {

namespace {

using GetDpiForSystemFunction = UINT(WINAPI*)();

GetDpiForSystemFunction LookUpGetDpiForSystem() {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) user32 = LoadLibraryW(L"user32.dll");
  if (!user32) return nullptr;
  return reinterpret_cast<GetDpiForSystemFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetDpiForSystem")));
}

UINT ScreenLogPixels() {
  HDC dc = GetDC(nullptr);
  if (!dc) return 0;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 0;
}

}  // namespace

UINT WindowUtils::GetSystemDpi() {
  static const GetDpiForSystemFunction get_dpi_for_system = LookUpGetDpiForSystem();
  if (get_dpi_for_system) return get_dpi_for_system();
  static const UINT screen_dpi = ScreenLogPixels();
  if (screen_dpi == 0) return 96;
  if (screen_dpi >= 48 && screen_dpi <= 480) return screen_dpi;
  plx::log::Warning(WINDOW_UTILS_SITE, "Suspicious DPI value {} detected, using default", screen_dpi);
  return 96;
}

}  // namespace plx::common_ui
