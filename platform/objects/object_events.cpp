// Events: proxies and the Create/Open/Set/Reset/Pulse entry points. An event's signalled word is changed
// atomically: a set of a set event, a reset of a reset one, a set that no thread waits for, any reset and a wait
// on a set manual-reset event take no lock (object_kernel.h says how a state that moves meanwhile is handled).
#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/base/errors.h"
#include "platform/objects/objects.h"

namespace plx::platform::detail {

namespace {

// Pulse generations this thread saw when its current waits began, per proxy waited on.
struct pulse_watch {
  const kernel_object* event;
  std::uint32_t generation;
};
// A thread waits on at most MAXIMUM_WAIT_OBJECTS objects at a time. Trivially destructible, so that waits
// made while the thread's (or at exit the main thread's) thread-locals are being destroyed still work.
struct pulse_watch_list {
  pulse_watch items[2 * MAXIMUM_WAIT_OBJECTS];
  std::size_t size;

  pulse_watch* begin() { return items; }
  pulse_watch* end() { return items + size; }
  void push_back(const pulse_watch& w) {
    if (size < std::size(items)) items[size++] = w;
  }
  void erase(pulse_watch* at) {
    std::copy(at + 1, end(), at);
    --size;
  }
};
thread_local pulse_watch_list t_pulse_watches{};

const pulse_watch* watch_of(const kernel_object* event) {
  for (pulse_watch* it = t_pulse_watches.end(); it != t_pulse_watches.begin();) {
    --it;
    if (it->event == event) return it;
  }
  return nullptr;
}

std::uint32_t pulse_generation(const shared_object& e) { return static_cast<std::uint32_t>(e.count); }

std::atomic_ref<std::uint32_t> signal_word(shared_object& e) { return std::atomic_ref<std::uint32_t>(e.signaled); }
std::uint32_t load_signal(const shared_object& e) {
  return std::atomic_ref<const std::uint32_t>(e.signaled).load(std::memory_order_seq_cst);
}

class event_object final : public kernel_object {
 public:
  using kernel_object::kernel_object;
  object_kind kind() const override { return object_kind::event; }

  bool signalled(kernel_region& r) override {
    const shared_object& e = entry(r);
    return load_signal(e) || pulsed_since_wait(e);
  }

  acquire_result acquire(kernel_region& r) override {
    shared_object& e = entry(r);
    if (!e.manual_reset && signal_word(e).exchange(0, std::memory_order_seq_cst) == 0) {
      e.max_count = 0;  // this waiter took the pulse
    }
    return acquire_result::acquired;
  }

  // Waiting changes a set manual-reset event in nothing; the type and the mode never change.
  int poll_unlocked() const override {
    const shared_object* e = place();
    if (!e) return k_ask_under_lock;
    if (load_signal(*e)) return e->manual_reset ? k_satisfied : k_ask_under_lock;
    return k_not_satisfied;
  }

  bool changed_by_other_processes() const override {
    const shared_object* e = place();
    const kernel_region& r = mapping()->region();
    const std::less<const shared_object*> before;
    return e && !before(e, std::begin(r.objects)) && before(e, std::end(r.objects));
  }

  void begin_wait(kernel_region& r) override {
    t_pulse_watches.push_back({this, pulse_generation(entry(r))});
  }

  void end_wait(kernel_region&) override {
    for (pulse_watch* it = t_pulse_watches.end(); it != t_pulse_watches.begin();) {
      --it;
      if (it->event == this) {
        t_pulse_watches.erase(it);
        break;
      }
    }
  }

 private:
  bool pulsed_since_wait(const shared_object& e) const {
    const pulse_watch* w = watch_of(this);
    if (!w || w->generation == pulse_generation(e)) return false;
    return e.manual_reset || e.max_count != 0;
  }
};

std::shared_ptr<kernel_object> make_event(std::shared_ptr<kernel_mapping> m, object_place place) {
  return std::make_shared<event_object>(std::move(m), place);
}

const bool k_registered = [] {
  register_proxy_factory(object_kind::event, make_event);
  return true;
}();

HANDLE create_event(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, bool manual, bool initial, DWORD access) {
  (void)k_registered;
  create_request request;
  request.type = object_type::event;
  request.name = name;
  request.access = access;
  request.inherit = attributes && attributes->bInheritHandle;
  request.init = [&](shared_object& e) {
    e.manual_reset = manual ? 1 : 0;
    e.signaled = initial ? 1 : 0;
  };
  return create_or_open_object(request, make_event);
}

// The event behind a handle that may be changed through it; null with the last error set otherwise.
std::shared_ptr<kernel_object> modifiable_event(HANDLE handle) {
  auto event = lookup_kernel_object(handle, object_kind::event);
  if (event && !(event->access & EVENT_MODIFY_STATE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return event;
}

// Runs `change` on the event's entry under the lock and wakes the event's waiters when it says that a wait
// may now be satisfied.
template <typename F>
void change_locked(kernel_object& event, F change) {
  kernel_lock lock(*event.mapping());
  shared_object& e = event.entry(lock.region());
  if (change(e)) wake_waiters(lock.region(), e.wait_head);
}

// Sets the event. Without the lock when it was set already, or when no thread waits on it: a waiter links
// itself before its last look (wait_lists.h), so a set that finds no waiter after its store is seen by it.
void set_event(kernel_object& event) {
  if (shared_object* e = event.place()) {
    const bool was_set = signal_word(*e).exchange(1, std::memory_order_seq_cst) != 0;
    const bool waited_on = list_has_waiters(e->wait_head);
    if (event.place() == e) {
      if (was_set || !waited_on) return;
      change_locked(event, [](shared_object&) { return true; });  // set by this call: wake its waiters
      return;
    }
  }
  change_locked(event, [](shared_object& e) {
    signal_word(e).store(1, std::memory_order_seq_cst);
    return true;
  });
}

}  // namespace

bool signal_event_object(const std::shared_ptr<object>& event) {
  auto k = std::dynamic_pointer_cast<kernel_object>(event);
  if (!k || event->kind() != object_kind::event) return false;
  set_event(*k);
  return true;
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state, LPCWSTR name) {
  return create_event(attributes, name, manual_reset != FALSE, initial_state != FALSE, EVENT_ALL_ACCESS);
}

HANDLE WINAPI CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desired_access) {
  if (flags & ~(CREATE_EVENT_MANUAL_RESET | CREATE_EVENT_INITIAL_SET)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return create_event(attributes, name, flags & CREATE_EVENT_MANUAL_RESET, flags & CREATE_EVENT_INITIAL_SET,
                      desired_access);
}

HANDLE WINAPI OpenEventW(DWORD desired_access, BOOL inherit, LPCWSTR name) {
  create_request request;
  request.type = object_type::event;
  request.name = name;
  request.open_only = true;
  request.access = desired_access;
  request.inherit = inherit != FALSE;
  return create_or_open_object(request, make_event);
}

BOOL WINAPI SetEvent(HANDLE handle) {
  const std::shared_ptr<kernel_object> event = modifiable_event(handle);
  if (!event) return FALSE;
  set_event(*event);
  return TRUE;
}

// A reset satisfies no wait: nobody is woken, and no lock is needed.
BOOL WINAPI ResetEvent(HANDLE handle) {
  const std::shared_ptr<kernel_object> event = modifiable_event(handle);
  if (!event) return FALSE;
  if (shared_object* e = event->place()) {
    if (load_signal(*e) == 0) return TRUE;
    // An exchange, not a store: it reads the set it undoes, so what the setter did before is seen here.
    signal_word(*e).exchange(0, std::memory_order_seq_cst);
    if (event->place() == e) return TRUE;
  }
  change_locked(*event, [](shared_object& e) {
    signal_word(e).store(0, std::memory_order_seq_cst);
    return false;
  });
  return TRUE;
}

BOOL WINAPI PulseEvent(HANDLE handle) {
  const std::shared_ptr<kernel_object> event = modifiable_event(handle);
  if (!event) return FALSE;
  change_locked(*event, [](shared_object& e) {
    // Threads waiting now see the generation move on; one of them (auto-reset) or all take the pulse.
    e.count = static_cast<std::int32_t>(pulse_generation(e) + 1);
    e.max_count = e.manual_reset ? 0 : 1;
    signal_word(e).store(0, std::memory_order_seq_cst);
    return true;
  });
  return TRUE;
}
