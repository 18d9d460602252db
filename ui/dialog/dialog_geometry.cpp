// The dialog's geometry: its region, its size and place from the page and the work area, the hit test of
// its HTML caption and sizing zones, and its minimum and maximum sizes.
#include <string>

#include "ui/app/px_app.h"
#include "ui/dialog/dialog_elements.h"
#include "ui/dialog/pxhtm_dialog.h"
#include "ui/hosted/pxhtm_wnd.h"

namespace {

constexpr int kCornerZone = 12;  // both distances within it: a sizing corner
constexpr int kEdgeZone = 6;     // top, bottom and left edges
constexpr int kRightEdgeZone = 5;
constexpr int kFrameGrowth = 2;  // a thick frame's pixels on the measured page size
constexpr int kOptimalWidth = 800;
constexpr int kOptimalHeight = 560;

RECT WorkArea() {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

bool HasAttribute(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  return element && HTMLayoutGetAttributeByName(element, name, &value) == HL_OK && value;
}

std::wstring AttributeValue(HELEMENT element, const char* name) {
  LPCWSTR value = nullptr;
  if (element) HTMLayoutGetAttributeByName(element, name, &value);
  return value ? value : L"";
}

}  // namespace

void PxHtm_Dialog::ApplyRegion() {
  RECT client{};
  GetClientRect(&client);
  if (m_StyleFlags & kRounded) {
    SetWindowRgn(CreateRoundRectRgn(0, 0, client.right + 1, client.bottom + 1, m_CornerRadius, m_CornerRadius), TRUE);
  } else if (m_StyleFlags & kRectRegion) {
    SetWindowRgn(CreateRectRgn(0, 0, client.right, client.bottom), TRUE);
  }
}

void PxHtm_Dialog::AdjustWindowSize(int size_flags) {
  const UINT flags = size_flags == -1 ? m_SizeFlags : static_cast<UINT>(size_flags);
  RECT current{};
  GetWindowRect(&current);
  LONG left = current.left;
  LONG top = current.top;
  LONG width = current.right - current.left;
  LONG height = current.bottom - current.top;
  bool compute_width = (flags & kComputeWidth) != 0;
  bool compute_height = (flags & kComputeHeight) != 0;
  bool centre = true;
  bool full_screen = false;
  PxApp* app = PxApp::Current();

  if ((flags & (kSavedWidth | kSavedHeight | kSavedPosition)) && app) {
    RECT saved{};
    static_assert(sizeof(saved) == 16);
    const std::wstring key = L"rect_v8_" + ShortPageName();
    if (app->LoadSetting(key.c_str(), &saved, sizeof(saved)) == 0) {
      left = saved.left;
      top = saved.top;
      if ((flags & kSavedWidth) && compute_width) {
        width = saved.right - saved.left;
        compute_width = false;
      }
      if ((flags & kSavedHeight) && compute_height) {
        height = saved.bottom - saved.top;
        compute_height = false;
      }
      centre = false;
    }
  }

  if (compute_width || compute_height || centre) {
    const HWND view = GetHwnd();
    HELEMENT root = nullptr;
    HTMLayoutGetRootElement(view, &root);
    HELEMENT body = GetElementById(L"body");
    LONG measured_width = width;
    LONG measured_height = height;
    if (root && HasAttribute(body, "initial_width") && HasAttribute(body, "initial_height")) {
      HTMLayoutSetStyleAttribute(root, "width", AttributeValue(body, "initial_width").c_str());
      HTMLayoutSetStyleAttribute(root, "height", AttributeValue(body, "initial_height").c_str());
      HTMLayoutUpdateElement(root, TRUE);
      HTMLayoutCommitUpdates(view);
      measured_width = static_cast<LONG>(HTMLayoutGetMinWidth(view));
      measured_height = static_cast<LONG>(HTMLayoutGetMinHeight(view, static_cast<UINT>(measured_width)));
      HTMLayoutSetStyleAttribute(root, "width", nullptr);
      HTMLayoutSetStyleAttribute(root, "height", nullptr);
      HTMLayoutUpdateElement(root, TRUE);
    } else if (HasAttribute(body, "optimal_window_size")) {
      measured_width = kOptimalWidth;
      measured_height = kOptimalHeight;
    } else if (HasAttribute(body, "full_screen")) {
      measured_width = GetSystemMetrics(SM_CXSCREEN);
      measured_height = GetSystemMetrics(SM_CYSCREEN);
      full_screen = true;
    } else if (root) {
      HTMLayoutUpdateElement(root, TRUE);
      HTMLayoutCommitUpdates(view);
      measured_width = static_cast<LONG>(HTMLayoutGetMinWidth(view));
      measured_height = static_cast<LONG>(HTMLayoutGetMinHeight(view, static_cast<UINT>(measured_width)));
      if (!(m_StyleFlags & kFrameless) && (GetStyle() & static_cast<DWORD>(WS_THICKFRAME))) {
        measured_width += kFrameGrowth;
        measured_height += kFrameGrowth;
      }
    }
    if (compute_width) width = measured_width;
    if (compute_height) height = measured_height;
  }

  const RECT area = WorkArea();
  if (!full_screen) {
    width = std::min<LONG>(width, area.right - area.left);
    height = std::min<LONG>(height, area.bottom - area.top);
  }
  const bool inside = left >= area.left && top >= area.top && left + width <= area.right && top + height <= area.bottom;
  if (!inside || centre) {
    left = area.left + (area.right - area.left) / 2 - width / 2;
    top = area.top + (area.bottom - area.top) / 2 - height / 2;
  }

  MoveWindow(left, top, width, height, TRUE);
  if (flags & kCentreOnParent) CenterWindow(parent_object_.get());
  SetForegroundWindow();
  if (flags & kTopmost) SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

LRESULT PxHtm_Dialog::HitTest(CPoint point) {
  RECT window{};
  GetWindowRect(&window);
  const LONG d_left = point.x - window.left;
  const LONG d_top = point.y - window.top;
  const LONG d_right = window.right - point.x;
  const LONG d_bottom = window.bottom - point.y;
  if (m_StyleFlags & kResizable) {
    if (d_left <= kCornerZone && d_top <= kCornerZone) return HTTOPLEFT;
    if (d_right <= kCornerZone && d_top <= kCornerZone) return HTTOPRIGHT;
    if (d_left <= kCornerZone && d_bottom <= kCornerZone) return HTBOTTOMLEFT;
    if (d_right <= kCornerZone && d_bottom <= kCornerZone) return HTBOTTOMRIGHT;
    if (d_top <= kEdgeZone) return HTTOP;
    if (d_bottom <= kEdgeZone) return HTBOTTOM;
    if (d_right <= kRightEdgeZone) return HTRIGHT;
    if (d_left <= kEdgeZone) return HTLEFT;
  }
  POINT view_point{point.x, point.y};
  ScreenToClient(GetHwnd(), &view_point);
  using plx::ui::dialog::ContainsViewPoint;
  if (ContainsViewPoint(GetElementById(L"dlg_content"), view_point)) return HTCLIENT;
  if (ContainsViewPoint(GetElementById(L"hove_fix"), view_point)) return -1;
  if (!ContainsViewPoint(GetElementById(L"caption"), view_point)) return -1;
  for (const wchar_t* button : {L"maximize_restore", L"minimize", L"close", L"help", L"click_logo"})
    if (ContainsViewPoint(GetElementById(button), view_point)) return -1;
  return HTCAPTION;
}

LRESULT PxHtm_Dialog::OnNcHitTest(CPoint point) {
  // With a child host the page is not in this window: the default answer stands.
  if (GetOwnedWindow()) return Default();
  const LRESULT code = HitTest(point);
  return code >= 0 ? code : Default();
}

void PxHtm_Dialog::OnGetMinMaxInfo(MINMAXINFO* info) {
  const RECT area = WorkArea();
  info->ptMaxSize = {area.right - area.left, area.bottom - area.top};
  info->ptMaxPosition = {area.left, area.top};
  if (!m_MinimumSizeOption || !m_DocumentReady) return;
  const HWND view = GetHwnd();
  if (GetElementById(L"caption")) {
    info->ptMinTrackSize.x = static_cast<LONG>(HTMLayoutGetMinWidth(view));
    info->ptMinTrackSize.y = static_cast<LONG>(HTMLayoutGetMinHeight(view, static_cast<UINT>(info->ptMinTrackSize.x)));
  } else {
    info->ptMinTrackSize.y = static_cast<LONG>(HTMLayoutGetMinHeight(view, static_cast<UINT>(info->ptMinTrackSize.x)));
  }
}

void PxHtm_Dialog::OnSize(UINT, int cx, int cy) {
  if (PxHtm_Wnd* host = GetOwnedWindow()) host->MoveWindow(0, 0, cx, cy);
  Default();
}

void PxHtm_Dialog::OnMove(int, int) {
  if (m_MoveListener) static_cast<PxMoveListener*>(m_MoveListener)->OnMoved();
  Default();
}
