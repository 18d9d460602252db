// The wait functions: any/all waits over detail::waitable objects of one machine region (a wait for any
// one also over two regions, for a test process that went on in its machine's next boot or on another), and
// SignalObjectAndWait.
#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <optional>

#include <time.h>

#include "platform/objects/detail/bounded_tries.h"
#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/objects/detail/waitable.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/objects/objects.h"

namespace plx::platform::detail {

namespace {

// How long a wait on an object that another process changes looks at it before it sleeps: in a handshake
// between processes the answer mostly comes within a few microseconds while both run, where the wake of a
// sleeping thread on another processor costs tens of them. Waits within one process sleep at once (their
// wakes cost the same, but the engine has many such waits and a loaded machine no processor to spare).
constexpr std::int64_t k_look_before_sleep_ns = 50'000;

// Trivially destructible, for waits at thread exit.
thread_local try_budget t_looks;

// Looks at the one object of a wait, without the lock, until its state may have changed, the time passes or
// the tries stop paying (bounded_tries.h); the wait then takes its usual way.
void look_before_sleep(waitable& obj, std::int64_t deadline) {
  if (!obj.changed_by_other_processes() || !t_looks.may_try()) return;
  std::int64_t until = monotonic_ns() + k_look_before_sleep_ns;
  if (deadline != 0) until = std::min(until, deadline);
  try_until(t_looks, until, [&obj] {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
    return obj.poll_unlocked() != waitable::k_not_satisfied ? 1 : 0;
  });
}

DWORD fail(DWORD error) {
  SetLastError(error);
  return WAIT_FAILED;
}

// Access a handle must carry to be waited on; objects of other families decide for themselves.
bool may_wait_on(waitable& obj) {
  const bool needs_synchronize = obj.as_kernel_object() || obj.kind() == object_kind::process ||
                                 obj.kind() == object_kind::thread;
  return !needs_synchronize || (obj.access & SYNCHRONIZE) != 0;
}

// The objects of one wait, on the waiting thread's stack: a wait allocates nothing, and makes only the
// references it holds.
class wait_objects {
 public:
  using item = std::shared_ptr<waitable>;
  wait_objects() {}
  ~wait_objects() {
    for (std::size_t i = 0; i < size_; ++i) items_[i].~item();
  }
  wait_objects(const wait_objects&) = delete;
  wait_objects& operator=(const wait_objects&) = delete;
  void push_back(item object) { new (&items_[size_++]) item(std::move(object)); }
  std::size_t size() const { return size_; }
  const item& operator[](std::size_t i) const { return items_[i]; }
  const item* begin() const { return items_; }
  const item* end() const { return items_ + size_; }

 private:
  union {
    item items_[MAXIMUM_WAIT_OBJECTS];
  };
  std::size_t size_ = 0;
};

// The waitable object behind a handle (pseudo handles too), with the last error of a wait that cannot use it.
std::shared_ptr<waitable> waitable_of(HANDLE handle, DWORD& error) {
  std::shared_ptr<object> obj = is_pseudo_handle(handle) ? resolve_pseudo_handle(handle) : lookup_handle(handle);
  waitable* w = obj ? obj->as_waitable() : nullptr;
  if (!w) {
    error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (!may_wait_on(*w)) {
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  return std::shared_ptr<waitable>(std::move(obj), w);
}

// Lock held: an unnamed object of this process has one proxy, a region entry may have several.
bool same_object(waitable& a, waitable& b) {
  if (&a == &b) return true;
  const kernel_object* ka = a.as_kernel_object();
  const kernel_object* kb = b.as_kernel_object();
  return ka && kb && !ka->local() && !kb->local() && ka->mapping() == kb->mapping() && ka->index() == kb->index();
}

bool has_duplicates(const wait_objects& objects) {
  for (std::size_t i = 0; i < objects.size(); ++i) {
    for (std::size_t j = i + 1; j < objects.size(); ++j) {
      if (same_object(*objects[i], *objects[j])) return true;
    }
  }
  return false;
}

// Brackets the wait for objects that track what happened while a thread waited (event pulses).
class wait_scope {
 public:
  wait_scope(kernel_region& r, const wait_objects& objects) : objects_(objects) {
    for (const auto& o : objects_) {
      if (kernel_object* k = o->as_kernel_object()) k->begin_wait(r);
    }
  }
  void end(kernel_region& r) {
    for (const auto& o : objects_) {
      if (kernel_object* k = o->as_kernel_object()) k->end_wait(r);
    }
  }

 private:
  const wait_objects& objects_;
};

// How long, in host time, a timed-out wait still waits for an object that is settling, and how often it looks.
constexpr std::int64_t k_settling_bound_ns = 10'000'000'000;
constexpr std::int64_t k_settling_poll_ns = 5'000'000;

// One look at the objects under the lock: the wait's result when it is satisfied, or WAIT_TIMEOUT.
DWORD try_satisfy(kernel_region& r, const wait_objects& objects, bool all) {
  if (all) {
    for (const auto& o : objects) {
      if (!o->signalled(r)) return WAIT_TIMEOUT;
    }
    DWORD result = WAIT_OBJECT_0;
    for (DWORD i = 0; i < objects.size(); ++i) {
      if (objects[i]->acquire(r) == acquire_result::abandoned && result == WAIT_OBJECT_0) {
        result = WAIT_ABANDONED_0 + i;
      }
    }
    return result;
  }
  for (DWORD i = 0; i < objects.size(); ++i) {
    if (objects[i]->signalled(r)) {
      return objects[i]->acquire(r) == acquire_result::abandoned ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
    }
  }
  return WAIT_TIMEOUT;
}

// How often a wait over objects of two regions looks at them again.
constexpr std::int64_t k_across_regions_poll_ns = 1'000'000;

// A wait for any one of objects that live in different regions: a test process that went on in its machine's
// next boot, or on another machine, keeps its objects of the earlier one (machine/machine.h). No wait list
// spans two regions, so the wait looks at each object under its own region's lock, and between the looks
// sleeps a little.
DWORD wait_any_across_regions(const wait_objects& objects, DWORD milliseconds) {
  const std::int64_t deadline =
      milliseconds == INFINITE || milliseconds == 0 ? 0 : monotonic_ns() + real_ns_for_machine_ms(milliseconds);
  const auto bracket = [&](bool begin) {
    for (const auto& o : objects) {
      kernel_object* k = o->as_kernel_object();
      if (!k) continue;
      kernel_lock lock(*k->mapping());
      if (begin) {
        k->begin_wait(lock.region());
      } else {
        k->end_wait(lock.region());
      }
    }
  };
  const auto look = [&]() -> DWORD {
    for (DWORD i = 0; i < objects.size(); ++i) {
      kernel_lock lock(*objects[i]->mapping());
      if (!objects[i]->signalled(lock.region())) continue;
      return objects[i]->acquire(lock.region()) == acquire_result::abandoned ? WAIT_ABANDONED_0 + i
                                                                              : WAIT_OBJECT_0 + i;
    }
    return WAIT_TIMEOUT;
  };
  bracket(true);
  DWORD result = look();
  while (result == WAIT_TIMEOUT && milliseconds != 0) {
    std::int64_t sleep_ns = k_across_regions_poll_ns;
    if (deadline != 0) {
      const std::int64_t left = deadline - monotonic_ns();
      if (left <= 0) break;
      sleep_ns = std::min(sleep_ns, left);
    }
    const timespec pause{0, static_cast<long>(sleep_ns)};
    ::nanosleep(&pause, nullptr);
    result = look();
  }
  bracket(false);
  return result;
}

DWORD wait_for(DWORD count, const HANDLE* handles, bool all, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) return fail(ERROR_INVALID_PARAMETER);
  wait_objects objects;
  for (DWORD i = 0; i < count; ++i) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<waitable> w = waitable_of(handles[i], error);
    if (!w) return fail(error);
    objects.push_back(std::move(w));
  }
  // The common case of a wait on an object already in its state (a set manual-reset event) takes no lock.
  const int quick = count == 1 ? objects[0]->poll_unlocked() : waitable::k_ask_under_lock;
  if (quick == waitable::k_satisfied) return WAIT_OBJECT_0;
  if (quick == waitable::k_not_satisfied && milliseconds == 0) return WAIT_TIMEOUT;
  const std::shared_ptr<kernel_mapping> mapping = objects[0]->mapping();
  for (const auto& o : objects) {
    if (o->mapping() == mapping) continue;
    if (all) return fail(ERROR_INVALID_PARAMETER);  // no one lock makes a wait for all atomic over two regions
    return wait_any_across_regions(objects, milliseconds);
  }
  std::int64_t poll_ns = -1;
  for (const auto& o : objects) {
    const std::int64_t p = o->poll_interval_ns();
    if (p >= 0 && (poll_ns < 0 || p < poll_ns)) poll_ns = p;
  }
  const bool infinite = milliseconds == INFINITE;
  // A zero timeout looks once and reads no clock.
  const std::int64_t deadline =
      infinite || milliseconds == 0 ? 0 : monotonic_ns() + real_ns_for_machine_ms(milliseconds);
  if (quick == waitable::k_not_satisfied) look_before_sleep(*objects[0], deadline);

  kernel_region& r = mapping->region();
  std::optional<wait_scope> scope;
  // Linked into the objects' wait lists only once the wait has to sleep.
  std::uint32_t waiter = 0;
  const auto stop = [&] {
    if (waiter) {
      for (DWORD i = 0; i < count; ++i) unlink_wait_block(r, waiter, i, objects[i]->waiters(r).head);
      release_waiter(r, waiter);
    }
    scope->end(r);
  };
  for (;;) {
    std::int64_t sleep_ns = poll_ns;
    std::uint32_t seen = 0;
    {
      kernel_lock lock(*mapping);
      if (!scope) {
        if (all && has_duplicates(objects)) return fail(ERROR_INVALID_PARAMETER);
        scope.emplace(r, objects);
      }
      const DWORD result = try_satisfy(r, objects, all);
      if (result != WAIT_TIMEOUT) {
        stop();
        return result;
      }
      if (!infinite) {
        const std::int64_t now = monotonic_ns();
        const std::int64_t left = milliseconds == 0 ? 0 : deadline - now;
        if (left <= 0) {
          // A process's teardown costs host time that Windows does not spend: it does not run out a wait.
          const bool settling = milliseconds != 0 && now - deadline < k_settling_bound_ns &&
                                std::any_of(objects.begin(), objects.end(), [&](const auto& o) {
                                  return !o->signalled(r) && o->settling(r);
                                });
          if (!settling) {
            stop();
            return WAIT_TIMEOUT;
          }
          sleep_ns = sleep_ns < 0 ? k_settling_poll_ns : std::min(sleep_ns, k_settling_poll_ns);
        } else {
          sleep_ns = sleep_ns < 0 ? left : std::min(sleep_ns, left);
        }
      }
      if (!waiter) {
        waiter = claim_waiter(r);
        if (!waiter) {
          scope->end(r);
          return fail(ERROR_NO_SYSTEM_RESOURCES);
        }
        for (DWORD i = 0; i < count; ++i) {
          const wait_list list = objects[i]->waiters(r);
          if (list.head) link_wait_block(r, waiter, i, *list.head, list.owner);
        }
        // Changes made without the lock (an event's set) store, then look for waiters: once linked, look at
        // the objects again, so that such a change either finds this waiter or is seen here.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const DWORD again = try_satisfy(r, objects, all);
        if (again != WAIT_TIMEOUT) {
          stop();
          return again;
        }
      }
      seen = prepare_sleep(r, waiter);
    }
    sleep_on_waiter(r, waiter, seen, sleep_ns);
  }
}

}  // namespace

}  // namespace plx::platform::detail

namespace plx::platform::detail {

std::size_t threads_waiting_on(HANDLE handle) {
  auto w = std::dynamic_pointer_cast<waitable>(lookup_handle(handle));
  if (!w) return 0;
  kernel_lock lock(*w->mapping());
  const wait_list list = w->waiters(lock.region());
  return list.head ? count_waiters(lock.region(), *list.head) : 0;
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return wait_for(1, &handle, false, milliseconds);
}

DWORD WINAPI WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable) {
  (void)alertable;  // nothing queues APCs on this machine
  return wait_for(1, &handle, false, milliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
  return wait_for(count, handles, wait_all != FALSE, milliseconds);
}

DWORD WINAPI WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                      BOOL alertable) {
  (void)alertable;
  return wait_for(count, handles, wait_all != FALSE, milliseconds);
}

DWORD WINAPI SignalObjectAndWait(HANDLE to_signal, HANDLE to_wait_on, DWORD milliseconds, BOOL alertable) {
  std::shared_ptr<object> obj = lookup_handle(to_signal);
  if (!obj) return WAIT_FAILED;
  BOOL signalled = FALSE;
  switch (obj->kind()) {
    case object_kind::event:
      signalled = SetEvent(to_signal);
      break;
    case object_kind::mutex:
      signalled = ReleaseMutex(to_signal);
      break;
    case object_kind::semaphore:
      signalled = ReleaseSemaphore(to_signal, 1, nullptr);
      break;
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
  }
  if (!signalled) return WAIT_FAILED;
  return WaitForSingleObjectEx(to_wait_on, milliseconds, alertable);
}
