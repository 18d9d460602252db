// Semaphores: proxies and the Create/Open/Release entry points.
#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/base/errors.h"
#include "platform/objects/objects.h"

namespace plx::platform::detail {

namespace {

// A semaphore is a count in a shared region entry, kept between 0 and its maximum. Waits go
// through a proxy: signalled tests for a positive count and acquire takes one unit without testing
// again, so it must follow a signalled that returned true. ReleaseSemaphore adds units under the
// kernel lock and then wakes waiters.
class semaphore_object final : public kernel_object {
 public:
  using kernel_object::kernel_object;
  object_kind kind() const override { return object_kind::semaphore; }
  bool signalled(kernel_region& r) override { return entry(r).count > 0; }
  acquire_result acquire(kernel_region& r) override {
    --entry(r).count;
    return acquire_result::acquired;
  }
};

std::shared_ptr<kernel_object> make_semaphore(std::shared_ptr<kernel_mapping> m, object_place place) {
  return std::make_shared<semaphore_object>(std::move(m), place);
}

// The constant exists for the side effect of its initialiser, which registers the factory;
// CreateSemaphoreExW mentions it so that it counts as used.
const bool k_registered = [] {
  register_proxy_factory(object_kind::semaphore, make_semaphore);
  return true;
}();

}  // namespace

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

HANDLE WINAPI CreateSemaphoreExW(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count,
                                 LPCWSTR name, DWORD flags, DWORD desired_access) {
  (void)k_registered;
  // An initial count of 0 is allowed, but the maximum must be at least 1. ReleaseSemaphore relies
  // on the count starting within these bounds.
  if (flags != 0 || maximum_count <= 0 || initial_count < 0 || initial_count > maximum_count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  create_request request;
  request.type = object_type::semaphore;
  request.name = name;
  request.access = desired_access;
  request.inherit = attributes && attributes->bInheritHandle;
  // The lambda refers to the parameters by reference, so the request must not be used after this
  // function returns.
  request.init = [&](shared_object& s) {
    s.count = initial_count;
    s.max_count = maximum_count;
  };
  return create_or_open_object(request, make_semaphore);
}

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial_count, LONG maximum_count,
                               LPCWSTR name) {
  return CreateSemaphoreExW(attributes, initial_count, maximum_count, name, 0, SEMAPHORE_ALL_ACCESS);
}

HANDLE WINAPI OpenSemaphoreW(DWORD desired_access, BOOL inherit, LPCWSTR name) {
  create_request request;
  request.type = object_type::semaphore;
  request.name = name;
  request.open_only = true;
  request.access = desired_access;
  request.inherit = inherit != FALSE;
  return create_or_open_object(request, make_semaphore);
}

BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG release_count, LONG* previous_count) {
  auto proxy = lookup_kernel_object(semaphore, object_kind::semaphore);
  if (!proxy) return FALSE;
  if (!(proxy->access & SEMAPHORE_MODIFY_STATE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (release_count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  kernel_lock lock(*proxy->mapping());
  shared_object& s = proxy->entry(lock.region());
  // Compared by subtraction because count + release_count could overflow a LONG. With a count of 3
  // and a maximum of 5, releasing 2 succeeds and releasing 3 fails, adding nothing at all.
  if (release_count > s.max_count - s.count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  // Written only on success, with the count before the release.
  if (previous_count) *previous_count = s.count;
  s.count += release_count;
  wake_waiters(lock.region(), s.wait_head);
  return TRUE;
}
