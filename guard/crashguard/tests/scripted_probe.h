// A watcher probe whose measurements a test sets: each round advances its clock by 30 seconds and its
// processor times by what the test's usage asks, and answers the memory, thread, handle, power and thread
// figures as they stand.
//
// Thread safety: the test's thread (the rounds run there).
#pragma once

#include <map>

#include "guard/crashguard/watcher/probe/watcher_probe.h"
#include "platform/windows.h"

namespace plx::crashguard::testing {

class ScriptedProbe final : public detail::IWatcherProbe {
 public:
  // What the next rounds measure.
  DWORD processors = 4;
  double process_usage = 0;      // processors the process keeps busy
  bool kernel_heavy = false;     // the process's time is kernel time
  double idle_share = 0.5;       // of the system's time
  ULONG global_flags = 0;
  detail::MemoryCounters memory;
  bool speech_library = false;   // "sherpa-onnx-c-api.dll" loaded
  DWORD threads = 20;
  DWORD idle_workers = 0;
  DWORD handles = 500;
  std::int64_t last_wake_ms = 0, last_sleep_ms = 0;
  std::map<DWORD, detail::ThreadSample> thread_samples;  // absent: cannot be opened
  HWND active_window = nullptr;  // the GUI thread's
  bool hung = false;             // IsHungAppWindow of the active window
  bool answers = false;          // a probe sent is answered when the watcher next takes its messages
  int probes_sent = 0;

  // Called by the test between rounds: 30 seconds pass.
  void Advance() {
    tick_ += 30000;
    const double elapsed = 30000.0 * 10000.0;  // 100-ns units
    const double system = elapsed * processors;
    system_.idle += static_cast<std::uint64_t>(system * idle_share);
    system_.kernel += static_cast<std::uint64_t>(system / 2);
    system_.user += static_cast<std::uint64_t>(system / 2);
    const auto used = static_cast<std::uint64_t>(elapsed * process_usage);
    (kernel_heavy ? process_.kernel : process_.user) += used;
  }

  DWORD Tick() override { return tick_; }
  DWORD ProcessorCount() override { return processors; }
  bool ReadSystemTimes(detail::SystemTimes& out) override {
    out = system_;
    return true;
  }
  bool ReadProcessTimes(detail::ProcessTimes& out) override {
    out = process_;
    return true;
  }
  DWORD DiskStatus() override { return 15; }
  bool ReadDiskTimes(detail::DiskTimes&) override { return false; }
  DWORD PriorityClass() override { return NORMAL_PRIORITY_CLASS; }
  bool GlobalFlags(ULONG& out) override {
    out = global_flags;
    return true;
  }
  bool ReadMemoryCounters(detail::MemoryCounters& out) override {
    out = memory;
    return true;
  }
  bool ModuleLoaded(const wchar_t* name) override {
    return speech_library && std::wstring(name) == L"sherpa-onnx-c-api.dll";
  }
  DWORD ThreadCount() override { return threads; }
  DWORD IdleThreadPoolWorkers() override { return idle_workers; }
  bool HandleCount(DWORD& out) override {
    out = handles;
    return true;
  }
  bool SampleThread(DWORD thread_id, detail::ThreadSample& out) override {
    auto it = thread_samples.find(thread_id);
    if (it == thread_samples.end()) return false;
    out = it->second;
    return true;
  }
  void PowerTimes(std::int64_t& wake, std::int64_t& sleep) override {
    wake = last_wake_ms;
    sleep = last_sleep_ms;
  }
  bool GuiThreadPriority(DWORD, int& priority) override {
    priority = 0;
    return true;
  }
  HWND ActiveWindow(DWORD) override { return active_window; }
  bool IsHung(HWND window) override { return hung && window == active_window; }
  bool SendNullProbe(HWND window, void (*answered)(HWND, void*), void* context) override {
    ++probes_sent;
    pending_ = {window, answered, context};
    return true;
  }
  void PumpMessages() override {
    if (answers && pending_.answered) pending_.answered(pending_.window, pending_.context);
    pending_ = {};
  }

 private:
  struct Pending {
    HWND window = nullptr;
    void (*answered)(HWND, void*) = nullptr;
    void* context = nullptr;
  };
  Pending pending_;
  DWORD tick_ = 1000000;
  detail::SystemTimes system_;
  detail::ProcessTimes process_;
};

}  // namespace plx::crashguard::testing
