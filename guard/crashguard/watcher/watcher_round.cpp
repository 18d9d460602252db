#include "guard/crashguard/watcher/watcher_round.h"

namespace plx::crashguard::detail {

namespace {

WatcherContext Context(ICrashGuardModule& module, IWatcherProbe& probe, WaitTracker& tracker, const CpuSampler& cpu,
                       const DiskSampler& disk, bool inside_product_service) {
  return WatcherContext{module, probe, tracker, cpu, disk, inside_product_service,
                        probe.ModuleLoaded(L"verifier.dll")};
}

}  // namespace

WatcherRound::WatcherRound(ICrashGuardModule& module, std::unique_ptr<IWatcherProbe> probe, WaitTracker& tracker,
                           std::uint32_t flags, DWORD gui_thread_id, bool inside_product_service)
    : probe_(std::move(probe)),
      flags_(flags),
      cpu_(probe_->ProcessorCount()),
      disk_(probe_->DiskStatus()),
      resources_(Context(module, *probe_, tracker, cpu_, disk_, inside_product_service)),
      gui_(Context(module, *probe_, tracker, cpu_, disk_, inside_product_service), gui_thread_id) {
  cpu_.Take(*probe_);
  disk_.Take(*probe_);
}

void WatcherRound::Run() {
  cpu_.Take(*probe_);
  disk_.Take(*probe_);
  if ((flags_ & CrashGuardInstallFlags::WatchGuiHang) && !gui_.dumped()) gui_.Round();
  if (flags_ & CrashGuardInstallFlags::WatchResources) fired_ = resources_.Round(fired_);
}

}  // namespace plx::crashguard::detail
