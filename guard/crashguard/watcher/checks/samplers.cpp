#include "guard/crashguard/watcher/checks/samplers.h"

namespace plx::crashguard::detail {

namespace {

constexpr DWORD kMinimumInterval = 500;

}  // namespace

void CpuSampler::Take(IWatcherProbe& probe) {
  const DWORD tick = probe.Tick();
  if (samples_ > 0 && tick - current_.tick < kMinimumInterval) return;
  Sample next;
  next.tick = tick;
  if (!probe.ReadSystemTimes(next.system) || !probe.ReadProcessTimes(next.process)) return;
  previous_ = current_;
  current_ = next;
  ++samples_;
}

double CpuSampler::Usage() const {
  if (!HasTwoSamples() || processor_count_ == 0) return 0;
  const double system = static_cast<double>((current_.system.kernel - previous_.system.kernel) +
                                            (current_.system.user - previous_.system.user));
  const double process = static_cast<double>((current_.process.kernel - previous_.process.kernel) +
                                             (current_.process.user - previous_.process.user));
  const double per_processor = system / processor_count_;
  return per_processor > 0 ? process / per_processor : 0;
}

double CpuSampler::IdleShare() const {
  if (!HasTwoSamples()) return 0;
  const double system = static_cast<double>((current_.system.kernel - previous_.system.kernel) +
                                            (current_.system.user - previous_.system.user));
  const double idle = static_cast<double>(current_.system.idle - previous_.system.idle);
  return system > 0 ? idle / system : 0;
}

void DiskSampler::Take(IWatcherProbe& probe) {
  if (status_ != 0) return;
  const DWORD tick = probe.Tick();
  if (samples_ > 0 && tick - tick_ < kMinimumInterval) return;
  DiskTimes next;
  if (!probe.ReadDiskTimes(next)) return;
  previous_ = current_;
  current_ = next;
  tick_ = tick;
  ++samples_;
}

double DiskSampler::BusyShare() const {
  if (status_ != 0 || samples_ < 2) return -1;
  const double query = static_cast<double>(current_.query - previous_.query);
  if (query <= 0) return -1;
  return (query - static_cast<double>(current_.idle - previous_.idle)) / query;
}

bool SystemBusy(const CpuSampler& cpu, const DiskSampler& disk) {
  if (!cpu.HasTwoSamples() || cpu.IdleShare() < 0.1) return true;
  return disk.BusyShare() > 0.8;
}

}  // namespace plx::crashguard::detail
