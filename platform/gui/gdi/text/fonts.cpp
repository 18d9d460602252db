// Font objects, a context's text settings and the metrics of its selected font.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>

#include "platform/base/errors.h"
#include "platform/gui/detail/gdi_objects.h"
#include "platform/gui/detail/text_engine.h"
#include "platform/machine/detail/display_facts.h"

using namespace plx::platform::detail;

// Turns font descriptions into GDI objects and reports on, or changes, the text state of a device
// context. A font object is just a stored LOGFONTW: CreateFontW packs its arguments into one and
// goes through CreateFontIndirectW, and measuring happens when metrics are asked for. Objects and
// contexts are looked up and changed under the GDI lock, which selected_font expects its caller to
// hold.
HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) return fail<HFONT>(ERROR_INVALID_PARAMETER, nullptr);
  auto f = std::make_shared<font_object>();
  f->font = *font;
  // The caller's array may be full without a terminator; ending it here lets later readers treat
  // it as a string.
  f->font.lfFaceName[LF_FACESIZE - 1] = L'\0';
  std::lock_guard<std::mutex> g(gdi_lock());
  return static_cast<HFONT>(add_gdi_object(f));
}

HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                         DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCWSTR face) {
  // Zeroed first, so a NULL face leaves an empty name and a copied one is always terminated.
  LOGFONTW f{};
  f.lfHeight = height;
  f.lfWidth = width;
  f.lfEscapement = escapement;
  f.lfOrientation = orientation;
  f.lfWeight = weight;
  // Compared with 0, not cast: a flag of 0x100 would become 0 as a BYTE.
  f.lfItalic = static_cast<BYTE>(italic != 0);
  f.lfUnderline = static_cast<BYTE>(underline != 0);
  f.lfStrikeOut = static_cast<BYTE>(strike_out != 0);
  f.lfCharSet = static_cast<BYTE>(char_set);
  f.lfOutPrecision = static_cast<BYTE>(out_precision);
  f.lfClipPrecision = static_cast<BYTE>(clip_precision);
  f.lfQuality = static_cast<BYTE>(quality);
  f.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
  if (face) std::wcsncpy(f.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&f);
}

namespace plx::platform::detail {

// Returns a copy, so the description stays valid after the lock is released.
LOGFONTW selected_font(const dc_object& dc) {
  auto f = std::static_pointer_cast<font_object>(gdi_object_at(dc.font));
  // The context holds a handle, not the object, so its font may have been deleted or the handle
  // may name another kind; the stock system font then stands in.
  if (!f || f->kind != gdi_kind::font) f = std::static_pointer_cast<font_object>(gdi_object_at(stock_object(SYSTEM_FONT)));
  return f->font;
}

}  // namespace plx::platform::detail

BOOL WINAPI GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics) {
  if (!metrics) return fail(ERROR_INVALID_PARAMETER, FALSE);
  LOGFONTW font{};
  {
    // The lock covers just copying the description; measuring works on the copy and does not hold
    // up other GDI calls.
    std::lock_guard<std::mutex> g(gdi_lock());
    auto d = find_gdi<dc_object>(dc, gdi_kind::dc);
    if (!d) return FALSE;
    font = selected_font(*d);
  }
  const font_metrics m = measure_font(font);
  const LONG dpi = plx::platform::detail::display_int("dpi", 96);
  *metrics = TEXTMETRICW{};
  metrics->tmHeight = m.height;
  metrics->tmAscent = m.ascent;
  metrics->tmDescent = m.descent;
  // The part of the cell height beyond the em size: a height of 19 with an em of 16 gives 3. It
  // never goes below 0.
  metrics->tmInternalLeading = std::max(0, m.height - m.em);
  metrics->tmAveCharWidth = m.average_width;
  metrics->tmMaxCharWidth = m.max_width;
  // A weight of 0 means no preference and is reported as 400.
  metrics->tmWeight = font.lfWeight == FW_DONTCARE ? FW_NORMAL : font.lfWeight;
  metrics->tmDigitizedAspectX = dpi;
  metrics->tmDigitizedAspectY = dpi;
  metrics->tmFirstChar = L' ';
  metrics->tmLastChar = 0xFFFC;
  metrics->tmDefaultChar = L'?';
  metrics->tmBreakChar = L' ';
  metrics->tmItalic = font.lfItalic;
  metrics->tmUnderlined = font.lfUnderline;
  metrics->tmStruckOut = font.lfStrikeOut;
  // Windows' bit is set for a variable pitch.
  metrics->tmPitchAndFamily = static_cast<BYTE>((m.monospace ? FF_MODERN : FF_SWISS | TMPF_FIXED_PITCH) |
                                                TMPF_VECTOR | TMPF_TRUETYPE);
  metrics->tmCharSet = font.lfCharSet;
  return TRUE;
}

// The flags are stored unchecked. GDI_ERROR marks failure because 0 is a valid previous alignment.
UINT WINAPI SetTextAlign(HDC dc, UINT align) {
  std::lock_guard<std::mutex> g(gdi_lock());
  auto d = find_gdi<dc_object>(dc, gdi_kind::dc);
  if (!d) return GDI_ERROR;
  return std::exchange(d->text_align, align);
}

int WINAPI SetBkMode(HDC dc, int mode) {
  std::lock_guard<std::mutex> g(gdi_lock());
  auto d = find_gdi<dc_object>(dc, gdi_kind::dc);
  if (!d) return 0;
  // A refused mode leaves the old one in place. 0 can signal failure since the valid modes are 1
  // and 2.
  if (mode != TRANSPARENT && mode != OPAQUE) return fail(ERROR_INVALID_PARAMETER, 0);
  return std::exchange(d->background_mode, mode);
}
