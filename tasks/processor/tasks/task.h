// Tasks: runnables without a thread of their own, submitted to a task processor, whose result (a value or an
// exception) is collected through a `task<T>` handle. A task is claimed exactly once, by a worker or by its
// own cancellation: a task cancelled before a worker took it is taken out of the queue and run at once on
// the cancelling thread, with its cancellation already set, so its waiters are released promptly. A task
// cancelled while it runs keeps running; its cancellable waits leave with canceled_exception.
//
// Continuations are submitted to the antecedent's processor when it ends (cancelled when it has none).
// Every body runs inside an impersonation guard (impersonation_guard.h): a thread token that the body leaves
// behind is reverted before the next task of the thread.
//
// Thread safety: cancel, the handle operations and add_continuation from any thread; a task runs on one.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>
#include <utility>

#include "framework/exceptions/exceptions.h"
#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"
#include "tasks/processor/tasks/impersonation_guard.h"
#include "tasks/runnable/runnable.h"
#include "tasks/threading/recycled_blocks.h"

namespace plx::tasklib {

class task_processor_ifc;
class task_container_low_level_ifc;

class task_is_already_submitted : public exceptions::error {
 public:
  task_is_already_submitted() : exceptions::error(-1, "The task was already submitted.") {}
};

class return_value_not_stored_yet : public exceptions::error {
 public:
  return_value_not_stored_yet() : exceptions::error(-1, "Return value of task has not been stored yet.") {}
};

// The view of a task that processors use.
class task_ifc : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tasklib::task_ifc";
  static constexpr unsigned interface_version = 6;

  virtual std::string get_name() const = 0;
  virtual void set_name(std::string name) = 0;
  virtual HMODULE get_module() const = 0;
  virtual void run(bool standalone) = 0;
  // task_is_already_submitted when bound to another live processor.
  virtual void set_processor(const std::shared_ptr<task_processor_ifc>& processor) = 0;
  virtual std::shared_ptr<task_processor_ifc> get_processor() = 0;
  virtual std::shared_ptr<task_processor_ifc> take_processor() = 0;
  virtual const std::shared_ptr<ended_state_ifc>& ended_state() const = 0;
  // True for the first caller only.
  virtual bool try_take() = 0;
  virtual void add_run_statistics(const run_sample& start, const run_sample& end) = 0;
  virtual void set_run_statistics(const run_statistics& statistics) = 0;
  virtual run_statistics get_run_statistics() const = 0;
  virtual bool cancel_task() = 0;
  virtual bool is_task_cancelled() = 0;
  // The container the task is registered in, while it exists.
  virtual std::shared_ptr<task_container_low_level_ifc> get_container() = 0;
  // Registers the task in `container` (an empty one only clears the link).
  virtual void set_container(const std::shared_ptr<task_container_low_level_ifc>& container) = 0;

  // Membership of a single-consumer queue (task_queue.h), changed only under that queue's lock: the next
  // queued task and the queue's reference to this one.
  task_ifc* queue_next = nullptr;
  std::shared_ptr<task_ifc> queue_self;
};

class basic_task : public runnable, public mi::Exportable<task_ifc> {
 public:
  basic_task(std::string name, HMODULE module);
  ~basic_task() override;

  unsigned InterfaceVersion() const override { return task_ifc::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::tasklib::basic_task"; }

  std::string get_name() const override { return name(); }
  void set_name(std::string name) override { runnable::set_name(std::move(name)); }
  HMODULE get_module() const override { return module_; }
  void run(bool standalone) override { runnable::run(standalone); }
  void set_processor(const std::shared_ptr<task_processor_ifc>& processor) override;
  std::shared_ptr<task_processor_ifc> get_processor() override;
  std::shared_ptr<task_processor_ifc> take_processor() override;
  const std::shared_ptr<ended_state_ifc>& ended_state() const override { return runnable::ended_state(); }
  bool try_take() override { return runnable::try_take(); }
  void add_run_statistics(const run_sample& start, const run_sample& end) override {
    runnable::add_run_statistics(start, end);
  }
  void set_run_statistics(const run_statistics& statistics) override { runnable::set_run_statistics(statistics); }
  run_statistics get_run_statistics() const override { return runnable::get_run_statistics(); }
  bool cancel_task() override { return cancel(); }
  bool is_task_cancelled() override { return is_cancelled(); }
  std::shared_ptr<task_container_low_level_ifc> get_container() override;
  void set_container(const std::shared_ptr<task_container_low_level_ifc>& container) override;

  bool cancel() override;
  // Submitted to the bound processor when this task ends (at once when it has ended already).
  void add_continuation(std::shared_ptr<basic_task> continuation);
  // Called before a continuation is submitted.
  virtual void before_submit() {}
  void finish_if_not_taken();

  std::shared_ptr<basic_task> shared_task() { return std::static_pointer_cast<basic_task>(shared_from_this()); }

 protected:
  void on_before_run() override;
  void on_after_run(const std::shared_ptr<runnable>& self) override;
  // Wakes the worker's interruptible sleep when this task (or a unit enclosing it) is cancelled.
  std::shared_ptr<keep_registered> prepare() override;

 private:
  void dispatch(const std::shared_ptr<task_processor_ifc>& processor, const std::shared_ptr<basic_task>& continuation);

  HMODULE module_;
  mutable std::mutex processor_lock_;  // also guards the container link
  std::weak_ptr<task_container_low_level_ifc> container_;
  std::weak_ptr<task_processor_ifc> processor_;
  bool has_processor_ = false;
  std::mutex continuations_lock_;
  std::vector<std::shared_ptr<basic_task>> continuations_;  // empty costs no allocation
  bool finished_ = false;
  // The running thread's description while the task runs, as GetThreadDescription allocated it.
  struct local_free {
    void operator()(wchar_t* text) const noexcept;
  };
  std::unique_ptr<wchar_t, local_free> previous_description_;
};

namespace detail {

template <class T>
class task_with_value : public basic_task {
 public:
  using basic_task::basic_task;
  bool value_stored() const noexcept { return stored_.load(); }
  const T& value() const { return *value_; }

 protected:
  void store_value(T value) {
    value_.emplace(std::move(value));
    stored_.store(true);
  }

 private:
  std::optional<T> value_;
  std::atomic<bool> stored_{false};
};

template <>
class task_with_value<void> : public basic_task {
 public:
  using basic_task::basic_task;
  bool value_stored() const noexcept { return stored_.load(); }

 protected:
  void store_value() { stored_.store(true); }

 private:
  std::atomic<bool> stored_{false};
};

template <class T, class F>
class task_with_proc final : public task_with_value<T> {
 public:
  task_with_proc(std::string name, F function, HMODULE module)
      : task_with_value<T>(std::move(name), module), function_(std::move(function)) {}

 private:
  void do_run() override {
    impersonation_guard guard(*this);
    if constexpr (std::is_void_v<T>) {
      function_();
      guard.close();
      this->store_value();
    } else {
      T value = function_();
      guard.close();
      this->store_value(std::move(value));
    }
  }
  F function_;
};

// The handle of this module, given to the tasks it creates.
HMODULE this_module_handle() noexcept;

}  // namespace detail

template <class T>
class task {
 public:
  task() = default;
  explicit task(std::shared_ptr<detail::task_with_value<T>> typed) : task_(std::move(typed)) {}

  const std::shared_ptr<detail::task_with_value<T>>& get_typed() const noexcept { return task_; }
  explicit operator bool() const noexcept { return task_ != nullptr; }
  bool is_ready() const { return task_->ended_state()->is_ended(); }
  bool wait_for(threading::duration timeout) const { return task_->ended_state()->wait(timeout); }
  // Waits without a time-out for the task's end; true once it has ended.
  bool wait() const { return task_->ended_state()->wait(threading::infinite); }
  bool cancel() const { return task_->cancel(); }

  // The value, or the body's exception rethrown with its own type (marked observed).
  T get() const {
    if (!task_->value_stored()) task_->ended_state()->wait(threading::infinite);
    if (const std::exception_ptr failure = task_->get_stored_exception()) std::rethrow_exception(failure);
    if (!task_->value_stored()) throw return_value_not_stored_yet();
    if constexpr (!std::is_void_v<T>) return task_->value();
  }

 private:
  std::shared_ptr<detail::task_with_value<T>> task_;
};

// A new task running `function` (not yet submitted).
template <class F>
auto make_task(std::string name, F function) {
  using T = std::invoke_result_t<F&>;
  // Made here, freed mostly by the worker that runs it: recycled memory (recycled_blocks.h).
  return std::allocate_shared<detail::task_with_proc<T, F>>(threading::recycling_allocator<detail::task_with_proc<T, F>>{},
                                                            std::move(name), std::move(function),
                                                            detail::this_module_handle());
}

// Creates a task for `function`, submits it with normal priority and returns its handle.
template <class F>
auto submit(const std::shared_ptr<task_processor_ifc>& processor, std::string name, F function);

}  // namespace plx::tasklib
