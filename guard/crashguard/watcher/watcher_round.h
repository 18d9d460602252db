// One round of the watcher thread over its probe: a processor and a disk sample, the GUI-hang check when the
// install flags ask for it and no GUI dump was made, and the resource checks when they ask for those. The
// state of the checks (counters, fired set, pending GUI probe) lives here from round to round.
//
// Threading: the watcher thread only (a test's thread for a scripted probe).
#pragma once

#include <cstdint>
#include <memory>

#include "guard/crashguard/watcher/checks/gui_hang_check.h"
#include "guard/crashguard/watcher/checks/resource_checks.h"

namespace plx::crashguard::detail {

class WatcherRound {
 public:
  WatcherRound(ICrashGuardModule& module, std::unique_ptr<IWatcherProbe> probe, WaitTracker& tracker,
               std::uint32_t flags, DWORD gui_thread_id, bool inside_product_service);
  void Run();
  std::uint32_t fired() const { return fired_; }
  IWatcherProbe& probe() { return *probe_; }

 private:
  std::unique_ptr<IWatcherProbe> probe_;
  std::uint32_t flags_;
  CpuSampler cpu_;
  DiskSampler disk_;
  ResourceChecks resources_;
  GuiHangCheck gui_;
  std::uint32_t fired_ = 0;
};

}  // namespace plx::crashguard::detail
