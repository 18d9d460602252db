// The desktops of this process's threads: the process's initial handle to its session's "Default", the desktop
// each thread was put on, and the calls that depend on them.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gui/desktops/desktops.h"
#include "platform/gui/detail/desktop_objects.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/gui/detail/window_desktop_link.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/processes/threads/threads.h"

namespace plx::platform::detail {

namespace {

struct thread_desktop {
  HDESK handle = nullptr;
  std::shared_ptr<desktop_object> desktop;  // keeps the desktop alive while the thread is on it
};

// Lock order: this lock before the handle table's and the kernel region's.
struct process_desktops {
  std::mutex lock;
  HDESK initial = nullptr;
  std::map<DWORD, thread_desktop> threads;
};

process_desktops& state() {
  static auto* s = new process_desktops;
  return *s;
}

void forget_thread(DWORD tid) {
  std::shared_ptr<desktop_object> dropped;  // released after the lock: its end takes the kernel lock
  process_desktops& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.threads.find(tid);
  if (it == s.threads.end()) return;
  dropped = std::move(it->second.desktop);
  s.threads.erase(it);
}

// A thread that ends leaves its desktop, which then no longer lives on its account.
struct thread_end_watch {
  DWORD tid = 0;
  ~thread_end_watch() {
    if (tid) forget_thread(tid);
  }
};
thread_local thread_end_watch t_end_watch;

// The handle table forgets its handles at a machine switch; so does this.
const bool k_registered = [] {
  register_detach_hook([] {
    std::map<DWORD, thread_desktop> dropped;
    process_desktops& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    dropped.swap(s.threads);
    s.initial = nullptr;
  });
  return true;
}();

// The process's handle to "Default" (lock held), opened with whatever its DACL allows and protected from
// CloseHandle.
HDESK initial_desktop(process_desktops& s) {
  (void)k_registered;
  if (s.initial) return s.initial;
  desktop_request request;
  request.name = L"Default";
  request.access = MAXIMUM_ALLOWED;
  request.unchecked = true;
  HDESK handle = open_desktop(request);
  if (!handle) return nullptr;
  SetHandleInformation(handle, HANDLE_FLAG_PROTECT_FROM_CLOSE, HANDLE_FLAG_PROTECT_FROM_CLOSE);
  s.initial = handle;
  return handle;
}

bool thread_of_this_process(DWORD tid) {
  if (tid == GetCurrentThreadId()) return true;
  std::error_code ec;
  return tid != 0 && std::filesystem::exists(
                        "/proc/self/task/" + std::to_string(host_thread_id(static_cast<std::int32_t>(tid))), ec);
}

}  // namespace

std::uint64_t current_thread_desktop() {
  process_desktops& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.threads.find(GetCurrentThreadId());
  return it == s.threads.end() ? 0 : it->second.desktop->id;
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

HDESK WINAPI GetThreadDesktop(DWORD thread_id) {
  if (!thread_of_this_process(thread_id)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  process_desktops& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.threads.find(thread_id);
  return it != s.threads.end() ? it->second.handle : initial_desktop(s);
}

BOOL WINAPI SetThreadDesktop(HDESK desktop) {
  auto target = lookup_desktop(desktop);
  if (!target) return FALSE;
  const DWORD tid = GetCurrentThreadId();
  // The windows answer without any lock of ours held.
  if (target->id != current_thread_desktop() && thread_owns_windows(tid)) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  std::shared_ptr<desktop_object> previous;  // released after the lock
  {
    process_desktops& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (lookup_desktop(desktop) != target) return FALSE;  // closed meanwhile
    thread_desktop& slot = s.threads[tid];
    previous = std::move(slot.desktop);
    slot = thread_desktop{desktop, std::move(target)};
  }
  t_end_watch.tid = tid;
  return TRUE;
}

BOOL WINAPI CloseDesktop(HDESK desktop) {
  if (!lookup_desktop(desktop)) return FALSE;
  process_desktops& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  bool busy = desktop == s.initial;
  for (const auto& [tid, on] : s.threads) busy = busy || on.handle == desktop;
  if (busy) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  return remove_handle(desktop) ? TRUE : FALSE;
}
