// Pictures of windows of this process and of others, and of the screen.
#include "platform/gui/inspection/window_pictures.h"

#include <algorithm>
#include <mutex>
#include <tuple>

#include "platform/gui/detail/gdi_objects.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/inspection/picture_composition.h"
#include "platform/gui/inspection/windows_socket.h"
#include "platform/gui/window_objects.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/processes/processes.h"

namespace plx::platform {

namespace {

using namespace detail;

// The other process answers within its 5 seconds; this leaves it room to send the pixels.
constexpr DWORD k_remote_wait_ms = 10000;

// The origin is negative where a monitor lies left of or above the primary one, so callers
// subtract left and top to get offsets into a picture: an origin of -1920 and a width of 3840 give
// left -1920 and right 1920.
RECT virtual_screen() {
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// Bounds the picture accepted from another process. A side counts as at least 1, so the bound is
// never zero; 1920 by 1080 gives 2,073,600.
std::uint64_t screen_pixels() {
  const RECT s = virtual_screen();
  return static_cast<std::uint64_t>(std::max(1L, static_cast<long>(s.right - s.left))) *
         static_cast<std::uint64_t>(std::max(1L, static_cast<long>(s.bottom - s.top)));
}

// Asks the owning process first and falls back to the picture it last left. The start time goes
// with the pid throughout, so a new process that got the same pid is not taken for the window's
// owner.
picture_status remote_picture(const session_window& w, picture& out) {
  const auto alive = [&] { return process_alive(static_cast<std::int32_t>(w.pid), w.start); };
  if (!alive()) return picture_status::process_gone;
  window_request request;
  request.kind = frame_kind::picture;
  request.handle = reinterpret_cast<std::uintptr_t>(w.owner_handle);
  const std::optional<window_answer> answer = ask_process(w.pid, w.start, request, k_remote_wait_ms, screen_pixels());
  if (answer) {
    // These two statuses are final. Another status, or no answer, goes on to the fallback below.
    if (answer->status == frame_status::no_window) return picture_status::no_window;
    if (answer->status == frame_status::not_visible) return picture_status::not_visible;
    if (answer->status == frame_status::ok) {
      out.width = static_cast<int>(answer->width);
      out.height = static_cast<int>(answer->height);
      out.pixels = answer->pixels;
      return picture_status::ok;
    }
  }
  // The process may have ended while it was being asked; it is then reported as gone and its old
  // picture is not used.
  if (!alive()) return picture_status::process_gone;
  // A process that cannot answer (stopped, or its thread stuck) still left its last picture.
  if (!w.visible) return picture_status::not_visible;
  if (std::optional<picture> last = read_last_picture(w)) {
    out = std::move(*last);
    return picture_status::ok;
  }
  return picture_status::no_answer;
}

}  // namespace

// A handle that belongs to another process is settled there; only the rest are looked up in this
// process's own table.
picture_status window_picture(HWND window, picture& out) {
  if (const std::optional<session_window> remote = remote_window(window)) return remote_picture(*remote, out);
  if (!find_created_window(window)) return picture_status::no_window;
  if (!IsWindowVisible(window)) return picture_status::not_visible;
  return paint_and_compose(window, out) ? picture_status::ok : picture_status::no_window;
}

picture desktop_picture(const RECT& area) {
  picture out;
  out.width = std::max(0, static_cast<int>(area.right - area.left));
  out.height = std::max(0, static_cast<int>(area.bottom - area.top));
  // Opaque black is the ground: parts of the area outside the screen keep it, because the loop
  // skips them.
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0xFF000000u);
  const RECT screen = virtual_screen();
  // Held for the whole copy, so that drawing done under the same lock cannot change the surface
  // halfway.
  std::lock_guard<std::mutex> g(gdi_lock());
  const std::shared_ptr<surface> s = screen_surface();
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // From area to surface coordinates: with area.left 100, x 5 and screen.left -1920, sx is
      // 2025.
      const LONG sx = area.left + x - screen.left, sy = area.top + y - screen.top;
      if (sx < 0 || sy < 0 || sx >= s->width || sy >= s->height) continue;
      const COLORREF c = color_from_device(s->at(static_cast<int>(sx), static_cast<int>(sy)), s->bits);
      // A COLORREF keeps red in its low byte, so the channels change places: 0x00030201 becomes
      // 0xFF010203.
      out.pixels[static_cast<std::size_t>(y) * out.width + x] =
          0xFF000000u | std::uint32_t{GetRValue(c)} << 16 | std::uint32_t{GetGValue(c)} << 8 | GetBValue(c);
    }
  }
  return out;
}

void draw_over(picture& bottom, const picture& top, int x, int y) {
  for (int ty = 0; ty < top.height; ++ty) {
    const int by = y + ty;
    if (by < 0 || by >= bottom.height) continue;
    for (int tx = 0; tx < top.width; ++tx) {
      const int bx = x + tx;
      const std::uint32_t p = top.at(tx, ty);
      // There is no blending: a pixel with nonzero alpha replaces the one below, alpha included.
      if (bx < 0 || bx >= bottom.width || (p >> 24) == 0) continue;
      bottom.pixels[static_cast<std::size_t>(by) * bottom.width + bx] = p;
    }
  }
}

picture screen_picture() {
  const RECT screen = virtual_screen();
  picture out = desktop_picture(screen);
  std::vector<session_window> windows = published_windows();
  DWORD front_pid = 0;
  std::uint64_t front_start = 0;
  // Looked up before hidden windows are erased, so a foreground window that is not visible still
  // raises the other windows of its process.
  for (const session_window& w : windows) {
    if (w.alive && w.foreground) std::tie(front_pid, front_start) = std::make_tuple(w.pid, w.start);
  }
  std::erase_if(windows, [](const session_window& w) { return !w.alive || !w.visible; });
  // Sorted ascending and painted in that order, so the greatest key ends up on top. False sorts
  // before true, and z is negated so that a window with z 3 (-3) is painted before one with z 1
  // (-1).
  const auto order = [&](const session_window& w) {
    return std::make_tuple(w.topmost, w.pid == front_pid && w.start == front_start, -w.z);
  };
  std::stable_sort(windows.begin(), windows.end(),
                   [&](const session_window& a, const session_window& b) { return order(a) < order(b); });
  for (const session_window& w : windows) {
    picture p;
    // A window may close or hide after the list was taken; it is left out and the rest are still
    // drawn.
    if (window_picture(w.handle, p) != picture_status::ok) continue;
    draw_over(out, p, static_cast<int>(w.rect.left - screen.left), static_cast<int>(w.rect.top - screen.top));
  }
  return out;
}

}  // namespace plx::platform
