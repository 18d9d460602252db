// Process handles: opening, exit codes, termination, identity, image name and times.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/memory/detail/process_memory.h"
#include "platform/processes/detail/process_object.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/processes/processes.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

constexpr DWORD k_query_rights = PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION;

process_identity self_identity() {
  return process_identity{process_kernel(), self_pid(), self_start_ticks(), nullptr};
}

// GetCurrentProcess() names a process object of this process in waits and DuplicateHandle.
const bool k_self_registered = [] {
  register_pseudo_handle(k_current_process, []() -> std::shared_ptr<object> {
    auto obj = std::make_shared<process_object>(self_identity(), nullptr);
    obj->access = PROCESS_ALL_ACCESS;
    return obj;
  });
  return true;
}();

// The identity behind a process handle (or the pseudo handle) when it grants one of `rights`; sets the last
// error otherwise.
bool identity_of(HANDLE h, DWORD rights, process_identity& out) {
  if (h == k_current_process) {
    out = self_identity();
    return true;
  }
  auto obj = lookup_handle(h);
  if (!obj) return false;
  auto* process = dynamic_cast<process_object*>(obj.get());
  if (!process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (rights && !(process->access & rights)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  out = process->identity();
  return true;
}

// Whether a handle of this process names the process `pid` of that start (a process or main thread handle).
bool held_here(std::int32_t pid, std::uint64_t start_ticks) {
  bool held = false;
  for_each_handle([&](HANDLE, const std::shared_ptr<object>& obj, bool) {
    const process_identity* id = nullptr;
    if (const auto* process = dynamic_cast<const process_object*>(obj.get())) id = &process->identity();
    if (const auto* thread = dynamic_cast<const main_thread_object*>(obj.get())) id = &thread->identity();
    if (id && id->pid == pid && id->start_ticks == start_ticks) held = true;
  });
  return held;
}

std::uint64_t host_cpu_ticks(std::int32_t pid, bool kernel_time) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/stat", pid);
  std::FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char buf[1024] = {};
  const std::size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  const char* p = std::strrchr(buf, ')');
  if (!p) return 0;
  p += 2;
  // utime and stime are fields 14 and 15; the state (field 3) is where p points.
  const int skip = kernel_time ? 12 : 11;
  for (int i = 0; i < skip && p; ++i) {
    p = std::strchr(p, ' ');
    if (p) ++p;
  }
  return p ? std::strtoull(p, nullptr, 10) : 0;
}

void to_filetime(std::uint64_t value, LPFILETIME out) {
  if (!out) return;
  out->dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  out->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

std::uint64_t timeval_100ns(const timeval& tv) {
  return static_cast<std::uint64_t>(tv.tv_sec) * 10000000ULL + static_cast<std::uint64_t>(tv.tv_usec) * 10ULL;
}

}  // namespace

bool process_identity_of(HANDLE process, DWORD rights, process_identity& out) {
  return identity_of(process, rights, out);
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId) {
  const auto pid = static_cast<std::int32_t>(dwProcessId);
  if (pid <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto mapping = process_kernel();
  bool running = false;
  std::uint64_t start_ticks = 0;
  {
    kernel_lock lock(*mapping);
    sweep_dead_processes(lock.region());
    if (const shared_process* e = find_process(lock.region(), pid)) {
      running = e->state == process_state::running;
      start_ticks = e->start_ticks;
    }
  }
  // An ended process stays while a handle keeps its object; those of this process are the ones known here.
  if (start_ticks == 0 || (!running && !held_here(pid, start_ticks))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  process_identity id{mapping, pid, start_ticks, find_child(pid, start_ticks)};
  auto obj = std::make_shared<process_object>(std::move(id), nullptr);
  // MAXIMUM_ALLOWED grants what the caller could get: everything, as the machine checks no process security.
  obj->access = (dwDesiredAccess & MAXIMUM_ALLOWED) ? PROCESS_ALL_ACCESS : dwDesiredAccess;
  return insert_handle(obj, bInheritHandle != FALSE);
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  process_identity id;
  if (!identity_of(hProcess, k_query_rights, id)) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  kernel_lock lock(*id.mapping);
  *lpExitCode = process_exit_code(lock.region(), id);
  return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  process_identity id;
  if (!identity_of(hProcess, PROCESS_TERMINATE, id)) return FALSE;
  const bool self = id.pid == self_pid() && id.start_ticks == self_start_ticks();
  {
    kernel_lock lock(*id.mapping);
    kernel_region& r = lock.region();
    if (process_ended(r, id)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (shared_process* e = find_entry(r, id.pid, id.start_ticks)) {
      e->exit_code = uExitCode;
      e->exit_code_known = 1;
      e->state = process_state::exited;
      e->exit_filetime = plx::platform::current_machine().now_filetime();
    }
    // Killed with the lock held, so the target cannot record a code of its own in between.
    if (!self && ::kill(id.pid, SIGKILL) != 0) {
      plx::platform::set_last_error_from_errno(errno);
      return FALSE;
    }
    if (shared_process* e = find_entry(r, id.pid, id.start_ticks)) wake_waiters(r, e->wait_head);
  }
  if (self) ::_exit(static_cast<int>(uExitCode & 0xFF));
  return TRUE;
}

DWORD WINAPI GetProcessId(HANDLE Process) {
  process_identity id;
  if (!identity_of(Process, k_query_rights, id)) return 0;
  return static_cast<DWORD>(id.pid);
}

BOOL WINAPI QueryFullProcessImageNameW(HANDLE hProcess, DWORD dwFlags, LPWSTR lpExeName, PDWORD lpdwSize) {
  if (dwFlags != 0 || !lpExeName || !lpdwSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  process_identity id;
  if (!identity_of(hProcess, k_query_rights, id)) return FALSE;
  std::wstring image;
  {
    kernel_lock lock(*id.mapping);
    const shared_process* e = find_entry(lock.region(), id.pid, id.start_ticks);
    if (e) image = plx::platform::from_utf8(e->image);
  }
  if (image.empty()) {
    // A process started from outside the machine has no Windows image.
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  if (*lpdwSize < image.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::wmemcpy(lpExeName, image.c_str(), image.size() + 1);
  *lpdwSize = static_cast<DWORD>(image.size());
  return TRUE;
}

BOOL WINAPI GetProcessTimes(HANDLE hProcess, LPFILETIME lpCreationTime, LPFILETIME lpExitTime,
                            LPFILETIME lpKernelTime, LPFILETIME lpUserTime) {
  if (!lpCreationTime || !lpExitTime || !lpKernelTime || !lpUserTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  process_identity id;
  if (!identity_of(hProcess, k_query_rights, id)) return FALSE;
  std::uint64_t created = 0;
  std::uint64_t exited = 0;
  bool ended = false;
  {
    kernel_lock lock(*id.mapping);
    ended = process_ended(lock.region(), id);
    if (const shared_process* e = find_entry(lock.region(), id.pid, id.start_ticks)) {
      created = e->create_filetime;
      exited = e->state == process_state::exited ? e->exit_filetime : 0;
    }
  }
  std::uint64_t kernel_time = 0;
  std::uint64_t user_time = 0;
  if (!ended) {
    const long hz = ::sysconf(_SC_CLK_TCK);
    const std::uint64_t per_tick = hz > 0 ? 10000000ULL / static_cast<std::uint64_t>(hz) : 100000ULL;
    kernel_time = host_cpu_ticks(id.pid, true) * per_tick;
    user_time = host_cpu_ticks(id.pid, false) * per_tick;
  } else if (id.child && id.child->reaped.load()) {
    std::lock_guard<std::mutex> g(id.child->lock);
    kernel_time = timeval_100ns(id.child->usage.ru_stime);
    user_time = timeval_100ns(id.child->usage.ru_utime);
  }
  to_filetime(created, lpCreationTime);
  to_filetime(exited, lpExitTime);
  to_filetime(kernel_time, lpKernelTime);
  to_filetime(user_time, lpUserTime);
  return TRUE;
}

DWORD WINAPI GetPriorityClass(HANDLE hProcess) {
  process_identity id;
  if (!identity_of(hProcess, k_query_rights, id)) return 0;
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(id.pid));
  if (nice == -1 && errno != 0) {
    plx::platform::set_last_error_from_errno(errno);
    return 0;
  }
  if (nice <= -15) return HIGH_PRIORITY_CLASS;
  if (nice < 0) return ABOVE_NORMAL_PRIORITY_CLASS;
  if (nice == 0) return NORMAL_PRIORITY_CLASS;
  return nice < 15 ? BELOW_NORMAL_PRIORITY_CLASS : IDLE_PRIORITY_CLASS;
}

BOOL WINAPI K32GetProcessMemoryInfo(HANDLE process, PPROCESS_MEMORY_COUNTERS counters, DWORD cb) {
  if (!counters || cb < sizeof(PROCESS_MEMORY_COUNTERS)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  process_identity id;
  if (!identity_of(process, k_query_rights | PROCESS_VM_READ, id)) return FALSE;
  std::memset(counters, 0, sizeof(*counters));
  counters->cb = sizeof(*counters);
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%d/status", id.pid);
  std::FILE* f = std::fopen(path, "r");
  if (!f) return TRUE;  // an ended process uses nothing
  char line[256];
  auto kib = [&](const char* name, SIZE_T& out) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(line, name, n) == 0) out = static_cast<SIZE_T>(std::strtoull(line + n, nullptr, 10)) * 1024;
  };
  while (std::fgets(line, sizeof(line), f)) {
    kib("VmHWM:", counters->PeakWorkingSetSize);
    kib("VmRSS:", counters->WorkingSetSize);
    kib("VmData:", counters->PagefileUsage);
    kib("VmPeak:", counters->PeakPagefileUsage);
  }
  std::fclose(f);
  return TRUE;
}
