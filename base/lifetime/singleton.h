// Lifetime singletons: process-wide objects (per module) created on first use, exactly once even when
// several threads ask at once, and destroyed by an exit action of the type's longevity.
//
//   using cache = plx::lifetime::basic_singleton<my_cache, plx::lifetime::const_longevity_traits<10>>;
//   my_cache& c = cache::instance();
//
// The record of each singleton is a constinit static, zero before any code runs. After creation an access
// costs one read of the published pointer and the check of the object pointer; no lock is taken.
//
// Thread safety: any thread. One creator; other first users wait on the creation event; a creation failure
// is kept and thrown again to every later user; a use after the exit action ran throws
// object_already_destroyed.
#pragma once

#include <exception>
#include <memory>

#include "base/lifetime/at_exit_action_node.h"
#include "base/lifetime/exit_actions.h"
#include "base/lifetime/lifetime_object.h"
#include "platform/objects/objects.h"

namespace plx::lifetime {

template <unsigned N>
struct const_longevity_traits {
  static constexpr unsigned longevity() noexcept { return N; }
};

template <class T>
struct default_object_traits {
  static T* create() { return new T(); }
  static void destroy(T* object) noexcept { delete object; }
};

namespace impl {

// The exit action of a singleton: frees a stored failure, then destroys the object.
template <class T, class ObjectTraits>
void destroy_lifetime_object(lifetime_object& holder) {
  delete holder.failure.exchange(nullptr);
  void* object = holder.object.exchange(nullptr);
  if (object && object != failed_value()) ObjectTraits::destroy(static_cast<T*>(object));
}

// The creation protocol over any record; basic_singleton passes its static one.
template <class T, class LongevityTraits, class ObjectTraits>
lifetime_object& create_lifetime_object(lifetime_object& holder) {
  // The fast path is one read: a published record passed the static-storage check when it was created.
  if (holder.published.load(std::memory_order_acquire)) return holder;
  check_static_storage(holder);

  creation_event* event = nullptr;
  if (!acquire_creation_event(holder, event)) {
    if (event) {
      WaitForSingleObject(event->event, INFINITE);
      release_creation_event(event);
    }
    return holder;
  }

  T* object = nullptr;
  try {
    object = ObjectTraits::create();
    check_static_storage(holder);
    at_exit_actions::register_action(create_at_exit_action_node(
        LongevityTraits::longevity(), [&holder] { destroy_lifetime_object<T, ObjectTraits>(holder); }));
  } catch (...) {
    if (object) ObjectTraits::destroy(object);
    delete holder.failure.exchange(new std::exception_ptr(std::current_exception()));
    lifetime_creation_monitor_holder::set_created(holder, failed_value());
    throw;
  }
  lifetime_creation_monitor_holder::set_created(holder, object);
  holder.published.store(object, std::memory_order_release);
  return holder;
}

}  // namespace impl

template <class T, class LongevityTraits, class ObjectTraits = default_object_traits<T>>
class basic_singleton {
 public:
  // The record, after the object exists (created here when needed).
  static impl::lifetime_object& create_lifetime_object() {
    return impl::create_lifetime_object<T, LongevityTraits, ObjectTraits>(holder_);
  }
  static T& instance() { return *static_cast<T*>(impl::get_created_object(create_lifetime_object())); }
  // True while a successfully created object exists (not yet destroyed); creates nothing.
  static bool is_created() noexcept {
    void* object = holder_.object.load(std::memory_order_acquire);
    return object && object != impl::failed_value();
  }

 private:
  constinit static inline impl::lifetime_object holder_{};
};

}  // namespace plx::lifetime
