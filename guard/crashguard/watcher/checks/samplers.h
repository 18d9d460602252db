// The watcher's samplers: processor times of the system and of the process, and the performance counters of
// the disk that holds the program, each taken at most once per 500 ms and kept as the previous and the
// current sample; and the system-busy test built on them.
//
// Threading: the watcher thread only.
#pragma once

#include <cstdint>

#include "guard/crashguard/watcher/probe/watcher_probe.h"

namespace plx::crashguard::detail {

class CpuSampler {
 public:
  struct Sample {
    DWORD tick = 0;
    SystemTimes system;
    ProcessTimes process;
  };

  explicit CpuSampler(DWORD processor_count) : processor_count_(processor_count) {}
  void Take(IWatcherProbe& probe);
  bool HasTwoSamples() const { return samples_ >= 2; }
  // The processors the process kept busy between the two samples; 0 without two samples.
  double Usage() const;
  // Idle time's share of the system's summed kernel and user time between the samples.
  double IdleShare() const;
  DWORD processor_count() const { return processor_count_; }
  const Sample& current() const { return current_; }

 private:
  DWORD processor_count_;
  int samples_ = 0;
  Sample previous_;
  Sample current_;
};

class DiskSampler {
 public:
  static constexpr DWORD kNoDisk = 15;

  explicit DiskSampler(DWORD status) : status_(status) {}
  void Take(IWatcherProbe& probe);
  DWORD status() const { return status_; }
  // The disk's busy share between the two samples, when it works, has two samples and its query time
  // advanced; below 0 otherwise.
  double BusyShare() const;

 private:
  DWORD status_;
  int samples_ = 0;
  DWORD tick_ = 0;
  DiskTimes previous_;
  DiskTimes current_;
};

// Busy: the processors idle less than a tenth of the time (or fewer than two samples), or the disk is busy
// more than 0.8 of the time.
bool SystemBusy(const CpuSampler& cpu, const DiskSampler& disk);

}  // namespace plx::crashguard::detail
