// The plain frame of WM_NCPAINT: border, frame face and caption bar with the window text.
#include <optional>
#include <string>

#include "platform/gui/detail/window_surfaces.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/gdi/gdi.h"
#include "platform/gui/gdi/gdi_shapes.h"
#include "platform/gui/gdi/text/gdi_text.h"
#include "platform/gui/window_objects.h"

namespace {

constexpr COLORREF k_border = RGB(96, 96, 96);
constexpr COLORREF k_face = RGB(240, 240, 240);
constexpr COLORREF k_caption = RGB(0, 84, 166);
constexpr COLORREF k_caption_text = RGB(255, 255, 255);
constexpr int k_caption_padding = 5;

void fill(HDC dc, const RECT& r, COLORREF color) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  const HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

// Works in window coordinates: the client rectangle is moved so that the window's corner is (0,
// 0). A window at (100, 100) with its client area at (104, 127) gets a client corner of (4, 27). A
// window whose client area fills it has no frame and is left alone.
void plx::platform::detail::paint_plain_frame(HWND window) {
  const std::optional<created_window> w = find_created_window(window);
  if (!w || EqualRect(&w->rect, &w->client)) return;
  const HDC dc = GetWindowDC(window);
  if (!dc) return;
  const LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  RECT client = w->client;
  OffsetRect(&client, -w->rect.left, -w->rect.top);
  // The face around the client area, then the border and the caption over it.
  fill(dc, RECT{0, 0, width, client.top}, k_face);
  fill(dc, RECT{0, client.bottom, width, height}, k_face);
  fill(dc, RECT{0, client.top, client.left, client.bottom}, k_face);
  fill(dc, RECT{client.right, client.top, width, client.bottom}, k_face);
  const HBRUSH border = CreateSolidBrush(k_border);
  const RECT all{0, 0, width, height};
  FrameRect(dc, &all, border);
  DeleteObject(border);
  // WS_CAPTION is two bits, so both must be set; a window with WS_BORDER alone gets no caption.
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    RECT caption{client.left, client.top - k_caption_height, client.right, client.top};
    fill(dc, caption, k_caption);
    const HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0,
                                   DEFAULT_PITCH, L"Segoe UI");
    const HGDIOBJ before = SelectObject(dc, font);
    // Otherwise DrawTextW would fill the text's box with the background colour over the bar.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, k_caption_text);
    caption.left += k_caption_padding;
    // Without DT_NOCLIP a long title is cut at the caption's edges, and DT_NOPREFIX keeps its
    // ampersands.
    DrawTextW(dc, w->title.c_str(), static_cast<int>(w->title.size()), &caption,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // A font must not be deleted while it is selected, so the earlier one goes back first.
    SelectObject(dc, before);
    DeleteObject(font);
  }
  ReleaseDC(window, dc);
}
