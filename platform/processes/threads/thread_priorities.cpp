// Thread priorities, background mode, the native priority classes and thread times, recorded per thread id.
// A thread asks for and sets its own priority often (a task processor's worker around every task): it keeps
// its own entry at hand, so that only its first call takes the table's lock. The fields a thread changes
// without the lock are atomic, since other threads read and set them under the lock.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/objects/detail/kernel_region.h"
#include "platform/base/errors.h"
#include "platform/base/native.h"
#include "platform/processes/threads/thread_samples.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"

namespace plx::platform::detail {

namespace {

struct scheduling {
  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
  std::atomic<bool> background{false};
  ULONG io_priority = 2;
  ULONG page_priority = 5;
  FILETIME created{};
  bool has_created = false;
};

struct scheduling_table {
  std::mutex lock;
  std::map<DWORD, scheduling> threads;
};

scheduling_table& table() {
  static auto* t = new scheduling_table;  // threads may end while statics are destroyed
  return *t;
}

// The entry of a thread, made on first need (with its creation time).
scheduling& entry(DWORD tid) {
  auto [it, added] = table().threads.try_emplace(tid);
  if (added) {
    GetSystemTimeAsFileTime(&it->second.created);
    it->second.has_created = true;
  }
  return it->second;
}

// The calling thread's entry. Entries are erased only by the reset of a starting thread, for its own id, which
// forgets this pointer too; a forked child's thread has an id of its own. Trivially destructible, for threads
// that set priorities while their thread-locals are destroyed.
struct own_entry {
  DWORD tid;
  scheduling* entry;
};
thread_local own_entry t_own{};

scheduling& own_entry_of(DWORD tid) {
  if (t_own.entry && t_own.tid == tid) return *t_own.entry;
  std::lock_guard guard(table().lock);
  scheduling& e = entry(tid);
  t_own = {tid, &e};
  return e;
}

// The entry of `tid` for one read or write of an atomic field: the calling thread's without the lock.
template <typename F>
auto with_entry(DWORD tid, F use) {
  if (tid == GetCurrentThreadId()) return use(own_entry_of(tid));
  std::lock_guard guard(table().lock);
  return use(entry(tid));
}

bool valid_priority(int priority) {
  return (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
         priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
}

void to_filetime(std::uint64_t units, LPFILETIME out) {
  out->dwLowDateTime = static_cast<DWORD>(units);
  out->dwHighDateTime = static_cast<DWORD>(units >> 32);
}

// Another thread of this process as the host counts it (its task's stat: user and system clock ticks).
bool host_thread_times(DWORD tid, LPFILETIME kernel, LPFILETIME user) {
  const std::int32_t pid = self_pid();
  // A main thread's machine id lies past the host's ids; its host id is the process's.
  const std::int32_t host = static_cast<std::int32_t>(tid) > host_id_limit() ? pid : static_cast<std::int32_t>(tid);
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", host);
  std::FILE* f = std::fopen(path, "r");
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);  // the thread has ended
    return false;
  }
  char line[1024] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  // The name in parentheses may hold spaces: the fields after it start at the last ')'.
  const char* rest = read ? std::strrchr(line, ')') : nullptr;
  unsigned long long utime = 0, stime = 0;
  if (!rest || std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  const std::uint64_t per_tick = 10000000ULL / static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
  to_filetime(stime * per_tick, kernel);
  to_filetime(utime * per_tick, user);
  return true;
}

}  // namespace

void reset_thread_scheduling(DWORD tid) {
  if (t_own.tid == tid) t_own = {};
  std::lock_guard guard(table().lock);
  table().threads.erase(tid);
  entry(tid);
}

}  // namespace plx::platform::detail

using plx::platform::detail::entry;
using plx::platform::detail::scheduling;
using plx::platform::detail::table;
using plx::platform::detail::with_entry;

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
  const DWORD tid = GetThreadId(thread);
  if (tid == 0) return FALSE;
  if (priority == THREAD_MODE_BACKGROUND_BEGIN || priority == THREAD_MODE_BACKGROUND_END) {
    if (tid != GetCurrentThreadId()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    with_entry(tid, [&](scheduling& e) { e.background.store(priority == THREAD_MODE_BACKGROUND_BEGIN); });
    return TRUE;
  }
  if (!plx::platform::detail::valid_priority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  with_entry(tid, [&](scheduling& e) { e.priority.store(priority); });
  return TRUE;
}

int WINAPI GetThreadPriority(HANDLE thread) {
  const DWORD tid = GetThreadId(thread);
  if (tid == 0) return THREAD_PRIORITY_ERROR_RETURN;
  return with_entry(tid, [](scheduling& e) { return e.priority.load(); });
}

bool plx_is_thread_in_background_mode(HANDLE thread) {
  const DWORD tid = GetThreadId(thread);
  if (tid == 0) return false;
  return with_entry(tid, [](scheduling& e) { return e.background.load(); });
}

BOOL WINAPI GetThreadTimes(HANDLE thread, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel, LPFILETIME user) {
  const DWORD tid = GetThreadId(thread);
  if (tid == 0) return FALSE;
  if (!creation || !exit || !kernel || !user) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  if (tid == GetCurrentThreadId()) {
    if (!plx_get_calling_thread_times(kernel, user)) return FALSE;
  } else if (!plx::platform::detail::host_thread_times(tid, kernel, user)) {
    return FALSE;
  }
  {
    std::lock_guard guard(table().lock);
    *creation = entry(tid).created;
  }
  *exit = FILETIME{};
  return TRUE;
}

BOOL plx_get_calling_thread_times(LPFILETIME kernel, LPFILETIME user) {
  return plx_sample_calling_thread_times(kernel, user, nullptr);
}

BOOL plx_sample_calling_thread_times(LPFILETIME kernel, LPFILETIME user, LONGLONG* steady_ns) {
  // Windows advances a thread's times at the clock tick, so a sample is at most a tick old there too. Asking
  // the host once per tick keeps frequent samples (two per task run) from each costing a system call.
  struct cached_times {
    std::int32_t tid = 0;  // a forked child's thread has times of its own
    std::int64_t asked_ns = 0;
    std::uint64_t kernel = 0, user = 0;
  };
  static thread_local cached_times cache;
  constexpr std::int64_t k_tick_ns = 15625000;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::int64_t now_ns = static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  if (steady_ns) *steady_ns = now_ns;
  const std::int32_t tid = plx::platform::detail::self_tid();
  if (cache.tid != tid || now_ns - cache.asked_ns >= k_tick_ns) {
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    const auto units = [](const timeval& t) {
      return static_cast<std::uint64_t>(t.tv_sec) * 10000000ULL + static_cast<std::uint64_t>(t.tv_usec) * 10ULL;
    };
    cache = {tid, now_ns, units(usage.ru_stime), units(usage.ru_utime)};
  }
  plx::platform::detail::to_filetime(cache.kernel, kernel);
  plx::platform::detail::to_filetime(cache.user, user);
  return TRUE;
}

NTSTATUS NTAPI NtSetInformationThread(HANDLE thread, THREADINFOCLASS info_class, PVOID info, ULONG length) {
  const DWORD tid = GetThreadId(thread);
  if (tid == 0) return STATUS_INVALID_HANDLE;
  if (info_class != ThreadBasePriority && info_class != ThreadIoPriority && info_class != ThreadPagePriority) {
    return STATUS_INVALID_INFO_CLASS;
  }
  if (!info || length != sizeof(ULONG)) return STATUS_INFO_LENGTH_MISMATCH;
  const ULONG value = *static_cast<const ULONG*>(info);
  std::lock_guard guard(table().lock);
  auto& e = entry(tid);
  switch (info_class) {
    case ThreadBasePriority: {
      const LONG increment = static_cast<LONG>(value);
      if (!plx::platform::detail::valid_priority(increment)) return STATUS_INVALID_PARAMETER;
      e.priority.store(increment);
      break;
    }
    case ThreadIoPriority:
      if (value > 4) return STATUS_INVALID_PARAMETER;
      e.io_priority = value;
      break;
    case ThreadPagePriority:
      if (value > 5) return STATUS_INVALID_PARAMETER;
      e.page_priority = value;
      break;
  }
  return STATUS_SUCCESS;
}

LONG plx_thread_information_value(HANDLE thread, THREADINFOCLASS info_class) {
  const DWORD tid = GetThreadId(thread);
  if (tid == 0) return -1;
  std::lock_guard guard(table().lock);
  auto& e = entry(tid);
  if (info_class == ThreadIoPriority) return static_cast<LONG>(e.io_priority);
  if (info_class == ThreadPagePriority) return static_cast<LONG>(e.page_priority);
  return e.priority.load();
}
