/*
 * Spreads one check over successive rounds: a round sends the probe and sets pending_, and a later
 * one that gets past the early returns pumps messages, so that Answered can clear it, before
 * judging. Without pumping first, an answer already waiting would pass for a hang. A dump sets
 * dumped_, which stops further probes.
 */
#include "guard/crashguard/watcher/checks/gui_hang_check.h"

#include "base/log/front_end.h"
#include "guard/crashguard/crash_module_identity.h"
#include "guard/crashguard/watcher/watcher_dumps.h"
#include "platform/windows.h"

namespace plx::crashguard::detail {

namespace {

log::LogSite Site(int line) { return CrashSite("5C0B7E19", line); }

}  // namespace

void GuiHangCheck::Answered(HWND window, void* context) {
  auto* self = static_cast<GuiHangCheck*>(context);
  if (window == self->probed_) self->pending_ = false;
}

void GuiHangCheck::Round() {
  const DWORD priority_class = c_.probe.PriorityClass();
  if (priority_class == IDLE_PRIORITY_CLASS || priority_class == BELOW_NORMAL_PRIORITY_CLASS) return;
  int priority = 0;
  if (!c_.probe.GuiThreadPriority(gui_thread_id_, priority)) return;
  if (priority < 0 || SystemBusy(c_.cpu, c_.disk)) return;
  HWND active = c_.probe.ActiveWindow(gui_thread_id_);
  if (!active) return;
  if (pending_) {
    c_.probe.PumpMessages();  // delivers the probe's answer
    // Silence from a window no longer active says nothing about the present one, so the probe is
    // dropped and a new one may go out below.
    if (active != probed_) {
      pending_ = false;
    } else if (pending_) {
      log::Error(Site(__LINE__),
                 "Detected a hang in GUI thread through IsHungAppWindow+SendMessageCallback. Attempting to dump "
                 "process...");
      WatcherDump(c_.module, nullptr, false, "suspected GUI thread hang");
      dumped_ = true;
    }
  }
  if (!dumped_ && !pending_ && c_.probe.IsHung(active) && c_.probe.SendNullProbe(active, &Answered, this)) {
    probed_ = active;
    pending_ = true;
  }
}

}  // namespace plx::crashguard::detail
