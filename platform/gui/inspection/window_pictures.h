// Pictures of windows, for a person to look at and for tests: a window's picture is its surface
// (platform/gui/detail/window_surfaces.h), its visible children at their places and its frame, composed in
// 32 bits and cut by the windows' regions. The window's own thread first runs the pending paint of the window
// and its children; a thread that does not do so within 5 machine seconds gets the surfaces as last painted.
// Another process's window (as platform/gui/detail/session_windows.h names it here) is asked over its
// process's windows socket; a process that does not answer gives the picture it last painted.
//
// Thread safety: any thread; the calling thread must not be one the window's thread waits for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/base/types.h"
#include "platform/gui/desktops/windows_desktop.h"

namespace plx::platform {

// 0xAARRGGBB pixels, top row first; alpha 0 where a region cuts the window away.
struct picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

enum class picture_status { ok, no_window, not_visible, process_gone, no_answer };

// The picture of `window` (top-level or child), window-sized.
picture_status window_picture(HWND window, picture& out);
// The screen: the desktop's picture with every visible top-level window of the session over it in z-order
// (the topmost band above the rest; in a band, the foreground window's process above the others).
picture screen_picture();
// `top` over `bottom` at (x, y) of `bottom`; `top`'s transparent pixels leave `bottom`'s.
void draw_over(picture& bottom, const picture& top, int x, int y);
// The desktop's picture at the screen rectangle `area`.
picture desktop_picture(const RECT& area);

// PNG files, through cairo; false when the file cannot be written or read as one.
bool write_png(const picture& pixels, const std::filesystem::path& file);
bool read_png(const std::filesystem::path& file, picture& out);

}  // namespace plx::platform
