// A shared pointer that several threads may read and replace. All atomic_shared_ptr objects of the module
// share one lock (a critical section with spin count 4000, a lifetime singleton of longevity 10, so it
// outlives every holder); it guards only the copy or the swap, and a replaced object is released after the
// lock is left, so no destructor ever runs under it. An empty pointer is read, and emptied again, without the
// lock: a flag set under the lock says whether anything may be held (every task run asks for a logger that is
// mostly not there and drops a keep-alive it mostly never had, and all workers would meet in that one lock).
//
// Thread safety: load and store from any thread.
#pragma once

#include <atomic>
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
  explicit atomic_shared_ptr(std::shared_ptr<T> value) noexcept : value_(std::move(value)), held_(value_ != nullptr) {}
  atomic_shared_ptr(const atomic_shared_ptr&) = delete;
  atomic_shared_ptr& operator=(const atomic_shared_ptr&) = delete;

  std::shared_ptr<T> load() const {
    if (!held_.load(std::memory_order_acquire)) return nullptr;
    const std::lock_guard<threading::critical_section> guard(impl::shared_ptr_atomic_lock::get_shared_ptr_atomic_mutex());
    return value_;
  }

  void store(std::shared_ptr<T> value) {
    if (!value && !held_.load(std::memory_order_acquire)) return;
    {
      const std::lock_guard<threading::critical_section> guard(
          impl::shared_ptr_atomic_lock::get_shared_ptr_atomic_mutex());
      value_.swap(value);
      held_.store(value_ != nullptr, std::memory_order_release);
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
      held_.store(value_ != nullptr, std::memory_order_release);
    }
    return true;
  }

 private:
  std::shared_ptr<T> value_;
  std::atomic<bool> held_{false};  // written under the lock; false only while value_ is empty
};

}  // namespace plx::tasklib
