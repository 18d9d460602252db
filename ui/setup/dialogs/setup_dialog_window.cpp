#include "ui/setup/dialogs/setup_dialog_window.h"

#include "base/environment/os_version.h"
#include "platform/gui/desktops/dwm_attributes.h"
#include "platform/htmlayout.h"
#include "platform/windows.h"

namespace {

constexpr int kDefaultWidth = 600;
constexpr int kDefaultHeight = 350;
constexpr DWORD kRoundedCornersBuild = 22000;

}  // namespace

void ShowSetupDialogAtContentSize(PxHtm_Dialog& dialog) {
  HELEMENT root = dialog.GetElementById(L"0");
  if (!root) return;
  const HWND window = dialog.GetHwnd();
  RECT rect{};
  dialog.GetWindowRect(&rect);
  HTMLayoutUpdateWindow(window);
  POINT position{};
  RECT view{};
  SIZE size{};
  HTMLayoutGetScrollInfo(root, &position, &view, &size);
  if (size.cx == 0) size.cx = kDefaultWidth;
  if (size.cy == 0) size.cy = kDefaultHeight;
  dialog.SetWindowPos(&CWnd::wndTopMost, rect.left, rect.top, size.cx, size.cy, SWP_SHOWWINDOW);
  HTMLayoutUpdateElement(root, TRUE);
  dialog.CenterWindow();
  dialog.SetForegroundWindow();
  SetActiveWindow(window);
}

void AskRoundedCorners(HWND window) {
  if (!plx::environment::os_version::is_windows10_build_or_later(kRoundedCornersBuild)) return;
  const DWORD round = DWMWCP_ROUND;
  DwmSetWindowAttribute(window, DWMWA_WINDOW_CORNER_PREFERENCE, &round, sizeof(round));
}
