// A shared pointer that several threads may read and replace. All atomic_shared_ptr objects of the module
// share one lock (a critical section with spin count 4000, a lifetime singleton of longevity 10, so it
// outlives every holder); it guards only the copy or the swap, and a replaced object is released after the
// lock is left, so no destructor ever runs under it.
//
// Thread safety: load and store from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "tasks/threading/critical_section.h"

namespace plx::tasklib {

namespace impl::shared_ptr_atomic_lock {
threading::critical_section& get_shared_ptr_atomic_mutex();
}  // namespace impl::shared_ptr_atomic_lock

template <class T>
class atomic_shared_ptr {
 public:
  atomic_shared_ptr() noexcept = default;
  explicit atomic_shared_ptr(std::shared_ptr<T> value) noexcept : value_(std::move(value)) {}
  atomic_shared_ptr(const atomic_shared_ptr&) = delete;
  atomic_shared_ptr& operator=(const atomic_shared_ptr&) = delete;

  std::shared_ptr<T> load() const {
    const std::lock_guard<threading::critical_section> guard(impl::shared_ptr_atomic_lock::get_shared_ptr_atomic_mutex());
    return value_;
  }

  void store(std::shared_ptr<T> value) {
    {
      const std::lock_guard<threading::critical_section> guard(
          impl::shared_ptr_atomic_lock::get_shared_ptr_atomic_mutex());
      value_.swap(value);
    }
    // `value` now holds the old pointer and is released here, outside the lock.
  }

  // Stores `desired` when the held pointer is still `expected`; otherwise `expected` receives the held one.
  bool compare_exchange(std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
    std::shared_ptr<T> old;
    {
      const std::lock_guard<threading::critical_section> guard(
          impl::shared_ptr_atomic_lock::get_shared_ptr_atomic_mutex());
      if (value_ != expected) {
        expected = value_;
        return false;
      }
      old.swap(value_);
      value_ = std::move(desired);
    }
    return true;
  }

 private:
  std::shared_ptr<T> value_;
};

}  // namespace plx::tasklib
