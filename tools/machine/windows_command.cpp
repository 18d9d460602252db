// `machine windows`: the session's top-level windows, `machine taskbar`: their taskbar buttons' progress, and
// `machine screenshot`: a window's or the screen's PNG.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/base/wide.h"
#include "platform/gui/detail/session_windows.h"
#include "platform/gui/inspection/window_pictures.h"
#include "tools/machine/window_commands.h"
#include "tools/machine/window_lookup.h"

using namespace plx::platform::detail;
using plx::platform::picture;
using plx::platform::picture_status;

int cmd_windows(int argc, char**) {
  if (argc != 0) return 2;
  std::vector<session_window> windows = published_windows();
  std::erase_if(windows, [](const session_window& w) { return !w.alive; });
  std::sort(windows.begin(), windows.end(), [](const session_window& a, const session_window& b) {
    return std::tie(a.pid, a.z) < std::tie(b.pid, b.z);
  });
  std::printf("%-12s %8s  %-7s %-10s %-24s %s\n", "HANDLE", "PROCESS", "VISIBLE", "FOREGROUND", "RECTANGLE",
              "CLASS \"TITLE\"");
  for (const session_window& w : windows) {
    char handle[32], rect[64];
    std::snprintf(handle, sizeof handle, "0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(w.owner_handle)));
    std::snprintf(rect, sizeof rect, "(%ld,%ld)-(%ld,%ld)", static_cast<long>(w.rect.left), static_cast<long>(w.rect.top),
                  static_cast<long>(w.rect.right), static_cast<long>(w.rect.bottom));
    std::printf("%-12s %8u  %-7s %-10s %-24s %s \"%s\"\n", handle, w.pid, w.visible ? "yes" : "no",
                w.foreground ? "yes" : "no", rect, plx::platform::to_utf8(w.class_name).c_str(),
                plx::platform::to_utf8(w.title).c_str());
  }
  return 0;
}

int cmd_taskbar(int argc, char**) {
  if (argc != 0) return 2;
  std::vector<session_window> windows = published_windows();
  std::erase_if(windows, [](const session_window& w) { return !w.alive || !w.taskbar_button; });
  std::sort(windows.begin(), windows.end(), [](const session_window& a, const session_window& b) {
    return std::tie(a.pid, a.z) < std::tie(b.pid, b.z);
  });
  std::printf("%-12s %8s  %-7s %5s %-21s %s\n", "HANDLE", "PROCESS", "VISIBLE", "STATE", "VALUE", "CLASS \"TITLE\"");
  for (const session_window& w : windows) {
    char handle[32], value[48];
    std::snprintf(handle, sizeof handle, "0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(w.owner_handle)));
    std::snprintf(value, sizeof value, "%llu/%llu", static_cast<unsigned long long>(w.taskbar_completed),
                  static_cast<unsigned long long>(w.taskbar_total));
    std::printf("%-12s %8u  %-7s %5d %-21s %s \"%s\"\n", handle, w.pid, w.visible ? "yes" : "no", w.taskbar_state,
                value, plx::platform::to_utf8(w.class_name).c_str(), plx::platform::to_utf8(w.title).c_str());
  }
  return 0;
}

int cmd_screenshot(int argc, char** argv) {
  if (argc != 1 && argc != 2) return 2;
  const std::string file = argv[argc - 1];
  picture shot;
  if (argc == 1) {
    shot = plx::platform::screen_picture();
  } else {
    const std::optional<session_window> w = find_named_window(argv[0]);
    if (!w) return 1;
    if (!w->visible) return report_error("the window is not visible");
    picture p;
    switch (plx::platform::window_picture(w->handle, p)) {
      case picture_status::ok: break;
      case picture_status::no_window: return report_error("no such window");
      case picture_status::not_visible: return report_error("the window is not visible");
      case picture_status::process_gone: return report_error("the window's process is gone");
      case picture_status::no_answer: return report_error("the window does not answer");
    }
    // Where a region cuts the window away, the desktop shows.
    shot = plx::platform::desktop_picture(w->rect);
    plx::platform::draw_over(shot, p, 0, 0);
  }
  if (!plx::platform::write_png(shot, file)) return report_error("the picture cannot be written to that file");
  return 0;
}
