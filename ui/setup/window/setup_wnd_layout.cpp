// The setup window's size and place from the screen and the DPI (the small layout when the normal one does
// not fit), and its HTML caption as the drag area of the frameless window.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "base/log/front_end.h"
#include "ui/common/window_utils.h"
#include "ui/setup/window/setup_wnd.h"

namespace {

const plx::log::LogSite kSite("wizard", "3C71A9E4", __LINE__);

constexpr int kReferenceDpi = 96;
constexpr int kNormalWidth = 1010;
constexpr int kNormalHeight = 674;
constexpr int kSmallWidth = 750;
constexpr int kSmallHeight = 550;
constexpr float kSmallestAspect = 1.45f;
constexpr int kRoundedRadius = 20;

// value × numerator / denominator rounded half away from zero, as MulDiv; empty when it is negative or
// does not fit (a DPI or screen size out of range).
std::optional<int> ScaleChecked(int value, int numerator, int denominator) {
  if (denominator <= 0) return std::nullopt;
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  const long long scaled = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
  if (scaled < 0 || scaled > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(scaled);
}

void SetMark(HELEMENT element, const char* name, bool present) {
  if (element) HTMLayoutSetAttributeByName(element, name, present ? L"" : nullptr);
}

bool ContainsPoint(const RECT& box, int x, int y) {
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}

}  // namespace

bool HitTestElement(HELEMENT element, int x, int y) {
  if (!element) return false;
  RECT box{};
  if (HTMLayoutGetElementLocation(element, &box, HL_VIEW_RELATIVE | HL_BORDER_BOX) != HL_OK) return false;
  return ContainsPoint(box, x, y);
}

void SetupWnd::Layout(bool reposition) {
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  const int dpi = static_cast<int>(plx::common_ui::WindowUtils::GetSystemDpi());

  bool low_resolution = false;
  int base_width = kNormalWidth;
  int base_height = kNormalHeight;
  auto width = ScaleChecked(dpi, base_width, kReferenceDpi);
  auto height = ScaleChecked(dpi, base_height, kReferenceDpi);
  if (width && height && (*width >= screen_width || *height >= screen_height)) {
    low_resolution = true;
    base_width = kSmallWidth;
    base_height = kSmallHeight;
    width = ScaleChecked(dpi, base_width, kReferenceDpi);
    height = ScaleChecked(dpi, base_height, kReferenceDpi);
    if (width && height && (*width >= screen_width || *height >= screen_height)) {
      width = (3 * screen_width) / 4;
      height = static_cast<int>(static_cast<float>(*width) / kSmallestAspect);
    }
  }
  const auto frame_width = ScaleChecked(dpi, base_width, kReferenceDpi);
  const auto frame_height = ScaleChecked(dpi, base_height, kReferenceDpi);
  if (!width || !height || *width < 0 || *height < 0 || !frame_width || !frame_height) {
    // A window procedure must not throw: the layout is skipped and the window keeps its size.
    plx::log::Error(kSite, "Layout: size out of range (screen {}x{}, dpi {}), the layout is skipped", screen_width,
                    screen_height, dpi);
    return;
  }
  low_resolution_ = low_resolution;

  HELEMENT body = GetElementById(L"body");
  SetMark(body, "low_resolution", low_resolution);
  const bool rounded = (m_StyleFlags & kRounded) != 0;
  m_CornerRadius = rounded ? kRoundedRadius : 0;
  SetMark(body, "rounded_corners", rounded);

  if (HELEMENT main_frame = GetElementById(L"main_frame")) {
    const bool larger = *width > *frame_width || *height > *frame_height;
    const int style_width = larger ? *width : *frame_width;
    const int style_height = larger ? *height : *frame_height;
    HTMLayoutSetStyleAttribute(main_frame, "width", (std::to_wstring(style_width) + L"px").c_str());
    HTMLayoutSetStyleAttribute(main_frame, "height", (std::to_wstring(style_height) + L"px").c_str());
  }

  if (!m_hWnd) return;
  const UINT show = IsWindowVisible() ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
  if (reposition) {
    SetWindowPos(&wndTop, 0, 0, *width, *height, show);
    CenterWindow();
    GetWindowRect(&window_rect_);
  } else {
    SetWindowPos(&wndTop, window_rect_.left, window_rect_.top, *width, *height, show);
  }
}

LRESULT SetupWnd::OnNcHitTest(int x, int y) {
  if (!(m_StyleFlags & kFrameless)) return PxHtm_Dialog::OnNcHitTest(CPoint(x, y));
  RECT window{};
  GetWindowRect(&window);
  const int window_x = x - window.left;
  const int window_y = y - window.top;
  if (!HitTestElement(GetElementById(L"caption"), window_x, window_y)) return CWnd::OnNcHitTest(CPoint(x, y));
  for (const wchar_t* id :
       {L"dlg_lang_hyper", L"dlg_lang_hyper_text", L"dlg_lang_hyper_img", L"minimize", L"help", L"close"})
    if (HitTestElement(GetElementById(id), window_x, window_y)) return HTCLIENT;
  return HTCAPTION;
}
