#include "tasks/processor/workers/task_processor.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/lifetime/exit_actions.h"
#include "base/log/front_end.h"
#include "framework/mi/version_checks.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "tasks/cancel/this_task.h"

namespace plx::tasklib {

namespace {

using guard = std::lock_guard<threading::critical_section>;

const std::shared_ptr<task_processor_thread_policy_ifc>& checked_policy(
    const std::shared_ptr<task_processor_thread_policy_ifc>& policy) {
  mi::CheckInterfaceVersion(*policy, task_processor_thread_policy_ifc::type_name,
                            task_processor_thread_policy_ifc::interface_version);
  return policy;
}

}  // namespace

// The worker: takes tasks from its processor until it is cancelled or its policy lets it go.
class task_processor::task_processor_thread final : public thread {
 public:
  task_processor_thread(task_processor& processor, std::shared_ptr<task_processor_thread_policy_ifc> policy)
      : thread(processor.name()), processor_(processor), policy_(checked_policy(policy)) {}

  task_processor& processor() const noexcept { return processor_; }
  // The processor was destroyed on this worker: it must not be touched again.
  void orphan() noexcept { orphaned_.store(true); }

  // The worker running on the calling thread, or null.
  static task_processor_thread* current() noexcept { return current_; }

 private:
  void do_run() override {
    current_ = this;
    const std::weak_ptr<task_processor> weak = processor_.weak_from_this();
    std::int64_t start = threading::unbiased_now();
    // When the worker looks for its next task: the end of its last task, or the end of its sleep.
    std::int64_t now = start;
    // The worker's own handle stays the same while it runs: asked once, not once per task.
    const shared_handle own_handle = thread_handle();
    for (;;) {
      std::shared_ptr<task_ifc> task = processor_.get_next_task(*this, start, now);
      if (task) {
        // Told after the processor's lock: the task is this worker's already, and a waiter of its ended state
        // looks again when the runner arrives.
        task->ended_state()->set_thread_handle(thread_id(), own_handle);
        {
          // A task may hold the last reference to the processor (its body, its captures, a continuation's
          // lookup). Kept until this worker is done with the processor, so that it can only go away here.
          std::shared_ptr<task_processor> keep = weak.lock();
          apply_priority(policy_->running_priority());
          task->run(false);
          // The name only for a logger that is told it.
          const auto logger = processor_.logger_.load();
          const std::string name = logger ? task->get_name() : std::string();
          apply_priority(policy_->idle_priority());
          const std::shared_ptr<ended_state_ifc> ended = task->ended_state();
          task.reset();
          ended->signal();
          start = now = threading::unbiased_now();
          if (logger) logger->on_task_done(name);
          if (!is_cancelled()) reset_wake();
        }
        if (orphaned_.load()) return;
        continue;
      }
      const threading::duration idle = threading::ticks_to_duration(threading::unbiased_now() - start);
      if (sleep(threading::timeout_to_milliseconds(policy_->wait_timeout(idle)))) return;
      now = threading::unbiased_now();
    }
  }

  // Sets the priority (or background mode) only when the thread is not there already: the running and idle
  // priorities stay the same from task to task. Asked each time, since a task or its canceller may have
  // changed it.
  static void apply_priority(int wanted) {
    const HANDLE self = GetCurrentThread();
    if (wanted == THREAD_MODE_BACKGROUND_BEGIN || wanted == THREAD_MODE_BACKGROUND_END) {
      if (plx_is_thread_in_background_mode(self) != (wanted == THREAD_MODE_BACKGROUND_BEGIN)) {
        SetThreadPriority(self, wanted);
      }
      return;
    }
    if (GetThreadPriority(self) != wanted) SetThreadPriority(self, wanted);
  }

  void on_after_run(const std::shared_ptr<runnable>& self) override {
    if (!orphaned_.load()) processor_.worker_ended(*this);
    current_ = nullptr;
    thread::on_after_run(self);
  }

  static thread_local task_processor_thread* current_;

  task_processor& processor_;
  std::shared_ptr<task_processor_thread_policy_ifc> policy_;
  std::atomic<bool> orphaned_{false};
};

thread_local task_processor::task_processor_thread* task_processor::task_processor_thread::current_ = nullptr;

task_processor::task_processor(std::shared_ptr<task_processor_thread_policy_ifc> policy, std::string name)
    : not_full_(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      policy_(std::move(policy)),
      name_(name.empty() ? "task_processor" : std::move(name)),
      last_activity_(threading::unbiased_now()),
      quiet_until_(quiet_until(last_activity_)),
      last_forced_creation_(last_activity_) {
  if (!not_full_) throw exceptions::error(static_cast<int>(GetLastError()), "CreateEvent failed");
}

task_processor::~task_processor() {
  // Destroyed by one of its own workers: that worker leaves its loop without touching this processor again.
  if (task_processor_thread* self = task_processor_thread::current(); self && &self->processor() == this) self->orphan();
  try {
    {
      const guard g(lock_);
      closing_.store(1);
    }
    cancel_all();
    std::vector<DWORD> idle;
    {
      const guard g(lock_);
      idle.swap(idle_);
    }
    for (const DWORD id : idle) {
      if (const auto t = thread_register::find(id)) t->wake();
    }
    if (!lifetime::impl::is_dll_shutdown_in_progress()) {
      for (const auto& worker : own_workers(thread_register::snapshot())) worker->cancel();
      wait_for_threads(threading::infinite);
    }
  } catch (const std::exception& e) {
    log::Error(log::LogSite("tasks", "56313FDB", 169), e, "plx::tasklib::task_processor::~task_processor");
  }
  logger_.store(nullptr);
  threads_.clear();
  CloseHandle(not_full_);
}

std::size_t task_processor::thread_count() {
  const guard g(lock_);
  return threads_.size();
}

void task_processor::submit(const std::shared_ptr<task_ifc>& task, bool high_priority) {
  if (queue_length_.load(std::memory_order_relaxed) > queue_limit) {
    // A timeout is ignored: the task is queued anyway.
    this_task::wait_for_object(not_full_, threading::timeout_from_seconds(1));
  }
  add_result result = add_result::queued;
  DWORD idle_worker = 0;
  bool had_others = false;
  // The clock is read before the lock that every worker and submitter takes for each task: the processor's
  // times have millisecond steps, and the lock is held only for the queue's own work.
  const std::int64_t now = threading::unbiased_now();
  // Bound before the lock, which then guards only the queue's own work. A processor that closes meanwhile
  // cancels the task below.
  if (!closing_.load()) task->set_processor(std::static_pointer_cast<task_processor_ifc>(shared_from_this()));
  {
    const guard g(lock_);
    result = add_task_no_lock(task, high_priority, now, idle_worker, had_others);
  }
  // Looked up and woken after the lock: both are calls that other workers need not wait behind. The worker
  // left the idle list already, and its wake event stays set until it looks at the queue again. A worker that
  // vanished meanwhile is dropped, and the choice is made again.
  while (idle_worker != 0) {
    if (const std::shared_ptr<thread> t = thread_register::find(idle_worker)) {
      t->wake();
      break;
    }
    const guard g(lock_);
    idle_worker = 0;
    result = claim_worker_no_lock(high_priority, had_others, now, idle_worker);
  }
  // Bodies never run under the processor's lock: a cancelled task runs on this thread, here.
  if (result == add_result::cancel_task) {
    task->cancel_task();
    return;
  }
  if (result != add_result::create_worker) return;

  ++pending_creations_;
  try {
    std::shared_ptr<task_processor_thread> worker;
    try {
      worker = std::make_shared<task_processor_thread>(*this, policy_);
      worker->start(policy_->base_priority());
    } catch (...) {
      --pending_creations_;
      throw;
    }
    bool closing = false;
    {
      const guard g(lock_);
      closing = closing_.load() != 0;
      if (closing) worker->cancel();
      if (!worker->is_cancelled()) threads_.push_back(worker);
      --pending_creations_;
    }
    if (closing) worker->stop(threading::timeout_from_seconds(5));
  } catch (const std::exception& e) {
    log::Error(log::LogSite("tasks", "56313FDB", 195), e, "plx::tasklib::task_processor::submit");
    task->cancel_task();
  }
}

task_processor::add_result task_processor::add_task_no_lock(const std::shared_ptr<task_ifc>& task, bool high,
                                                            std::int64_t now, DWORD& to_wake, bool& had_others) {
  if (closing_.load()) return add_result::cancel_task;
  if (task->is_task_cancelled()) return add_result::queued;
  const std::size_t others = queued_no_lock();
  queued_[high ? 1 : 0].push_back({task, now});
  queue_length_.store(others + 1, std::memory_order_relaxed);
  if (others + 1 > queue_limit) ResetEvent(not_full_);
  if (!looking_.empty()) {
    looking_.pop_back();  // that worker finds the task without a wake
    return add_result::queued;
  }
  had_others = others != 0;
  return claim_worker_no_lock(high, had_others, now, to_wake);
}

task_processor::add_result task_processor::claim_worker_no_lock(bool high, bool had_others, std::int64_t now,
                                                                DWORD& to_wake) {
  if (!idle_.empty()) {
    to_wake = idle_.back();
    idle_.pop_back();
    return add_result::queued;
  }
  if (!high && !policy_->may_create_thread(static_cast<unsigned>(threads_.size()) + pending_creations_.load())) {
    if (had_others && check_processor_state_no_lock(now)) return add_result::create_worker;
    return add_result::queued;
  }
  return add_result::create_worker;
}

const task_processor::entry* task_processor::top_no_lock() const noexcept {
  if (!queued_[1].empty()) return &queued_[1].front();
  return queued_[0].empty() ? nullptr : &queued_[0].front();
}

void task_processor::pop_top_no_lock(entry& out) {
  const std::size_t before = queued_no_lock();
  out = queued_[queued_[1].empty() ? 0 : 1].pop_front();
  queue_length_.store(before - 1, std::memory_order_relaxed);
  if (before > queue_limit && before - 1 <= queue_limit) SetEvent(not_full_);
}

void task_processor::remove_idle_no_lock(DWORD thread_id) {
  const auto found = std::find(idle_.begin(), idle_.end(), thread_id);
  if (found != idle_.end()) idle_.erase(found);
}

void task_processor::remove_thread_no_lock(const task_processor_thread& worker) {
  const auto found = std::find_if(threads_.begin(), threads_.end(), [&](const auto& t) { return t.get() == &worker; });
  if (found != threads_.end()) threads_.erase(found);
}

void task_processor::await_work_briefly() const {
  // Bounded in rounds and in time: on a busy machine a yield may give the processor away for long.
  const auto until = std::chrono::steady_clock::now() + idle_spin_time;
  for (int round = 0; round < idle_spin_rounds; ++round) {
    if (queue_length_.load(std::memory_order_relaxed) != 0 || closing_.load()) return;
    if (std::chrono::steady_clock::now() >= until) return;
    // Yielding rather than burning the core: the submitter may be the one waiting for it.
    std::this_thread::yield();
  }
}

std::shared_ptr<task_ifc> task_processor::get_next_task(task_processor_thread& worker, std::int64_t idle_since,
                                                        std::int64_t now) {
  std::shared_ptr<task_processor_thread> keep;  // released after the lock
  // Counted as extracting only while it waits for the lock: the count is read under the lock, so a worker
  // that gets the lock at once would have been seen by nobody.
  if (!lock_.try_lock()) {
    ++extracting_;
    lock_.lock();
    --extracting_;
  }
  std::unique_lock<threading::critical_section> g(lock_, std::adopt_lock);
  const DWORD id = worker.thread_id();
  remove_idle_no_lock(id);
  for (bool waited = false;; waited = true) {
    while (queued_no_lock() != 0) {
      entry top;
      pop_top_no_lock(top);
      busy_since_ = now;
      // Claimed after the lock: the claim touches the task, which the queue no longer holds, and a task that
      // its cancellation took already is simply skipped.
      g.unlock();
      if (top.task->try_take()) {
        policy_->on_task_started(*this, worker);
        return std::move(top.task);
      }
      top.task.reset();
      g.lock();
    }
    // A submitter in the middle of a stream of tasks hands the next one over to a worker that is still
    // looking, without waking it from a sleep. Meanwhile the worker counts as idle: a submitter claims it (as
    // it would take an idle one) instead of starting another, and the worker looks at the queue once more
    // under the lock.
    if (waited || closing_.load()) break;
    looking_.push_back(id);
    g.unlock();
    await_work_briefly();
    now = threading::unbiased_now();
    g.lock();
    const auto found = std::find(looking_.begin(), looking_.end(), id);
    if (found != looking_.end()) looking_.erase(found);
  }
  const threading::duration idle = threading::ticks_to_duration(now - idle_since);
  const int idle_count = static_cast<int>(idle_.size()) - extracting_.load() + 1;
  if (closing_.load() || policy_->should_thread_exit(*this, worker, idle,
                                                     static_cast<unsigned>(threads_.size()) + pending_creations_.load(),
                                                     idle_count)) {
    worker.cancel();
    remove_idle_no_lock(id);
    const auto found = std::find_if(threads_.begin(), threads_.end(), [&](const auto& t) { return t.get() == &worker; });
    if (found != threads_.end()) {
      keep = *found;
      threads_.erase(found);
    }
  } else {
    idle_.push_back(id);
  }
  busy_since_ = 0;
  return nullptr;
}

void task_processor::worker_ended(task_processor_thread& worker) {
  std::shared_ptr<task_processor_thread> keep;
  const guard g(lock_);
  remove_idle_no_lock(worker.thread_id());
  const auto found = std::find_if(threads_.begin(), threads_.end(), [&](const auto& t) { return t.get() == &worker; });
  if (found != threads_.end()) {
    keep = *found;
    threads_.erase(found);
  }
}

void task_processor::execute(const std::shared_ptr<task_ifc>& task, bool run_argument) {
  task->set_processor(std::static_pointer_cast<task_processor_ifc>(shared_from_this()));
  task->run(run_argument);
}

bool task_processor::remove(task_ifc& task) {
  const guard g(lock_);
  const std::size_t before = queued_no_lock();
  for (threading::fifo_ring<entry>& ring : queued_) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      if (ring.at(i).task.get() != &task) continue;
      ring.erase(i);
      queue_length_.store(before - 1, std::memory_order_relaxed);
      if (before > queue_limit && before - 1 <= queue_limit) SetEvent(not_full_);
      return true;
    }
  }
  return false;
}

void task_processor::stop_accepting() {
  const guard g(lock_);
  closing_.store(1);
}

bool task_processor::is_closing() { return closing_.load() != 0; }

void task_processor::cancel_all() {
  std::vector<entry> taken;
  std::vector<std::shared_ptr<task_processor_thread>> workers;
  {
    const guard g(lock_);
    closing_.store(1);
    queued_[1].take_all(taken);
    queued_[0].take_all(taken);
    queue_length_.store(0, std::memory_order_relaxed);
    workers = threads_;
    SetEvent(not_full_);
  }
  for (const auto& worker : workers) worker->cancel();
  for (const entry& e : taken) e.task->cancel_task();
  if (const auto logger = logger_.load()) logger->on_task_done(std::string());
}

bool task_processor::cancel_and_wait(threading::duration timeout) {
  const std::int64_t start = threading::unbiased_now();
  for (;;) {
    cancel_all();
    std::shared_ptr<task_ifc> top;
    {
      const guard g(lock_);
      if (const entry* first = top_no_lock()) top = first->task;
    }
    if (!top) return true;
    const threading::duration left = threading::remaining(timeout, start);
    if (timeout != threading::infinite && left == 0) return false;
    if (!top->ended_state()->wait(left)) return false;
  }
}

std::vector<std::shared_ptr<thread>> task_processor::own_workers(const std::vector<thread_register::entry>& snapshot) {
  std::vector<std::shared_ptr<thread>> mine;
  for (const auto& e : snapshot) {
    std::shared_ptr<thread> t = e.object.lock();
    auto* worker = dynamic_cast<task_processor_thread*>(t.get());
    if (worker && &worker->processor() == this) mine.push_back(std::move(t));
  }
  return mine;
}

bool task_processor::wait_for_threads(threading::duration timeout) {
  if (lifetime::impl::is_dll_shutdown_in_progress()) return true;
  std::vector<DWORD> idle;
  {
    const guard g(lock_);
    idle = idle_;
  }
  for (const DWORD id : idle) {
    if (const auto t = thread_register::find(id)) t->wake();
  }
  const std::int64_t start = threading::unbiased_now();
  const DWORD self = GetCurrentThreadId();
  for (;;) {
    std::shared_ptr<thread> pending;
    for (const auto& t : own_workers(thread_register::snapshot())) {
      if (t->thread_id() == self || t->is_ended()) continue;
      pending = t;
      break;
    }
    if (!pending) return true;
    const threading::duration left = threading::remaining(timeout, start);
    if (timeout != threading::infinite && left == 0) return false;
    if (!pending->wait(left) && timeout != threading::infinite) return false;
  }
}

void task_processor::touch() {
  const guard g(lock_);
  last_activity_ = threading::unbiased_now();
  quiet_until_ = quiet_until(last_activity_);
}

std::shared_ptr<performance_logger_ifc> task_processor::get_performance_logger(
    const std::function<std::shared_ptr<performance_logger_ifc>()>& factory) {
  std::call_once(logger_once_, [&] { logger_.store(factory()); });
  return logger_.load();
}

}  // namespace plx::tasklib
