// Wait tasks: tasks completed by a kernel object instead of a worker. `Register` asks the thread pool (through
// the task-library module) to wait once on a handle; the pool's callback runs the task with the wait's
// outcome (timed out or signalled) and then signals its ended state. Cancelling a registered task gives the
// wait up and ends the task with canceled_exception.
//
// A wait handle must be unregistered exactly once: every handle registered and not yet unregistered is kept
// in ValidRegCallbackHandles, and a wait is unregistered only by whoever takes it out of that set. A handle
// registered twice, one removed that is not in the set and handles left at exit are each reported once per
// process (diagnostic reports, never exceptions).
//
// Thread safety: Register, cancel and the completion may race; the registration slot is read and changed
// only under the task's registration lock, so only one of them finds the wait handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/processes/threads/threads.h"
#include "tasks/processor/tasks/task.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/threading/atomic_shared_ptr.h"
#include "tasks/threading/critical_section.h"

namespace plx::tasklib {

namespace detail {

// The process-wide set of live wait handles (a lifetime singleton of longevity 10).
class ValidRegCallbackHandles {
 public:
  static constexpr unsigned longevity = 10;
  ~ValidRegCallbackHandles();

  static void add(HANDLE wait);
  // True when `wait` was in the set (and is now out of it).
  static bool remove(HANDLE wait);
  // Handles in the set now (for tests and diagnostics).
  static std::size_t count();

 private:
  static ValidRegCallbackHandles& instance();
  threading::critical_section lock_;
  std::set<HANDLE> handles_;
};

// Takes the wait out of the set and unregisters it when it was there. `completion` as for UnregisterWaitEx.
void unregister_wait(HANDLE wait, HANDLE completion);
// Reports once per process that a wait task's guard value was overwritten.
void report_corrupted_wait_task() noexcept;

// "plx::tasklib::detail::task_with_wait_object_base<void>" and "<unsigned long>".
template <class T>
constexpr const char* register_text() {
  if constexpr (std::is_void_v<T>) return "plx::tasklib::detail::task_with_wait_object_base<void>::Register";
  else return "plx::tasklib::detail::task_with_wait_object_base<unsigned long>::Register";
}

template <class T>
class task_with_wait_object_base : public task_with_value<T>, public wait_for_object_callback_ifc {
 public:
  // `keep` keeps the object behind `object` alive while the task exists (may be empty).
  task_with_wait_object_base(std::string name, HANDLE object, std::shared_ptr<void> keep)
      : task_with_value<T>(std::move(name), this_module_handle()), object_(object), keep_(std::move(keep)) {
    registration_ = self_marker();
  }

  HANDLE object() const noexcept { return object_; }

  // Registers the one wait of this task (a second call does nothing); error with the last error.
  void Register(HANDLE object, threading::duration timeout) {
    const std::lock_guard<threading::critical_section> guard(registration_lock_);
    if (registration_ != self_marker()) return;
    // The registration keeps the task alive until the pool's callback or a cancellation takes it.
    held_.store(this->shared_task());
    HANDLE wait = nullptr;
    try {
      wait = GetTasksModule()->register_wait_for_single_object(object, this, timeout, WT_EXECUTEONLYONCE);
    } catch (const exceptions::error& e) {
      held_.store(nullptr);
      throw exceptions::error(e.code(), register_text<T>());
    }
    ValidRegCallbackHandles::add(wait);
    registration_ = wait;
  }

  std::shared_ptr<task_ifc> complete(bool timed_out) override {
    // Held before the registration is taken: a cancel that finds no registration left does not wait for this
    // callback, and may drop its own references meanwhile.
    std::shared_ptr<basic_task> self = held_.load();
    unregister(nullptr);  // inside the pool's own callback: never wait for it
    timed_out_ = timed_out;
    held_.store(nullptr);
    if (!self || !this->try_take()) return nullptr;
    self->run(false);
    return self;
  }

  bool cancel() override {
    unregister(INVALID_HANDLE_VALUE);  // the callback, when it runs, is waited for
    const bool already = basic_task::cancel();
    held_.store(nullptr);
    return already;
  }

 protected:
  bool timed_out() const noexcept { return timed_out_; }

 private:
  HANDLE self_marker() noexcept { return static_cast<HANDLE>(static_cast<wait_for_object_callback_ifc*>(this)); }

  void unregister(HANDLE completion) {
    HANDLE wait = nullptr;
    {
      const std::lock_guard<threading::critical_section> guard(registration_lock_);
      // An overwritten task would hand the pool a wrong handle: say so, then withdraw what is there.
      if (guard_ != k_guard) report_corrupted_wait_task();
      wait = registration_;
      registration_ = nullptr;
    }
    if (wait && wait != self_marker()) unregister_wait(wait, completion);
  }

  static constexpr std::uint32_t k_guard = 123456789;
  std::uint32_t guard_ = k_guard;
  threading::critical_section registration_lock_;
  HANDLE registration_;
  HANDLE object_;
  std::shared_ptr<void> keep_;
  atomic_shared_ptr<basic_task> held_;
  bool timed_out_ = false;
};

// The completion callable gets whether the wait timed out.
template <class T, class F>
class task_with_wait_object_with_wait_result final : public task_with_wait_object_base<T> {
 public:
  task_with_wait_object_with_wait_result(std::string name, HANDLE object, std::shared_ptr<void> keep, F function)
      : task_with_wait_object_base<T>(std::move(name), object, std::move(keep)), function_(std::move(function)) {}

 private:
  void do_run() override {
    if (this->is_cancelled()) throw canceled_exception();
    if constexpr (std::is_void_v<T>) {
      function_(this->timed_out());
      this->store_value();
    } else {
      this->store_value(function_(this->timed_out()));
    }
  }
  F function_;
};

}  // namespace detail

// Builds a wait task on `object`, registers it in `container`, registers its wait and returns its handle.
// `function(timed_out)` gives the task's value (void or unsigned long).
template <class F>
auto wait_for_object(task_container_ifc& container, std::string name, HANDLE object, std::shared_ptr<void> keep,
                     threading::duration timeout, F function) {
  using T = std::invoke_result_t<F&, bool>;
  static_assert(std::is_void_v<T> || std::is_same_v<T, unsigned long>, "wait tasks answer void or unsigned long");
  auto created = std::make_shared<detail::task_with_wait_object_with_wait_result<T, F>>(std::move(name), object,
                                                                                         std::move(keep),
                                                                                         std::move(function));
  created->set_container(container.get_low_level());
  task<T> handle(created);
  created->Register(object, timeout);
  return handle;
}

}  // namespace plx::tasklib
