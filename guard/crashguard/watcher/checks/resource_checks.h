// The watcher's resource round: memory, processor time, thread count, handle count and tracked waits without
// progress, each measured through the probe and dumped at most once per watcher thread (the fired set is
// carried from round to round). A check that fires raises its watcher exception (watcher_dumps.h).
//
// Threading: the watcher thread only; the wait map is read from a copy and written back through the tracker.
#pragma once

#include <cstdint>

#include "guard/crash_guard.h"
#include "guard/crashguard/watcher/checks/samplers.h"
#include "guard/crashguard/watcher/checks/wait_tracker.h"
#include "guard/crashguard/watcher/probe/watcher_probe.h"

namespace plx::crashguard::detail {

namespace FiredCheck {
inline constexpr std::uint32_t Memory = 0x01;
inline constexpr std::uint32_t Cpu = 0x02;
inline constexpr std::uint32_t Threads = 0x04;
inline constexpr std::uint32_t Handles = 0x08;
inline constexpr std::uint32_t Deadlock = 0x10;
}  // namespace FiredCheck

struct WatcherContext {
  ICrashGuardModule& module;
  IWatcherProbe& probe;
  WaitTracker& tracker;
  const CpuSampler& cpu;
  const DiskSampler& disk;
  bool inside_product_service = false;
  bool verifier_loaded = false;
};

class ResourceChecks {
 public:
  explicit ResourceChecks(WatcherContext context) : c_(context) {}
  std::uint32_t Round(std::uint32_t fired);

 private:
  bool Memory();
  bool Cpu();
  bool Threads(DWORD count);
  bool Handles(DWORD thread_count);
  bool Deadlock();
  bool LowPriorityOrBusy();

  WatcherContext c_;
  DWORD memory_rounds_ = 0;
  DWORD cpu_rounds_ = 0;
  DWORD cpu_first_tick_ = 0;
  DWORD thread_rounds_ = 0;
  DWORD handle_rounds_ = 0;
};

}  // namespace plx::crashguard::detail
