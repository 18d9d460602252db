// The access-key hints' caps: one per control with a key, under its label, over the page's picture.
#include <vector>

#include "platform/windows.h"
#include "ui/behaviors/access_keys.h"
#include "ui/behaviors/access_keys_labels.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/window/element_lookup.h"

namespace {

namespace keys = plx::ui::access_keys;

constexpr COLORREF kEdgeColour = 0x767676;
constexpr COLORREF kInnerCornerColour = 0xBABABA;
constexpr int kCapLeft = 5;
constexpr int kCapTop = 16;
constexpr UINT kExpandableDepth = 6;  // the parent and the five elements above it

bool InsideCollapsed(HELEMENT element) {
  HELEMENT at = nullptr;
  for (HTMLayoutGetParentElement(element, &at); at;) {
    UINT state = 0;
    if (HTMLayoutGetElementState(at, &state) == HL_OK && (state & STATE_COLLAPSED)) return true;
    HELEMENT parent = nullptr;
    HTMLayoutGetParentElement(at, &parent);
    at = parent;
  }
  return false;
}

bool InsideClosedExpandable(HELEMENT element) {
  HELEMENT parent = nullptr, expandable = nullptr;
  HTMLayoutGetParentElement(element, &parent);
  if (!parent || HTMLayoutSelectParentW(parent, L".expandable", kExpandableDepth, &expandable) != HL_OK || !expandable)
    return false;
  UINT state = 0;
  HTMLayoutGetElementState(expandable, &state);
  return (state & STATE_EXPANDED) == 0;
}

bool Shows(HELEMENT element) {
  BOOL shown = FALSE, enabled = FALSE;
  HTMLayoutIsElementVisible(element, &shown);
  HTMLayoutIsElementEnabled(element, &enabled);
  return shown && enabled;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

struct CapPainter {
  HDC dc;
  HDC picture;
  int picture_height;

  void Draw(const RECT& cap, wchar_t key) const {
    const int width = cap.right - cap.left, height = cap.bottom - cap.top;
    StretchBlt(dc, cap.left, cap.top, width, height, picture, 0, 0, 1, picture_height, SRCCOPY);
    MoveToEx(dc, cap.left - 1, cap.top - 1, nullptr);
    LineTo(dc, cap.right, cap.top - 1);
    LineTo(dc, cap.right, cap.bottom);
    LineTo(dc, cap.left - 1, cap.bottom);
    LineTo(dc, cap.left - 1, cap.top - 1);
    SetPixel(dc, cap.left, cap.top, kInnerCornerColour);
    SetPixel(dc, cap.right - 1, cap.top, kInnerCornerColour);
    SetPixel(dc, cap.left, cap.bottom - 1, kInnerCornerColour);
    SetPixel(dc, cap.right - 1, cap.bottom - 1, kInnerCornerColour);
    const COLORREF colour = SetTextColor(dc, RGB(0, 0, 0));
    const UINT align = SetTextAlign(dc, TA_LEFT);
    RECT text{cap.left + 1, cap.top - 1, cap.right, cap.bottom - 1};
    DrawTextW(dc, &key, 1, &text, DT_CENTER | DT_VCENTER);
    SetTextAlign(dc, align);
    SetTextColor(dc, colour);
  }
};

}  // namespace

BOOL accesskeys::handle_draw(HELEMENT element, HL_DRAW_PARAMS& params) {
  if (!visible) return FALSE;
  const HDC dc = static_cast<HDC>(params.dc);
  RECT area{};
  if (HTMLayoutGetElementLocation(element, &area, HL_VIEW_RELATIVE | HL_CONTENT_BOX) != HL_OK) return FALSE;
  SIZE m{};
  if (!GetTextExtentPoint32W(dc, L"M", 1, &m)) return FALSE;
  const int width = m.cx + 2, height = m.cy - 1;

  const HBITMAP bitmap = LoadBitmapW(DollarResourceModule().Get(), MAKEINTRESOURCEW(kCapBitmap));
  BITMAP shape{};
  if (!bitmap || !GetObjectW(bitmap, sizeof(shape), &shape)) {
    if (bitmap) DeleteObject(bitmap);
    return FALSE;
  }
  const HDC picture = CreateCompatibleDC(dc);
  const HGDIOBJ old_bitmap = SelectObject(picture, bitmap);
  const HPEN pen = CreatePen(PS_SOLID, 1, kEdgeColour);
  const HGDIOBJ old_pen = SelectObject(dc, pen);
  const CapPainter painter{dc, picture, shape.bmHeight};

  for (HELEMENT control : plx::ui::window::AllSelected(element, L"[accesskey]")) {
    const std::wstring key = plx::ui::window::AttributeText(control, "accesskey");
    if (key.empty() || InsideCollapsed(control) || !Shows(control)) continue;
    const std::optional<keys::Label> label = keys::FindLabel(control);
    RECT box{};
    if (!label || HTMLayoutGetElementLocation(label->element, &box, HL_VIEW_RELATIVE | HL_PADDING_BOX) != HL_OK)
      continue;
    const POINT move = keys::CapMove(control);
    RECT cap{box.left + kCapLeft + move.x, box.top + kCapTop + move.y, 0, 0};
    cap.right = cap.left + width;
    cap.bottom = cap.top + height;
    if (!Inside(cap, area) || InsideClosedExpandable(control)) continue;
    painter.Draw(cap, key[0]);
  }

  SelectObject(dc, old_pen);
  DeleteObject(pen);
  SelectObject(picture, old_bitmap);
  DeleteDC(picture);
  DeleteObject(bitmap);
  return FALSE;
}
