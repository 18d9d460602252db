// GDI objects: the handle table, device contexts, bitmaps, brushes, the stock objects and the screen's and
// windows' surfaces.
#include "platform/gui/detail/gdi_objects.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/gui/detail/window_surfaces.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/windows/window_geometry.h"
#include "platform/gui/windows/window_regions.h"
#include "platform/base/errors.h"
#include "platform/machine/detail/display_facts.h"
#include "platform/machine/machine.h"
#include "platform/machine/system_info/system_info.h"

using namespace plx::platform::detail;

namespace {

// Bitmaps beyond this many pixels fail as out of memory instead of exhausting the host.
constexpr std::int64_t k_max_pixels = std::int64_t{1} << 26;

// The state shared by the functions here, reached under gdi_lock(). Objects are held by
// shared_ptr, so one fetched from the table outlives its removal while a caller still holds it.
// Surfaces are kept apart from the handles: removing a context leaves the pixels for the next
// context on the same window.
struct gdi_table {
  std::map<std::uintptr_t, std::shared_ptr<gdi_object>> objects;
  // Handles go up by 4 and a removed one is not handed out again: the first is 0x00640010, the
  // second 0x00640014. A stale handle is therefore not found instead of naming a newer object.
  std::uintptr_t next = 0x00640010;
  std::shared_ptr<surface> screen;
  // Client-area surfaces. An entry outlives the contexts made on it, so what one GetDC() draws is
  // there for the next as long as the size stays the same.
  std::map<HWND, std::shared_ptr<surface>> windows;
  std::map<HWND, std::shared_ptr<surface>> frames;  // GetWindowDC's, of the window's size
  // Null until stock_bitmap() first runs; held apart from `stock` because make_stock() has no
  // index for a bitmap.
  HBITMAP stock_bitmap = nullptr;
  std::map<int, HGDIOBJ> stock;  // GetStockObject's, by index
};

// Allocated once and never freed, so code that still runs during static destruction finds a live
// table.
gdi_table& table() {
  static auto* t = new gdi_table;
  return *t;
}

// Initialised for its side effect, registering the hook. The hook drops the surfaces but leaves
// handles and stock objects; a context that holds a surface keeps it alive through its own
// pointer.
const bool k_registered = [] {
  plx::platform::register_detach_hook([] {
    std::lock_guard<std::mutex> g(gdi_lock());
    table().screen.reset();
    table().windows.clear();
    table().frames.clear();
  });
  return true;
}();

// Accepts 16 and 24 as configured and turns every other value, 1 and 8 included, into 32, so
// display surfaces have a depth that the pixel conversion handles.
int display_depth() {
  const int bits = plx::platform::detail::display_int("bits_per_pixel", 32);
  return bits == 16 || bits == 24 ? bits : 32;
}

// A picture in which neighbouring pixels differ in every channel, the fourth byte set at 32 bits.
COLORREF default_picture(int x, int y) {
  // The casts wrap each channel modulo 256: (1, 0) gives 7, 5, 13 and (0, 1) gives 3, 11, 1, while
  // at (40, 0) red is 280 - 256 = 24.
  return RGB(static_cast<BYTE>(x * 7 + y * 3), static_cast<BYTE>(x * 5 + y * 11), static_cast<BYTE>(x * 13 + y)) |
         0xFF000000u;
}

// The stock objects every context starts with; made on first need and never deleted.
HBITMAP stock_bitmap() {
  gdi_table& t = table();
  if (!t.stock_bitmap) {
    auto b = std::make_shared<bitmap_object>(std::make_shared<surface>(1, 1, 1));
    // The stock flag makes SelectObject() and DeleteDC() leave selected_in alone, so this one
    // bitmap can sit in many memory contexts at once, and DeleteObject() reports success without
    // removing it.
    b->stock = true;
    t.stock_bitmap = static_cast<HBITMAP>(add_gdi_object(b));
  }
  return t.stock_bitmap;
}

// Leaves the stock flag unset; stock_object() sets it for brushes, pens and fonts in one place,
// before the handle exists.
std::shared_ptr<brush_object> stock_brush(COLORREF color, bool hollow) {
  auto b = std::make_shared<brush_object>();
  b->color = color;
  b->hollow = hollow;
  return b;
}

std::shared_ptr<pen_object> stock_pen(COLORREF color, int style) {
  auto p = std::make_shared<pen_object>();
  p->color = color;
  p->style = style;
  return p;
}

// The sign of `height` follows LOGFONT: positive is the cell height, negative the character
// height, as in the -11 of DEFAULT_GUI_FONT.
std::shared_ptr<font_object> stock_font(LONG height, LONG weight, BYTE pitch_and_family, const wchar_t* face) {
  auto f = std::make_shared<font_object>();
  f->font.lfHeight = height;
  f->font.lfWeight = weight;
  f->font.lfCharSet = ANSI_CHARSET;
  f->font.lfPitchAndFamily = pitch_and_family;
  // Stops short of the array's last element, which has to stay zero to end the string; wcsncpy
  // pads a shorter name with zeros up to that point.
  std::wcsncpy(f->font.lfFaceName, face, LF_FACESIZE - 1);
  return f;
}

// Builds a fresh object that has no handle yet, or null for an index it does not know. Caching is
// left to stock_object(); a second call for the same index would build a second object.
std::shared_ptr<gdi_object> make_stock(int index) {
  switch (index) {
    case WHITE_BRUSH: return stock_brush(RGB(255, 255, 255), false);
    case LTGRAY_BRUSH: return stock_brush(RGB(192, 192, 192), false);
    case GRAY_BRUSH: return stock_brush(RGB(128, 128, 128), false);
    case DKGRAY_BRUSH: return stock_brush(RGB(64, 64, 64), false);
    case BLACK_BRUSH: return stock_brush(RGB(0, 0, 0), false);
    case NULL_BRUSH: return stock_brush(RGB(0, 0, 0), true);
    case WHITE_PEN: return stock_pen(RGB(255, 255, 255), PS_SOLID);
    case BLACK_PEN: return stock_pen(RGB(0, 0, 0), PS_SOLID);
    case NULL_PEN: return stock_pen(RGB(0, 0, 0), PS_NULL);
    case OEM_FIXED_FONT: return stock_font(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, L"Terminal");
    case ANSI_FIXED_FONT: return stock_font(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, L"Courier");
    case ANSI_VAR_FONT: return stock_font(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, L"MS Sans Serif");
    // Two indexes with equal font data, yet each gets its own object and handle, because the cache
    // is keyed by index.
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: return stock_font(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, L"System");
    case SYSTEM_FIXED_FONT: return stock_font(15, FW_NORMAL, FIXED_PITCH | FF_MODERN, L"Fixedsys");
    case DEFAULT_GUI_FONT: return stock_font(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, L"MS Shell Dlg");
    default: return nullptr;
  }
}

// Builds and registers a context of any kind; the caller holds gdi_lock(). `window` is what
// ReleaseDC() later compares, so screen and memory contexts pass null. `target` is ignored for a
// memory context.
HDC new_dc(dc_kind kind, std::shared_ptr<surface> target, HWND window) {
  auto dc = std::make_shared<dc_object>(kind);
  dc->window = window;
  dc->brush = static_cast<HBRUSH>(stock_object(WHITE_BRUSH));
  dc->pen = static_cast<HPEN>(stock_object(BLACK_PEN));
  dc->font = static_cast<HFONT>(stock_object(SYSTEM_FONT));
  // A memory context draws into its selected bitmap instead of a fixed surface.
  if (kind == dc_kind::memory) {
    // The shared 1 × 1 monochrome bitmap gives dc_surface() something to find before the first
    // SelectObject().
    dc->bitmap = stock_bitmap();
  } else {
    dc->target = std::move(target);
  }
  return static_cast<HDC>(add_gdi_object(dc));
}

// A window context's clip: the client area, less the visible children of a window that clips them.
dc_clip window_clip(HWND window, int width, int height) {
  dc_clip clip;
  clip.bounds = RECT{0, 0, width, height};
  const std::optional<created_window> w = find_created_window(window);
  // Without WS_CLIPCHILDREN the clip has no holes, and window_dc() then does not store it.
  if (!w || !(w->style & WS_CLIPCHILDREN)) return clip;
  for (HWND child : children_of(window)) {
    const std::optional<created_window> c = find_created_window(child);
    // A hidden child cuts no hole, so the parent can draw where it lies.
    if (!c || !(c->style & WS_VISIBLE)) continue;
    RECT hole = c->rect;
    // Moves the child's rectangle to coordinates relative to the client area's origin, which the
    // surface uses: a child at left 130 in a client area that begins at 100 gives a hole at 30.
    OffsetRect(&hole, -w->client.left, -w->client.top);
    clip.holes.push_back(hole);
  }
  return clip;
}

// Multiplies in 64 bits so that a huge size cannot wrap below the limit. 8192 × 8192 is exactly
// the limit and passes; one more row gives null, which the callers report as
// ERROR_NOT_ENOUGH_MEMORY.
std::shared_ptr<surface> new_surface(int width, int height, int bits) {
  if (static_cast<std::int64_t>(width) * height > k_max_pixels) return nullptr;
  return std::make_shared<surface>(width, height, bits);
}

// Bytes in a row of a device-dependent bitmap, rounded up to 16 bits: one 24-bit pixel takes (24 +
// 15) / 16 * 2 = 4 bytes, and so do 17 monochrome pixels. DIB rows are rounded to 32 bits instead,
// in dib_layout().
int row_bytes(int width, int bits) { return (width * bits + 15) / 16 * 2; }

// Sets one of a context's colours; answers the one before.
COLORREF replace_color(HDC dc, COLORREF dc_object::*which, COLORREF color) {
  std::lock_guard<std::mutex> g(gdi_lock());
  auto d = find_gdi<dc_object>(dc, gdi_kind::dc);
  if (!d) return CLR_INVALID;
  // `which` names the text or background field. The new value loses its top byte: convert_pixel()
  // compares the background with colours whose top byte is zero, and a colour stored here can
  // never be mistaken for CLR_INVALID.
  const COLORREF previous = (*d).*which;
  (*d).*which = color & 0x00FFFFFF;
  return previous;
}

}  // namespace

namespace plx::platform::detail {

// One lock for the table, the contexts and their pixels. It is not recursive: code that holds it
// must not call a function that takes it, such as GetDC() or limit_dc_clip(). Helpers such as
// add_gdi_object() and find_gdi_object() take no lock and rely on the caller's.
std::mutex& gdi_lock() {
  static auto* m = new std::mutex;
  return *m;
}

// The table becomes an owner of the object, and the handle stays valid until remove_gdi_object().
void* add_gdi_object(std::shared_ptr<gdi_object> object) {
  gdi_table& t = table();
  const std::uintptr_t handle = t.next;
  t.next += 4;
  t.objects.emplace(handle, std::move(object));
  return reinterpret_cast<void*>(handle);
}

// Looks a handle up without setting an error; null or a removed handle gives a null pointer. It
// serves callers that accept several kinds and choose their own error.
std::shared_ptr<gdi_object> gdi_object_at(const void* handle) {
  const auto it = table().objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == table().objects.end() ? nullptr : it->second;
}

// A live handle of the wrong kind fails just like an unknown one, with ERROR_INVALID_HANDLE, so
// callers can return at once without setting an error themselves.
std::shared_ptr<gdi_object> find_gdi_object(const void* handle, gdi_kind kind) {
  auto object = gdi_object_at(handle);
  if (!object || object->kind != kind) return fail(ERROR_INVALID_HANDLE, nullptr);
  return object;
}

// Makes an object on the first request for its index and answers the same handle from then on. An
// unknown index gives null and is not cached. The caller holds gdi_lock().
HGDIOBJ stock_object(int index) {
  gdi_table& t = table();
  if (auto it = t.stock.find(index); it != t.stock.end()) return it->second;
  std::shared_ptr<gdi_object> object = make_stock(index);
  if (!object) return nullptr;
  object->stock = true;
  return t.stock[index] = add_gdi_object(std::move(object));
}

// Drops the table's reference without looking at the stock flag or at selection; callers check
// those first. An unknown handle is ignored.
void remove_gdi_object(const void* handle) { table().objects.erase(reinterpret_cast<std::uintptr_t>(handle)); }

// A memory context's surface is found through its bitmap handle on each call, so a SelectObject()
// takes effect at once. The answer is null when that handle no longer names a bitmap.
std::shared_ptr<surface> dc_surface(dc_object& dc) {
  if (dc.type != dc_kind::memory) return dc.target;
  auto b = find_gdi<bitmap_object>(dc.bitmap, gdi_kind::bitmap);
  return b ? b->pixels : nullptr;
}

// Narrows the area a context draws in. The first limit is taken as it is and later ones are
// intersected: 0 to 100 limited by 50 to 150 leaves 50 to 100. Holes already in the clip stay, and
// bounds that do not meet become empty, so nothing is drawn.
void limit_dc_clip(HDC dc, const RECT& bounds) {
  std::lock_guard<std::mutex> g(gdi_lock());
  auto d = find_gdi<dc_object>(dc, gdi_kind::dc);
  if (!d) return;
  if (!d->clip) {
    d->clip = dc_clip{};
    d->clip->bounds = bounds;
  } else {
    IntersectRect(&d->clip->bounds, &d->clip->bounds, &bounds);
  }
}

// The common first step of the drawing functions, run under gdi_lock(). On success `out` shares
// ownership of both context and surface; on failure out.dc may be set while out.pixels is null.
bool resolve_dc(HDC handle, dc_target& out) {
  out.dc = find_gdi<dc_object>(handle, gdi_kind::dc);
  if (!out.dc) return false;
  out.pixels = dc_surface(*out.dc);
  return out.pixels != nullptr;
}

// Built on first need, with gdi_lock() held, and filled with default_picture(), so reading an
// unpainted screen gives predictable values. It keeps its size and depth until it is reset, even
// if the display's facts change.
std::shared_ptr<surface> screen_surface() {
  gdi_table& t = table();
  if (!t.screen) {
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    t.screen = std::make_shared<surface>(width, height, display_depth());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) t.screen->at(x, y) = device_from_color(default_picture(x, y), t.screen->bits);
    }
  }
  return t.screen;
}

// Makes the next screen_surface() build anew. Open screen contexts keep the old surface as their
// target. Unlike forget_window_surface(), this takes no lock itself.
void forget_screen_surface() { table().screen.reset(); }

void forget_window_surface(HWND window) {
  std::lock_guard<std::mutex> g(gdi_lock());
  table().windows.erase(window);
  table().frames.erase(window);
}

// Answers a copy made under the lock, so the caller can read it while others draw on the original;
// null when GetWindowDC() has made no surface for the window.
std::shared_ptr<surface> window_frame_surface(HWND window) {
  std::lock_guard<std::mutex> g(gdi_lock());
  const auto it = table().frames.find(window);
  return it == table().frames.end() ? nullptr : std::make_shared<surface>(*it->second);
}

bool window_frame_sized(HWND window, LONG width, LONG height) {
  std::lock_guard<std::mutex> g(gdi_lock());
  const auto it = table().frames.find(window);
  return it != table().frames.end() && it->second->width == width && it->second->height == height;
}

}  // namespace plx::platform::detail

namespace {

// A context on `window`'s surface of `kind` (client area or whole window), remade when the size changed.
HDC window_dc(HWND window, bool whole) {
  RECT area{};
  if (!IsWindow(window) || !(whole ? GetWindowRect(window, &area) : GetClientRect(window, &area))) {
    return fail<HDC>(ERROR_INVALID_WINDOW_HANDLE, nullptr);
  }
  // A described window's client rectangle may be inverted; it then has no area to draw in.
  const int width = std::max(0, static_cast<int>(area.right - area.left));
  const int height = std::max(0, static_cast<int>(area.bottom - area.top));
  // Worked out before gdi_lock() is taken, so these window lookups run without it. A whole-window
  // context gets no holes for children.
  dc_clip clip = whole ? dc_clip{} : window_clip(window, width, height);
  std::lock_guard<std::mutex> g(gdi_lock());
  // A reference into the map: a new window gets an empty slot, and the assignment below fills it.
  // After a size change the old picture is dropped from the table, though contexts still open keep
  // it. A failed allocation leaves the slot null, so the next call tries again.
  std::shared_ptr<surface>& pixels = whole ? table().frames[window] : table().windows[window];
  if (!pixels || pixels->width != width || pixels->height != height) {
    pixels = new_surface(width, height, display_depth());  // the screen's depth, without building the screen
    if (!pixels) return fail<HDC>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  }
  const HDC dc = new_dc(dc_kind::window, pixels, window);
  // Without holes the clip would only repeat the surface's own bounds, so it is left unset.
  if (!clip.holes.empty()) find_gdi<dc_object>(dc, gdi_kind::dc)->clip = std::move(clip);
  return dc;
}

HDC screen_dc() {
  std::lock_guard<std::mutex> g(gdi_lock());
  return new_dc(dc_kind::screen, screen_surface(), nullptr);
}

}  // namespace

HDC WINAPI GetDC(HWND window) {
  return window && window != GetDesktopWindow() ? window_dc(window, false) : screen_dc();
}

// The whole window has a surface of its own; what is drawn through it does not show up in the
// client surface of GetDC().
HDC WINAPI GetWindowDC(HWND window) {
  return window && window != GetDesktopWindow() ? window_dc(window, true) : screen_dc();
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
  std::lock_guard<std::mutex> g(gdi_lock());
  auto d = find_gdi<dc_object>(dc, gdi_kind::dc);
  if (!d || d->type == dc_kind::memory) return 0;
  // Screen contexts store a null window, so the desktop's handle is turned into null before
  // comparing. A context of another window stays open, and the answer is 0.
  if (d->window != (window == GetDesktopWindow() ? nullptr : window)) return 0;
  remove_gdi_object(dc);
  return 1;
}

// `dc` is checked but not read, and null is accepted. The new context is monochrome until a colour
// bitmap is selected into it.
HDC WINAPI CreateCompatibleDC(HDC dc) {
  std::lock_guard<std::mutex> g(gdi_lock());
  if (dc && !find_gdi_object(dc, gdi_kind::dc)) return nullptr;
  return new_dc(dc_kind::memory, nullptr, nullptr);
}

BOOL WINAPI DeleteDC(HDC dc) {
  std::lock_guard<std::mutex> g(gdi_lock());
  auto d = find_gdi<dc_object>(dc, gdi_kind::dc);
  if (!d) return FALSE;
  if (d->type != dc_kind::memory) return fail(ERROR_INVALID_HANDLE, FALSE);
  // Releases the bitmap. Otherwise selected_in would name a context that is gone, and
  // DeleteObject() would go on refusing the bitmap.
  if (auto b = find_gdi<bitmap_object>(d->bitmap, gdi_kind::bitmap); b && !b->stock) b->selected_in = nullptr;
  remove_gdi_object(dc);
  return TRUE;
}

// The depth is that of the context's surface, not the display's: a memory context that still holds
// the stock bitmap gives a monochrome one.
HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (width < 0 || height < 0) return fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
  std::lock_guard<std::mutex> g(gdi_lock());
  auto d = find_gdi<dc_object>(dc, gdi_kind::dc);
  if (!d) return nullptr;
  // As on Windows, an empty size gives a 1 × 1 monochrome bitmap.
  auto pixels = width == 0 || height == 0 ? new_surface(1, 1, 1) : new_surface(width, height, dc_surface(*d)->bits);
  if (!pixels) return fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  return static_cast<HBITMAP>(add_gdi_object(std::make_shared<bitmap_object>(pixels)));
}

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  const int depth = static_cast<int>(bits_per_pixel);
  if (width <= 0 || height <= 0 || planes != 1 || (depth != 1 && depth != 16 && depth != 24 && depth != 32)) {
    return fail<HBITMAP>(ERROR_INVALID_PARAMETER, nullptr);
  }
  auto pixels = new_surface(width, height, depth);
  if (!pixels) return fail<HBITMAP>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  if (bits) {
    const auto* in = static_cast<const BYTE*>(bits);
    // Input rows are aligned to 16 bits, so the stride can exceed the bytes the pixels fill.
    const int stride = row_bytes(width, depth);
    for (int y = 0; y < height; ++y) {
      const BYTE* row = in + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        std::uint32_t v = 0;
        if (depth == 1) {
          // The leftmost pixel is a byte's highest bit: x = 10 reads bit 5 of row[1].
          v = (row[x / 8] >> (7 - x % 8)) & 1;
        } else {
          const int n = depth / 8;
          // Bytes are read lowest first, so 0x34, 0x12 become 0x1234. The value is stored
          // unconverted, as the surface has the same depth.
          for (int i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(row[x * n + i]) << (8 * i);
        }
        pixels->at(x, y) = v;
      }
    }
  }
  std::lock_guard<std::mutex> g(gdi_lock());
  return static_cast<HBITMAP>(add_gdi_object(std::make_shared<bitmap_object>(pixels)));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<brush_object>();
  // A top byte left in place would reach the fourth byte of 32-bit surfaces through
  // device_from_color().
  b->color = color & 0x00FFFFFF;
  std::lock_guard<std::mutex> g(gdi_lock());
  return static_cast<HBRUSH>(add_gdi_object(b));
}

HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap) {
  std::lock_guard<std::mutex> g(gdi_lock());
  auto source = find_gdi<bitmap_object>(bitmap, gdi_kind::bitmap);
  if (!source) return nullptr;
  auto b = std::make_shared<brush_object>();
  // The brush owns a copy, so redrawing or deleting the bitmap later does not change the pattern.
  // It keeps the bitmap's depth; pattern_at() converts while painting.
  b->pattern = std::make_shared<surface>(*source->pixels);
  return static_cast<HBRUSH>(add_gdi_object(b));
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard<std::mutex> g(gdi_lock());
  auto d = find_gdi<dc_object>(dc, gdi_kind::dc);
  if (!d) return nullptr;
  // The object's kind decides which of the context's handles is swapped. Brushes, pens and fonts
  // may be selected into several contexts at once; only bitmaps are tracked.
  const std::shared_ptr<gdi_object> any = gdi_object_at(object);
  if (any && any->kind == gdi_kind::brush) return std::exchange(d->brush, static_cast<HBRUSH>(object));
  if (any && any->kind == gdi_kind::pen) return std::exchange(d->pen, static_cast<HPEN>(object));
  if (any && any->kind == gdi_kind::font) return std::exchange(d->font, static_cast<HFONT>(object));
  if (!any || any->kind != gdi_kind::bitmap || d->type != dc_kind::memory) {
    return fail<HGDIOBJ>(ERROR_INVALID_PARAMETER, nullptr);
  }
  auto& bitmap = static_cast<bitmap_object&>(*any);
  // A bitmap other than the stock one belongs to at most one memory context at a time; selecting
  // it again into the same context is allowed.
  if (!bitmap.stock && bitmap.selected_in && bitmap.selected_in != dc) {
    return fail<HGDIOBJ>(ERROR_INVALID_PARAMETER, nullptr);
  }
  HBITMAP previous = d->bitmap;
  // The old bitmap is released before the new one is claimed. Reselecting the current bitmap
  // changes nothing and answers its own handle.
  if (previous != object) {
    if (auto old = find_gdi<bitmap_object>(previous, gdi_kind::bitmap); old && !old->stock) old->selected_in = nullptr;
    if (!bitmap.stock) bitmap.selected_in = dc;
    d->bitmap = static_cast<HBITMAP>(object);
  }
  return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> g(gdi_lock());
  const std::shared_ptr<gdi_object> any = gdi_object_at(object);
  if (!any || any->kind == gdi_kind::dc) return fail(ERROR_INVALID_HANDLE, FALSE);
  if (any->stock) return TRUE;
  // A selected bitmap is refused until another replaces it or its context is deleted. Brushes have
  // no such check: a context whose brush was deleted makes PatBlt() answer FALSE.
  if (any->kind == gdi_kind::bitmap && static_cast<bitmap_object&>(*any).selected_in) return FALSE;
  remove_gdi_object(object);
  return TRUE;
}

// A null buffer asks for the size needed. Fonts and bitmaps are described; other kinds fail as
// invalid handles.
int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  std::lock_guard<std::mutex> g(gdi_lock());
  if (const std::shared_ptr<gdi_object> any = gdi_object_at(object); any && any->kind == gdi_kind::font) {
    if (!buffer) return sizeof(LOGFONTW);
    if (size < static_cast<int>(sizeof(LOGFONTW))) return fail(ERROR_INSUFFICIENT_BUFFER, 0);
    std::memcpy(buffer, &static_cast<font_object&>(*any).font, sizeof(LOGFONTW));
    return sizeof(LOGFONTW);
  }
  auto bitmap = find_gdi<bitmap_object>(object, gdi_kind::bitmap);
  if (!bitmap) return 0;
  if (!buffer) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) return fail(ERROR_INSUFFICIENT_BUFFER, 0);
  const surface& s = *bitmap->pixels;
  // The row size is the 16-bit aligned one that CreateBitmap() reads: 3 pixels at 24 bits give 10
  // bytes.
  const BITMAP info{0, s.width, s.height, row_bytes(s.width, s.bits), 1, static_cast<WORD>(s.bits), bitmap->bits};
  std::memcpy(buffer, &info, sizeof(info));
  return sizeof(BITMAP);
}

DWORD WINAPI GetObjectType(HGDIOBJ object) {
  std::lock_guard<std::mutex> g(gdi_lock());
  const std::shared_ptr<gdi_object> any = gdi_object_at(object);
  if (!any) return fail<DWORD>(ERROR_INVALID_HANDLE, 0);
  switch (any->kind) {
    case gdi_kind::bitmap: return OBJ_BITMAP;
    case gdi_kind::brush: return OBJ_BRUSH;
    case gdi_kind::dc: return static_cast<dc_object&>(*any).type == dc_kind::memory ? OBJ_MEMDC : OBJ_DC;
    case gdi_kind::region: return OBJ_REGION;
    case gdi_kind::pen: return OBJ_PEN;
    case gdi_kind::font: return OBJ_FONT;
  }
  return 0;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
  std::lock_guard<std::mutex> g(gdi_lock());
  if (!find_gdi_object(dc, gdi_kind::dc)) return 0;
  // Memory contexts answer for the device they are compatible with, as on Windows: the display.
  const std::shared_ptr<surface> screen = screen_surface();
  // Size and depth come from the surface itself, so they match the pixels a new screen context
  // draws on.
  switch (index) {
    case HORZRES: return screen->width;
    case VERTRES: return screen->height;
    case BITSPIXEL: return screen->bits;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return plx::platform::detail::display_int("dpi", 96);
    default: return 0;
  }
}

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) { return replace_color(dc, &dc_object::text, color); }

COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) { return replace_color(dc, &dc_object::background, color); }

namespace plx::platform {

// Overwrites the screen's picture in place, so contexts already open on this surface see it too.
// The count is checked before anything is written: a 1920 × 1080 screen needs exactly 2,073,600
// colours, and any other count throws with the picture unchanged.
void set_screen_pixels(const std::vector<COLORREF>& pixels) {
  std::lock_guard<std::mutex> g(detail::gdi_lock());
  std::shared_ptr<detail::surface> screen = detail::screen_surface();
  if (pixels.size() != screen->pixels.size()) throw std::invalid_argument("set_screen_pixels: not the display's size");
  for (std::size_t i = 0; i < pixels.size(); ++i) screen->pixels[i] = detail::device_from_color(pixels[i], screen->bits);
}

}  // namespace plx::platform
