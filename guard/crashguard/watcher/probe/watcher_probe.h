// What the process watcher measures, behind one interface: the machine's answers in the watcher thread
// (MachineProbe), or a test's script. Every measurement can fail (false, or the value the comment names);
// a failed measurement skips its check for the round.
//
// Threading: a probe is used by the watcher thread only (a test's by the test's thread).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/types.h"

namespace plx::crashguard::detail {

struct SystemTimes {
  std::uint64_t idle = 0, kernel = 0, user = 0;
};

struct ProcessTimes {
  std::uint64_t kernel = 0, user = 0;
};

struct DiskTimes {
  std::int64_t read = 0, write = 0, query = 0, idle = 0;
};

struct MemoryCounters {
  std::uint64_t private_bytes = 0;  // PagefileUsage
  std::uint64_t working_set = 0;
};

struct ThreadSample {
  int priority = 0;
  std::uint64_t creation = 0;
  std::uint64_t cycles = 0;  // cycle count, or kernel plus user time without a cycle counter
};

class IWatcherProbe {
 public:
  virtual ~IWatcherProbe() = default;

  virtual DWORD Tick() = 0;
  virtual DWORD ProcessorCount() = 0;
  virtual bool ReadSystemTimes(SystemTimes& out) = 0;
  virtual bool ReadProcessTimes(ProcessTimes& out) = 0;
  // 0 when the disk of the program can be sampled, 15 when no disk could be opened.
  virtual DWORD DiskStatus() = 0;
  virtual bool ReadDiskTimes(DiskTimes& out) = 0;
  virtual DWORD PriorityClass() = 0;
  // The loader's global flags; false when the entry point is missing.
  virtual bool GlobalFlags(ULONG& out) = 0;
  virtual bool ReadMemoryCounters(MemoryCounters& out) = 0;
  virtual bool ModuleLoaded(const wchar_t* name) = 0;
  // The threads of the process not yet ended; 0 when they cannot be counted.
  virtual DWORD ThreadCount() = 0;
  virtual DWORD IdleThreadPoolWorkers() = 0;
  virtual bool HandleCount(DWORD& out) = 0;
  // False when the thread cannot be opened.
  virtual bool SampleThread(DWORD thread_id, ThreadSample& out) = 0;
  // Milliseconds since boot of the last wake and the last sleep, -1 when unavailable.
  virtual void PowerTimes(std::int64_t& last_wake_ms, std::int64_t& last_sleep_ms) = 0;

  // The GUI-hang check's window questions.
  // False when the GUI thread cannot be opened; `priority` is its priority.
  virtual bool GuiThreadPriority(DWORD gui_thread_id, int& priority) = 0;
  virtual HWND ActiveWindow(DWORD gui_thread_id) = 0;
  virtual bool IsHung(HWND window) = 0;
  // Sends WM_NULL to `window`; `answered(window)` runs in the watcher thread once it is answered and the
  // watcher takes its messages (PumpMessages).
  virtual bool SendNullProbe(HWND window, void (*answered)(HWND window, void* context), void* context) = 0;
  virtual void PumpMessages() = 0;
};

// The machine's answers for the calling process; the disk sampler's drive is that of the image path.
std::unique_ptr<IWatcherProbe> MakeMachineProbe(wchar_t drive_letter);

}  // namespace plx::crashguard::detail
