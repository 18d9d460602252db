// Text measured and drawn into contexts: GetTextExtentPoint32W, TextOutW and DrawTextW.
#include <algorithm>
#include <cwchar>

#include "platform/base/errors.h"
#include "platform/gui/detail/gdi_objects.h"
#include "platform/gui/detail/text_engine.h"

using namespace plx::platform::detail;

namespace {

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return RECT{};
  return r;
}

RECT surface_rect(const surface& s) { return RECT{0, 0, s.width, s.height}; }

// Coordinates within GDI's range of 2^27, so that sums of them and of text sizes stay in an int.
int bounded(LONG v) { return static_cast<int>(std::clamp<LONG>(v, -(1 << 27), 1 << 27)); }
RECT bounded(const RECT& r) { return RECT{bounded(r.left), bounded(r.top), bounded(r.right), bounded(r.bottom)}; }

// Draws a laid-out request with its origin at (x, y), within `limit`: first, with OPAQUE, its box in the
// background colour, then the glyphs in the text colour.
void draw_layout(dc_object& dc, surface& to, const text_request& request, const text_box& box, int x, int y,
                 RECT limit) {
  limit = intersect(limit, surface_rect(to));
  const RECT logical{x + box.left, y, x + box.left + box.width, y + box.height};
  if (dc.background_mode == OPAQUE) {
    brush_object background;
    background.color = dc.background;
    paint_brush(dc, to, intersect(logical, limit), background);
  }
  // Glyphs may reach past the logical box (italics, accents): render a margin of one line around it.
  const RECT ink{logical.left - box.height, logical.top - box.height, logical.right + box.height,
                 logical.bottom + box.height};
  const RECT area = intersect(ink, limit);
  if (area.right <= area.left) return;
  const text_mask mask = render_text(request, RECT{area.left - x, area.top - y, area.right - x, area.bottom - y});
  paint_mask(dc, to, area.left, area.top, mask.width, mask.height, mask.coverage.data(), mask.stride, dc.text);
}

// DrawTextW's text as laid out: prefixes taken out (their characters underlined) and line ends made line
// feeds, or spaces for a single line.
text_request draw_text_request(const LOGFONTW& font, std::wstring_view text, UINT format) {
  text_request r;
  r.font = font;
  const bool single = (format & DT_SINGLELINE) != 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'&' && !(format & DT_NOPREFIX)) {
      if (++i == text.size()) break;
      c = text[i];
      if (c != L'&') r.underlined.push_back(r.text.size());
    }
    if (c == L'\r' || c == L'\n') {
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      c = single ? L' ' : L'\n';
    }
    r.text.push_back(c);
  }
  if (format & DT_CENTER) {
    r.alignment = text_alignment::center;
  } else if (format & DT_RIGHT) {
    r.alignment = text_alignment::right;
  }
  return r;
}

}  // namespace

BOOL WINAPI GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  if (!size || count < 0 || (!text && count > 0)) return fail(ERROR_INVALID_PARAMETER, FALSE);
  text_request request;
  {
    std::lock_guard<std::mutex> g(gdi_lock());
    auto d = find_gdi<dc_object>(dc, gdi_kind::dc);
    if (!d) return FALSE;
    request.font = selected_font(*d);
  }
  request.text.assign(text ? text : L"", static_cast<std::size_t>(count));
  const text_box box = measure_text(request);
  size->cx = box.width;
  size->cy = measure_font(request.font).height;
  return TRUE;
}

BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  if (count < 0 || (!text && count > 0)) return fail(ERROR_INVALID_PARAMETER, FALSE);
  std::lock_guard<std::mutex> g(gdi_lock());
  dc_target at;
  if (!resolve_dc(dc, at)) return FALSE;
  text_request request;
  request.font = selected_font(*at.dc);
  request.text.assign(text ? text : L"", static_cast<std::size_t>(count));
  const text_box box = measure_text(request);
  const UINT align = at.dc->text_align;
  if (align & TA_UPDATECP) {
    x = at.dc->position.x;
    y = at.dc->position.y;
  }
  x = bounded(x);
  y = bounded(y);
  int left = x;
  if ((align & TA_CENTER) == TA_CENTER) {
    left = x - box.width / 2;
  } else if (align & TA_RIGHT) {
    left = x - box.width;
  }
  int top = y;
  if ((align & TA_BASELINE) == TA_BASELINE) {
    top = y - box.baseline;
  } else if (align & TA_BOTTOM) {
    top = y - box.height;
  }
  draw_layout(*at.dc, *at.pixels, request, box, left, top, surface_rect(*at.pixels));
  if (align & TA_UPDATECP) {
    if ((align & TA_CENTER) != TA_CENTER) at.dc->position.x = (align & TA_RIGHT) ? left : left + box.width;
  }
  return TRUE;
}

int WINAPI DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  if (!rect || (!text && count != 0)) return fail(ERROR_INVALID_PARAMETER, 0);
  const std::size_t length = count < 0 ? std::wcslen(text) : static_cast<std::size_t>(count);
  std::lock_guard<std::mutex> g(gdi_lock());
  dc_target at;
  if (!resolve_dc(dc, at)) return 0;
  text_request request = draw_text_request(selected_font(*at.dc), std::wstring_view(text ? text : L"", length), format);
  const RECT r = bounded(*rect);
  const bool single = (format & DT_SINGLELINE) != 0;
  const int rect_width = std::max<LONG>(0, r.right - r.left);
  const bool wrapped = (format & DT_WORDBREAK) && !single;
  if (wrapped) request.wrap_width = rect_width;
  if (format & DT_CALCRECT) {
    // The widest line, measured as it would be drawn flush left.
    request.alignment = text_alignment::left;
    const text_box calc = measure_text(request);
    *rect = r;
    rect->right = r.left + calc.left + calc.width;
    rect->bottom = r.top + calc.height;
    return calc.height;
  }
  const text_box box = measure_text(request);
  // Unwrapped lines align within the widest line; the block then aligns in the rectangle.
  int x = r.left;
  if (!wrapped && request.alignment == text_alignment::center) x += (rect_width - box.width) / 2;
  if (!wrapped && request.alignment == text_alignment::right) x = r.right - box.width;
  int y = r.top;
  if (single && (format & DT_VCENTER)) {
    y += (r.bottom - r.top - box.height) / 2;
  } else if (single && (format & DT_BOTTOM)) {
    y = r.bottom - box.height;
  }
  draw_layout(*at.dc, *at.pixels, request, box, x, y, (format & DT_NOCLIP) ? surface_rect(*at.pixels) : r);
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return y + box.height - r.top;
  return box.height;
}
