// The creation guard of singletons: creation event records, their hand-out under the global lock, and the
// publication of a created object.
#include <memory>

#include "base/lifetime/global_lock.h"
#include "base/lifetime/lifetime_object.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/objects/objects.h"

namespace plx::lifetime {
namespace {

// The caller holds the global lock.
void release_locked(creation_event*& event) {
  creation_event* record = event;
  event = nullptr;
  if (record && record->count.fetch_sub(1) == 1) {
    CloseHandle(record->event);
    delete record;
  }
}

}  // namespace

bool acquire_creation_event(impl::lifetime_object& holder, creation_event*& event) {
  global_lock lock;
  release_locked(event);
  if (holder.monitor == impl::finished_monitor()) return false;
  if (holder.monitor) {
    holder.monitor->count.fetch_add(1);
    event = holder.monitor;
    return false;
  }
  HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!handle) throw exceptions::error(static_cast<int>(GetLastError()), "Cannot create event");
  holder.monitor = new creation_event{1, handle};
  return true;
}

void release_creation_event(creation_event*& event) {
  if (!event) return;
  global_lock lock;
  release_locked(event);
}

namespace impl {

void lifetime_creation_monitor_holder::set_created(lifetime_object& holder, void* value) {
  holder.object.store(value, std::memory_order_release);
  global_lock lock;
  if (!holder.monitor || holder.monitor == finished_monitor()) {
    throw exceptions::fatal(-1, "plx::lifetime::impl::lifetime_creation_monitor_holder::set_created");
  }
  SetEvent(holder.monitor->event);
  release_locked(holder.monitor);
  holder.monitor = finished_monitor();
}

void throw_not_created(const lifetime_object& holder) {
  if (holder.object.load(std::memory_order_acquire) == failed_value()) {
    if (std::exception_ptr* failure = holder.failure.load(std::memory_order_acquire)) {
      std::rethrow_exception(*failure);
    }
    throw object_creation_error();
  }
  throw object_already_destroyed();
}

void check_static_storage(const lifetime_object& holder) {
  HMODULE module = nullptr;
  const bool in_module =
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&holder), &module);
  if (holder.check != 0 || !in_module) {
    throw exceptions::fatal(-1,
        "lifetime_object must be allocated on static memory (static or global variable or member of such a "
        "variable).");
  }
}

}  // namespace impl
}  // namespace plx::lifetime
