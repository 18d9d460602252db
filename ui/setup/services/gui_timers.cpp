#include <map>
#include <utility>

#include "platform/gui/windows/window_timers.h"
#include "ui/setup/services/gui_services.h"

namespace {

// Timer id to its callable; the GUI thread only.
std::map<UINT_PTR, std::function<void()>>& Timers() {
  static std::map<UINT_PTR, std::function<void()>> timers;
  return timers;
}

}  // namespace

UINT_PTR StartGuiTimer(UINT period, std::function<void()> callable) {
  const UINT_PTR id = SetTimer(nullptr, 0, period, &GuiTimerProc);
  if (id != 0) Timers()[id] = std::move(callable);
  return id;
}

void KillGuiTimer(UINT_PTR id) {
  auto found = Timers().find(id);
  if (found == Timers().end()) return;
  KillTimer(nullptr, id);
  Timers().erase(found);
}

void CALLBACK GuiTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto found = Timers().find(id);
  if (found == Timers().end()) return;
  // A copy: the callable may kill its own timer.
  const std::function<void()> callable = found->second;
  callable();  // an entry without a callable raises std::bad_function_call
}
