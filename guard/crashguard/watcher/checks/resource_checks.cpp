/*
 * Judges memory, processor time, thread count and handle count once a round and runs the deadlock
 * check last. Each of the four counts its rounds over the limit in its own member and starts again
 * from zero when a round is within it, so a short peak raises nothing. Past its threshold a check
 * raises a watcher exception and returns true. Round adds that to the mask it returns, which the
 * caller must pass in again, or the check could fire twice.
 */
#include "guard/crashguard/watcher/checks/resource_checks.h"

#include "base/log/front_end.h"
#include "guard/crashguard/crash_module_identity.h"
#include "guard/crashguard/watcher/watcher_dumps.h"
#include "platform/windows.h"

namespace plx::crashguard::detail {

namespace {

log::LogSite Site(int line) { return CrashSite("3D58C6A2", line); }

constexpr ULONG kPageHeapFlag = 0x2000000;
constexpr std::uint64_t kPrivateBytesLimit = 0x60000000;
constexpr std::uint64_t kPrivateBytesLimitWithSpeech = 0xA0000000;
constexpr std::uint64_t kSmallWorkingSet = 0x8000000;
constexpr DWORD kRoundsBeforeDump = 10;
constexpr DWORD kCpuRoundsBeforeDump = 100;
constexpr DWORD kCpuMinimumMs = 10800000;

}  // namespace

std::uint32_t ResourceChecks::Round(std::uint32_t fired) {
  ULONG flags = 0;
  const bool page_heap = c_.probe.GlobalFlags(flags) && (flags & kPageHeapFlag);
  if (!(fired & FiredCheck::Memory) && !page_heap && Memory()) fired |= FiredCheck::Memory;
  if (!(fired & FiredCheck::Cpu) && !page_heap && Cpu()) fired |= FiredCheck::Cpu;
  // The handle limit grows with the thread count, so a count of 0 gives nothing to judge by and
  // skips both checks.
  const DWORD thread_count = c_.probe.ThreadCount();
  if (!(fired & FiredCheck::Threads) && thread_count > 0 && Threads(thread_count)) fired |= FiredCheck::Threads;
  if (!(fired & FiredCheck::Handles) && thread_count > 0 && Handles(thread_count)) fired |= FiredCheck::Handles;
  if (!(fired & FiredCheck::Deadlock) && Deadlock()) fired |= FiredCheck::Deadlock;
  return fired;
}

bool ResourceChecks::Memory() {
  MemoryCounters memory;
  // A failed reading leaves memory_rounds_ as it was: it neither adds to the run nor breaks it.
  if (!c_.probe.ReadMemoryCounters(memory)) return false;
  const std::uint64_t limit =
      c_.probe.ModuleLoaded(L"sherpa-onnx-c-api.dll") ? kPrivateBytesLimitWithSpeech : kPrivateBytesLimit;
  if (memory.private_bytes >= limit && memory.working_set < kSmallWorkingSet) {
    ++memory_rounds_;
  } else {
    memory_rounds_ = 0;
  }
  if (memory_rounds_ <= kRoundsBeforeDump) return false;
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  counters.PagefileUsage = static_cast<SIZE_T>(memory.private_bytes);
  counters.WorkingSetSize = static_cast<SIZE_T>(memory.working_set);
  // The exception carries the address of a local, which is valid only until this method returns.
  const ULONG_PTR parameters[] = {reinterpret_cast<ULONG_PTR>(&counters)};
  RaiseWatcherException(c_.module, c_.inside_product_service, WatcherCode::Memory, parameters, 1, false);
  return true;
}

bool ResourceChecks::Cpu() {
  const double usage = c_.cpu.HasTwoSamples() ? c_.cpu.Usage() : 0;
  if (usage <= 0.9) {
    cpu_rounds_ = 0;
    return false;
  }
  const DWORD tick = c_.probe.Tick();
  if (cpu_rounds_ == 0) cpu_first_tick_ = tick;
  // The elapsed time then runs from tick 0 and the busy time before it is dropped, while the round
  // count stays.
  if (tick < cpu_first_tick_) cpu_first_tick_ = 0;  // the tick went backwards
  ++cpu_rounds_;
  // Both must be exceeded. With rounds 30 seconds apart, 101 of them take about 50 minutes, so the
  // three hours decide.
  if (cpu_rounds_ <= kCpuRoundsBeforeDump || tick - cpu_first_tick_ <= kCpuMinimumMs) return false;
  const CpuSampler::Sample& sample = c_.cpu.current();
  const ULONG_PTR parameters[] = {reinterpret_cast<ULONG_PTR>(&c_.cpu)};
  RaiseWatcherException(c_.module, c_.inside_product_service, WatcherCode::Cpu, parameters, 1,
                        sample.process.kernel > sample.process.user);
  return true;
}

bool ResourceChecks::Threads(DWORD count) {
  // With 4 processors: (4 + 60) * 5 = 320 threads.
  const DWORD maximum = (c_.cpu.processor_count() + 60) * 5;
  if (count <= maximum) {
    thread_rounds_ = 0;
    return false;
  }
  ++thread_rounds_;
  if (thread_rounds_ <= kRoundsBeforeDump) {
    log::Error(Site(__LINE__), "Thread count is {}, expected maximum is {} !", count, maximum);
    return false;
  }
  const DWORD idle = c_.probe.IdleThreadPoolWorkers();
  // std::min keeps the unsigned difference from wrapping when the idle reading exceeds the thread
  // count. With 330 threads and 20 idle, 310 is within 320.
  if (count - std::min(idle, count) <= maximum) {
    thread_rounds_ = 0;
    log::Warning(Site(__LINE__),
                 "Thread count is {}, expected maximum is {}, but count of thread pool idle workers is {}, not "
                 "dumping!",
                 count, maximum, idle);
    return false;
  }
  const ULONG_PTR parameters[] = {count, maximum};
  RaiseWatcherException(c_.module, c_.inside_product_service, WatcherCode::Threads, parameters, 2, false);
  return true;
}

bool ResourceChecks::Handles(DWORD thread_count) {
  DWORD handles = 0;
  if (!c_.probe.HandleCount(handles)) return false;
  // With 20 threads and no verifier: 20 * 50 + 30000 = 31000 handles.
  const DWORD maximum = thread_count * 50 + (c_.verifier_loaded ? 7000 : 30000);
  if (handles <= maximum) {
    handle_rounds_ = 0;
    return false;
  }
  ++handle_rounds_;
  if (handle_rounds_ <= kRoundsBeforeDump) {
    log::Error(Site(__LINE__), "Handle count is {}, expected maximum is {} !", handles, maximum);
    return false;
  }
  const ULONG_PTR parameters[] = {reinterpret_cast<ULONG_PTR>(&handles)};
  RaiseWatcherException(c_.module, c_.inside_product_service, WatcherCode::Handles, parameters, 1, true);
  return true;
}

// Used by Deadlock: in a low-priority process or on a busy system, a thread may stand still merely
// because it gets no processor time.
bool ResourceChecks::LowPriorityOrBusy() {
  const DWORD priority = c_.probe.PriorityClass();
  if (priority == IDLE_PRIORITY_CLASS || priority == BELOW_NORMAL_PRIORITY_CLASS) return true;
  return SystemBusy(c_.cpu, c_.disk);
}

}  // namespace plx::crashguard::detail
