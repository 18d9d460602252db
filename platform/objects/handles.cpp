#include "platform/objects/handles.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/errors.h"
#include "platform/machine/detail/machine_attach.h"
#include "platform/machine/machine.h"
#include "platform/objects/detail/object_kernel.h"

namespace plx::platform::detail {

namespace {

struct entry {
  std::shared_ptr<object> obj;
  DWORD flags = 0;
};

// Every wait and every event call looks a handle up: lookups share the lock, changes take it alone.
struct table {
  std::shared_mutex lock;
  std::unordered_map<ULONG_PTR, entry> entries;
  ULONG_PTR next = 4;
};

table& the_table() {
  static auto* t = new table;
  return *t;
}

// What the process keeps when it moves to another machine: its threads and its unnamed synchronisation
// objects, which belong to the process alone (the task library's workers wait on them for the process's
// life). Handles of what belongs to the machine (files, keys, named or inherited objects) are dropped.
bool belongs_to_process(object& obj) {
  if (obj.kind() == object_kind::thread) return true;
  const auto* proxy = dynamic_cast<kernel_object*>(&obj);
  return proxy && proxy->local();
}

const bool k_registered = [] {
  register_detach_hook([] {
    // A process going on in its machine's next boot keeps all its handles: objects of the earlier boot stay
    // in the region it still maps.
    if (reattaching_same_machine()) return;
    std::vector<entry> dropped;  // released after the lock
    table& t = the_table();
    std::lock_guard<std::shared_mutex> g(t.lock);
    for (auto it = t.entries.begin(); it != t.entries.end();) {
      if (belongs_to_process(*it->second.obj)) {
        ++it;
        continue;
      }
      dropped.push_back(std::move(it->second));
      it = t.entries.erase(it);
    }
    // The values go on from where they were: a dropped handle fails as invalid, it never names an object of
    // the new machine, and no kept value is handed out again.
  });
  return true;
}();

}  // namespace

HANDLE insert_handle(std::shared_ptr<object> obj, bool inheritable) {
  (void)k_registered;
  table& t = the_table();
  std::lock_guard<std::shared_mutex> g(t.lock);
  if (t.entries.size() >= (1u << 24)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Values are reused only after wrapping, which keeps stale handles failing for as long as possible.
  ULONG_PTR value = t.next;
  while (t.entries.count(value)) value = value + 4 > 0x3FFFFFFC ? 4 : value + 4;
  t.next = value + 4 > 0x3FFFFFFC ? 4 : value + 4;
  t.entries.emplace(value, entry{std::move(obj), inheritable ? HANDLE_FLAG_INHERIT : 0u});
  return reinterpret_cast<HANDLE>(value);
}

bool insert_handle_at(HANDLE handle, std::shared_ptr<object> obj, bool inheritable) {
  const auto value = reinterpret_cast<ULONG_PTR>(handle);
  if (value == 0 || value % 4 != 0 || value > 0x3FFFFFFC) return false;
  table& t = the_table();
  std::lock_guard<std::shared_mutex> g(t.lock);
  if (!t.entries.emplace(value, entry{std::move(obj), inheritable ? HANDLE_FLAG_INHERIT : 0u}).second) return false;
  if (t.next <= value) t.next = value + 4 > 0x3FFFFFFC ? 4 : value + 4;
  return true;
}

std::shared_ptr<object> lookup_handle(HANDLE handle) {
  table& t = the_table();
  std::shared_lock<std::shared_mutex> g(t.lock);
  auto it = t.entries.find(reinterpret_cast<ULONG_PTR>(handle));
  if (it == t.entries.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.obj;
}

bool remove_handle(HANDLE handle) {
  std::shared_ptr<object> dropped;  // released outside the lock: destructors may call back into the table
  table& t = the_table();
  {
    std::lock_guard<std::shared_mutex> g(t.lock);
    auto it = t.entries.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == t.entries.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    if (it->second.flags & HANDLE_FLAG_PROTECT_FROM_CLOSE) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    dropped = std::move(it->second.obj);
    t.entries.erase(it);
  }
  return true;
}

bool handle_inheritable(HANDLE handle) {
  table& t = the_table();
  std::shared_lock<std::shared_mutex> g(t.lock);
  auto it = t.entries.find(reinterpret_cast<ULONG_PTR>(handle));
  return it != t.entries.end() && (it->second.flags & HANDLE_FLAG_INHERIT);
}

void for_each_handle(const std::function<void(HANDLE, const std::shared_ptr<object>&, bool)>& visit) {
  std::vector<std::pair<ULONG_PTR, entry>> snapshot;
  {
    table& t = the_table();
    std::shared_lock<std::shared_mutex> g(t.lock);
    snapshot.assign(t.entries.begin(), t.entries.end());
  }
  for (const auto& [value, e] : snapshot) {
    visit(reinterpret_cast<HANDLE>(value), e.obj, (e.flags & HANDLE_FLAG_INHERIT) != 0);
  }
}

namespace {

struct pseudo_resolvers {
  std::mutex lock;
  std::function<std::shared_ptr<object>()> process;
  std::function<std::shared_ptr<object>()> thread;
};

pseudo_resolvers& the_resolvers() {
  static auto* r = new pseudo_resolvers;
  return *r;
}

}  // namespace

bool is_pseudo_handle(HANDLE handle) { return handle == k_current_process || handle == k_current_thread; }

void register_pseudo_handle(HANDLE pseudo, std::function<std::shared_ptr<object>()> resolve) {
  pseudo_resolvers& r = the_resolvers();
  std::lock_guard<std::mutex> g(r.lock);
  if (pseudo == k_current_process) r.process = std::move(resolve);
  if (pseudo == k_current_thread) r.thread = std::move(resolve);
}

std::shared_ptr<object> resolve_pseudo_handle(HANDLE pseudo) {
  std::function<std::shared_ptr<object>()> resolve;
  {
    pseudo_resolvers& r = the_resolvers();
    std::lock_guard<std::mutex> g(r.lock);
    if (pseudo == k_current_process) resolve = r.process;
    if (pseudo == k_current_thread) resolve = r.thread;
  }
  std::shared_ptr<object> obj = resolve ? resolve() : nullptr;
  if (!obj) SetLastError(ERROR_INVALID_HANDLE);
  return obj;
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

HANDLE WINAPI GetCurrentProcess() { return k_current_process; }
HANDLE WINAPI GetCurrentThread() { return k_current_thread; }

BOOL WINAPI CloseHandle(HANDLE handle) {
  if (handle == k_current_process || handle == k_current_thread) return TRUE;
  return remove_handle(handle) ? TRUE : FALSE;
}

BOOL WINAPI GetHandleInformation(HANDLE handle, LPDWORD flags) {
  table& t = the_table();
  std::shared_lock<std::shared_mutex> g(t.lock);
  auto it = t.entries.find(reinterpret_cast<ULONG_PTR>(handle));
  if (it == t.entries.end() || !flags) {
    SetLastError(it == t.entries.end() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *flags = it->second.flags;
  return TRUE;
}

BOOL WINAPI SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags) {
  table& t = the_table();
  std::lock_guard<std::shared_mutex> g(t.lock);
  auto it = t.entries.find(reinterpret_cast<ULONG_PTR>(handle));
  if (it == t.entries.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  mask &= HANDLE_FLAG_INHERIT | HANDLE_FLAG_PROTECT_FROM_CLOSE;
  it->second.flags = (it->second.flags & ~mask) | (flags & mask);
  return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, LPHANDLE target,
                            DWORD desired_access, BOOL inherit, DWORD options) {
  // Only duplication within this process is supported; other processes receive handles by inheritance.
  if (source_process != k_current_process || (target_process && target_process != k_current_process)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // A pseudo handle duplicates into a real handle of the object it stands for.
  const bool pseudo = is_pseudo_handle(source);
  std::shared_ptr<object> obj = pseudo ? resolve_pseudo_handle(source) : lookup_handle(source);
  if (!obj) return FALSE;
  if ((options & DUPLICATE_CLOSE_SOURCE) && !pseudo) remove_handle(source);
  if (!target_process) return TRUE;
  if (!target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  (void)desired_access;  // the duplicate shares the object and its granted access
  HANDLE h = insert_handle(obj, inherit != FALSE);
  if (!h) return FALSE;
  *target = h;
  return TRUE;
}
