// The system DPI, the work area, the taskbar's position, the accessibility flags and the test switch that
// changes the display.
#include "platform/gui/display/display_settings.h"

#include <mutex>

#include "platform/base/errors.h"
#include "platform/gui/detail/desktop_layout.h"
#include "platform/gui/detail/gdi_objects.h"
#include "platform/gui/detail/window_table.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/machine/detail/display_facts.h"
#include "platform/machine/machine.h"
#include "platform/machine/system_info/system_info.h"

// Answers queries about the display from the machine's profile and the current desktop layout,
// read afresh on each call, and lets a test swap the display while windows exist. The swap runs in
// a fixed order: description, screen surface, desktop layout, then the messages, so window
// procedures run only after all three have been updated.
UINT WINAPI GetDpiForSystem() { return static_cast<UINT>(plx::platform::detail::display_int("dpi", 96)); }

BOOL WINAPI SystemParametersInfoW(UINT action, UINT, PVOID value, UINT) {
  if (!value) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (action) {
    case SPI_GETWORKAREA:
      *static_cast<RECT*>(value) = plx::platform::detail::current_desktop_layout().work;
      return TRUE;
    case SPI_GETSCREENREADER: {
      const Json::Value& a = plx::platform::current_machine().profile().document["accessibility"];
      *static_cast<BOOL*>(value) = a.isObject() && a["screen_reader"].isBool() && a["screen_reader"].asBool();
      return TRUE;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

UINT_PTR WINAPI SHAppBarMessage(DWORD message, PAPPBARDATA data) {
  if (message != ABM_GETTASKBARPOS || !data || data->cbSize < k_appbar_data_size_32) return 0;
  const std::optional<plx::platform::detail::taskbar_layout> bar =
      plx::platform::detail::current_desktop_layout().taskbar;
  if (!bar) return FALSE;
  // Checked before any field is written, so a failed query leaves the caller's record as it was.
  if (bar->query_error) {
    SetLastError(bar->query_error);
    return FALSE;
  }
  data->hWnd = bar->window;
  data->uEdge = bar->shell_edge;
  data->rc = bar->rect;
  return TRUE;
}

namespace plx::platform {

void set_display(const Json::Value& display) {
  detail::replace_display_description(display);
  WPARAM bits = 0;
  {
    // The lock covers only the surface swap. It is a plain std::mutex that GDI calls such as
    // StretchBlt also take, so holding it while sending messages would deadlock a handler that
    // draws.
    std::lock_guard<std::mutex> g(detail::gdi_lock());
    // The old surface must go first, so that the depth read next is the new display's.
    detail::forget_screen_surface();
    bits = static_cast<WPARAM>(detail::screen_surface()->bits);
  }
  detail::refit_desktop_to_display();
  // Height goes in the high word and width in the low one: 1920 × 1080 gives 0x04380780.
  const auto size = static_cast<LPARAM>((static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN)) & 0xFFFF) << 16 |
                                        (static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN)) & 0xFFFF));
  // Every top-level window of this process, on any desktop; each handles the message on its own thread.
  const std::vector<HWND> windows =
      detail::windows_in_z_order([](const detail::created_window& w) { return w.parent == nullptr; });
  // The list was collected beforehand, so windows that a handler creates during the loop get no
  // message from it. Each send waits for its handler before the next window is told.
  for (HWND w : windows) SendMessageW(w, WM_DISPLAYCHANGE, bits, size);
}

}  // namespace plx::platform
