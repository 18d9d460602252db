// The per-singleton record that lives in static storage (zero before any code runs) and the access to the
// object it holds. A singleton is created once, published, and destroyed by its exit action; a use after
// destruction or after a failed creation fails cleanly.
//
// Thread safety: `object`, `failure` and `published` are atomics read without a lock; `monitor` is guarded by
// the global lifetime lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

#include "framework/exceptions/exceptions.h"
#include "platform/base/types.h"

namespace plx::lifetime {

// The reference-counted event on which first users wait while another thread creates the singleton.
struct creation_event {
  std::atomic<LONG> count;
  HANDLE event;
};

namespace impl {

struct lifetime_object {
  std::atomic<void*> object{nullptr};                 // null, the object, or failed_value()
  std::atomic<std::exception_ptr*> failure{nullptr};  // why the creation failed, if it threw
  creation_event* monitor = nullptr;                  // null, a creation under way, or finished_monitor()
  std::uintptr_t check = 0;                           // must stay zero: only static storage guarantees it
  std::atomic<void*> published{nullptr};              // set once the creation finished: the fast path
};

inline void* failed_value() noexcept { return reinterpret_cast<void*>(std::uintptr_t{1}); }
inline creation_event* finished_monitor() noexcept {
  return reinterpret_cast<creation_event*>(std::uintptr_t{1});
}

// Throws what a use of a record without an object gets: the stored creation failure (or
// object_creation_error) after a failed creation, object_already_destroyed after destruction.
[[noreturn]] void throw_not_created(const lifetime_object& holder);

// The object of a singleton whose creation finished; throws after destruction or a failed creation. Inline:
// every use of a singleton comes here.
inline void* get_created_object(const lifetime_object& holder) {
  void* object = holder.object.load(std::memory_order_acquire);
  if (object == nullptr || object == failed_value()) throw_not_created(holder);
  return object;
}

// Throws fatal when the record is not in a module's static storage or its check word is not zero.
void check_static_storage(const lifetime_object& holder);

class lifetime_creation_monitor_holder {
 public:
  // Publishes the object (or failed_value()) and wakes the waiters.
  static void set_created(lifetime_object& holder, void* value);
};

}  // namespace impl

class object_already_destroyed : public exceptions::error {
 public:
  object_already_destroyed() : error(-1, "Object was already destroyed") {}
};

class object_creation_error : public exceptions::error {
 public:
  object_creation_error() : error(-1, "Object creation failed") {}
};

// The creation guard. Releases the caller's `event` reference (if any), then: a creation under way gives the
// caller a counted reference to its event and false; a finished creation gives no event and false; else the
// caller becomes the creator of a new event record (count 1, manual reset, not signalled) and gets true.
bool acquire_creation_event(impl::lifetime_object& holder, creation_event*& event);

// Drops one reference of a creation event record; the last closes its event and frees it.
void release_creation_event(creation_event*& event);

}  // namespace plx::lifetime
