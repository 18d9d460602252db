// `machine tray`: the session's notification-area icons, one line each: the owner window (as `machine windows`
// lists it), its process, the icon's uID and callback message, the current icon (its RT_ICON resource, 0 for
// an icon of no module) and the tip.
#include <cstdio>

#include "platform/base/wide.h"
#include "platform/shell/notify_icons.h"
#include "tools/machine/window_commands.h"

int cmd_tray(int argc, char**) {
  if (argc != 0) return 2;
  std::printf("%-12s %8s  %6s %8s %5s %s\n", "WINDOW", "PROCESS", "ID", "CALLBACK", "ICON", "\"TIP\"");
  for (const plx::platform::tray_icon& icon : plx::platform::session_tray_icons()) {
    char window[32];
    std::snprintf(window, sizeof window, "0x%llX", static_cast<unsigned long long>(icon.window));
    std::printf("%-12s %8u  %6u %8u %5u \"%s\"\n", window, icon.pid, icon.id, icon.callback_message,
                static_cast<unsigned>(icon.icon_resource), plx::platform::to_utf8(icon.tip).c_str());
  }
  return 0;
}
