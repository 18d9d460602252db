// Mutexes: proxies and the Create/Open/Release entry points.
#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/detail/object_owner.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/base/errors.h"
#include "platform/objects/objects.h"

namespace plx::platform::detail {

namespace {

// How often a waiter re-checks whether the owning process still lives: a killed process sends no notice.
constexpr std::int64_t k_owner_poll_ns = 30'000'000;

// Mutex state lives in a shared entry of the kernel region, and a proxy object per handle lookup
// works on that entry. A wait asks signalled whether the calling thread may have the mutex and
// then calls acquire, which records the owner or deepens a recursive hold. release_mutex undoes
// one hold at a time under the kernel lock and wakes waiters at the last one. Owned proxies are
// also remembered and forgotten outside the entry, so both records must change together.
class mutex_object final : public kernel_object {
 public:
  using kernel_object::kernel_object;
  object_kind kind() const override { return object_kind::mutex; }

  bool signalled(kernel_region& r) override {
    shared_object& m = entry(r);
    if (m.owner_tid == 0 || owned_by_calling_thread(m)) return true;
    return abandon_if_owner_dead(r, m);
  }

  acquire_result acquire(kernel_region& r) override {
    shared_object& m = entry(r);
    // No check of who owns it is made here, so acquire must follow a signalled that returned true;
    // otherwise this would deepen another thread's hold.
    if (m.owner_tid != 0) {  // recursive acquisition by the owner
      ++m.recursion;
      return acquire_result::acquired;
    }
    take_ownership(m);
    remember_owned(shared_from_this());
    // The flag is cleared as it is reported, so one wait gets the abandoned result and the next
    // owner a plain acquired. The caller owns the mutex either way.
    if (m.abandoned) {
      m.abandoned = 0;
      return acquire_result::abandoned;
    }
    return acquire_result::acquired;
  }

  std::int64_t poll_interval_ns() const override { return k_owner_poll_ns; }
};

std::shared_ptr<kernel_object> make_mutex(std::shared_ptr<kernel_mapping> m, object_place place) {
  return std::make_shared<mutex_object>(std::move(m), place);
}

const bool k_registered = [] {
  register_proxy_factory(object_kind::mutex, make_mutex);
  return true;
}();

HANDLE create_mutex(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, bool initial_owner, DWORD access) {
  (void)k_registered;
  create_request request;
  request.type = object_type::mutex;
  request.name = name;
  request.access = access;
  request.inherit = attributes && attributes->bInheritHandle;
  // Ownership is granted only to the creator of a new mutex, never to an opener of an existing name.
  request.init = [&](shared_object& m) {
    if (initial_owner) {
      take_ownership(m);
    } else {
      m.signaled = 1;
    }
  };
  // init fills in only the shared entry; the proxy has to be remembered as well, as acquire does,
  // to match the forget_owned in release_mutex.
  if (initial_owner) request.made = remember_owned;
  return create_or_open_object(request, make_mutex);
}

}  // namespace

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name) {
  return create_mutex(attributes, name, initial_owner != FALSE, MUTEX_ALL_ACCESS);
}

HANDLE WINAPI CreateMutexExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desired_access) {
  if (flags & ~CREATE_MUTEX_INITIAL_OWNER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return create_mutex(attributes, name, flags & CREATE_MUTEX_INITIAL_OWNER, desired_access);
}

HANDLE WINAPI OpenMutexW(DWORD desired_access, BOOL inherit, LPCWSTR name) {
  create_request request;
  request.type = object_type::mutex;
  request.name = name;
  request.open_only = true;
  request.access = desired_access;
  request.inherit = inherit != FALSE;
  return create_or_open_object(request, make_mutex);
}

namespace plx::platform::detail {

HANDLE open_mutex_key(const std::string& key, ACCESS_MASK access, bool inherit) {
  create_request request;
  request.type = object_type::mutex;
  request.key = key;
  request.open_only = true;
  request.access = access;
  request.inherit = inherit;
  return create_or_open_object(request, make_mutex);
}

// Returns an error code; ReleaseMutex turns it into the last error.
DWORD release_mutex(HANDLE mutex, LONG* previous_count) {
  auto proxy = lookup_kernel_object(mutex, object_kind::mutex);
  if (!proxy) return GetLastError();
  kernel_lock lock(*proxy->mapping());
  shared_object& m = proxy->entry(lock.region());
  if (!owned_by_calling_thread(m)) return ERROR_NOT_OWNER;
  // Taken before the decrement: a mutex held once gives 0, one held three times gives -2.
  if (previous_count) *previous_count = 1 - static_cast<LONG>(m.recursion);
  // Inner releases only lower the count. At zero the owner fields are cleared and the mutex marked
  // signalled before the waiters are woken, so that they find it free.
  if (--m.recursion == 0) {
    m.owner_pid = 0;
    m.owner_tid = 0;
    m.owner_start = 0;
    m.signaled = 1;
    forget_owned(*proxy);
    wake_waiters(lock.region(), m.wait_head);
  }
  return ERROR_SUCCESS;
}

}  // namespace plx::platform::detail

BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  const DWORD rc = release_mutex(mutex, nullptr);
  if (rc == ERROR_SUCCESS) return TRUE;
  SetLastError(rc);
  return FALSE;
}
