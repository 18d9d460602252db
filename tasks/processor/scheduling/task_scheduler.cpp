/*
 * Keeps a list of entries and starts each one on its processor when it falls due, using one
 * background thread created on demand. The thread repeats a pass that copies the list, advances
 * due entries, removes finished ones and starts the rest, then sleeps until the nearest due time
 * or until it is woken. lock_ guards the list, the closing flag and the timing settings, while
 * entries are cancelled and started outside it because they call back into the scheduler. Closing
 * refuses new entries first, then cancels the listed ones and waits for the thread.
 */
#include "tasks/processor/scheduling/task_scheduler.h"

#include <algorithm>

#include "base/log/front_end.h"
#include "tasks/cancel/this_task.h"
#include "platform/processes/threads/threads.h"

namespace plx::tasklib {

// Entry for a task that runs once: advance always answers false, so the pass that finds it due
// removes it from the list and then starts it. The task must not be null, as the constructor
// registers a callback on it.
class task_scheduler::SingleTaskParams final : public TaskParams {
 public:
  SingleTaskParams(std::shared_ptr<basic_task> task, std::shared_ptr<task_processor_ifc> processor,
                   std::shared_ptr<task_scheduling_params_base_ifc> params, bool exact,
                   const std::weak_ptr<task_scheduler>& scheduler)
      : TaskParams(exact, scheduler, std::move(processor)), params_(std::move(params)), task_(std::move(task)) {
    // The callback only wakes the scheduler: the pass drops the cancelled entry on the scheduler thread, so
    // the entry (and this registration) is never released inside the callback.
    cookie_ = register_cancellation_callback(*task_.load(), [scheduler] {
      if (const auto alive = scheduler.lock()) alive->wake();
    });
  }

  std::shared_ptr<basic_task> get_task() override {
    std::shared_ptr<basic_task> task = task_.load();
    // Null for a cancelled task is what makes the next pass drop the entry.
    if (task && task->is_cancelled()) return nullptr;
    return task;
  }
  void start(bool) override {
    const std::shared_ptr<basic_task> task = task_.load();
    // With its parameters gone the entry reports an infinite wait and can no longer fall due.
    params_.store(nullptr);
    if (!task || task->is_cancelled()) return;
    // Clears the scheduler thread's id and handle, which schedule() recorded, before the processor
    // takes over.
    task->ended_state()->set_thread_handle(0, nullptr);
    processor()->submit(task, false);
  }
  void cancel() override {
    if (const std::shared_ptr<basic_task> task = task_.load()) task->cancel();
  }
  bool should_run() override { return true; }
  bool advance(bool) override { return false; }
  bool wants_polling() override {
    const auto params = params_.load();
    return params && params->wants_polling();
  }
  threading::duration time_until_due() override {
    const auto params = params_.load();
    return params ? params->time_until_due() : threading::infinite;
  }

 private:
  atomic_shared_ptr<task_scheduling_params_base_ifc> params_;
  atomic_shared_ptr<basic_task> task_;
  // Declared last and so destroyed first: the registration is released while task_ still holds the
  // task it was made on.
  std::shared_ptr<keep_registered> cookie_;
};

task_scheduler::task_scheduler() {
  try {
    std::random_device source;
    random_.seed(source());
  } catch (const std::exception& e) {
    throw exceptions::error(std::string("plx::tasklib::task_scheduler: no random source: ") + e.what());
  }
}

task_scheduler::~task_scheduler() {
  try {
    // The last reference may go on the scheduler thread itself (during a pass), which cannot wait for itself.
    const std::shared_ptr<thread> runner = thread_.load();
    if (runner && runner->thread_id() == GetCurrentThreadId()) {
      // The same steps as close() without the final wait. The loop ends by itself, since its weak
      // reference can no longer be locked.
      stop_accepting();
      std::vector<std::shared_ptr<TaskParams>> taken;
      {
        const std::lock_guard<threading::critical_section> guard(lock_);
        taken.swap(entries_);
      }
      for (const auto& entry : taken) entry->cancel();
      return;
    }
    close();
  } catch (const std::exception& e) {
    log::Error(log::LogSite("tasks", "17F84896", 580), e, "plx::tasklib::task_scheduler::~task_scheduler");
  }
}

void task_scheduler::schedule_single(const std::shared_ptr<basic_task>& task,
                                     const std::shared_ptr<task_processor_ifc>& processor,
                                     const std::shared_ptr<task_scheduling_params_base_ifc>& params, bool exact) {
  schedule(std::make_shared<SingleTaskParams>(task, processor, params, exact, weak_from_this()));
}

void task_scheduler::schedule(const std::shared_ptr<TaskParams>& entry) {
  // Keeps the scheduler alive for the whole call, even if cancelling the entry makes others let go
  // of it.
  const std::shared_ptr<task_scheduler> self = shared_from_this();
  const std::shared_ptr<basic_task> task = entry->get_task();
  if (!task) return;
  bool appended = false;
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    if (task->is_cancelled()) return;
    // Tested under the lock that stop_accepting takes to set the flag: an entry is either listed
    // before close() empties the list, or refused here and cancelled.
    if (!closing_) {
      entries_.push_back(entry);
      appended = true;
    }
  }
  if (!appended) {
    entry->cancel();
    return;
  }
  if (const std::shared_ptr<thread> runner = GetSchedulerThread()) {
    task->ended_state()->set_thread_handle(runner->thread_id(), runner->thread_handle());
    runner->wake();
  } else {
    // With no thread to look at the entry, its task is cancelled instead of left waiting.
    entry->cancel();
  }
}

// Drops the entry without cancelling its task. A cancelled single task answers null here, so its
// entry is left for the next pass.
void task_scheduler::unschedule(task_ifc& task) {
  std::vector<std::shared_ptr<TaskParams>> removed;  // released after the lock
  const std::lock_guard<threading::critical_section> guard(lock_);
  std::erase_if(entries_, [&](const std::shared_ptr<TaskParams>& entry) {
    const std::shared_ptr<basic_task> own = entry->get_task();
    // Converted to the same interface type first, because the address of a base part may differ
    // from that of the whole object.
    if (!own || static_cast<task_ifc*>(own.get()) != &task) return false;
    removed.push_back(entry);
    return true;
  });
}

void task_scheduler::remove(const TaskParams* entry) {
  // Outlives the guard, because destroying a repetition's last reference executes its handle's
  // body, which must not happen under lock_.
  std::vector<std::shared_ptr<TaskParams>> removed;
  const std::lock_guard<threading::critical_section> guard(lock_);
  std::erase_if(entries_, [&](const std::shared_ptr<TaskParams>& e) {
    if (e.get() != entry) return false;
    removed.push_back(e);
    return true;
  });
}

void task_scheduler::stop_accepting() {
  std::shared_ptr<thread> runner;
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    closing_ = true;
    runner = thread_.load();
  }
  // Cancelling the thread interrupts its sleep with canceled_exception, on which the loop returns.
  if (runner) runner->cancel();
}

bool task_scheduler::is_closing() {
  const std::lock_guard<threading::critical_section> guard(lock_);
  return closing_;
}

// Must not be called on the scheduler thread, which would wait for itself. Runs already on a
// processor are cancelled through their entries but not waited for.
void task_scheduler::close() {
  stop_accepting();
  std::vector<std::shared_ptr<TaskParams>> taken;
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    taken.swap(entries_);
  }
  for (const auto& entry : taken) entry->cancel();
  if (const std::shared_ptr<thread> runner = thread_.load()) runner->stop(threading::infinite);
}

// Sets the window into which NextDelay moves inexact entries. With a deferral of 60 s and a spread
// of 30 s it reaches from 60 s to 90 s from now.
void task_scheduler::defer_due_tasks() {
  const std::lock_guard<threading::critical_section> guard(lock_);
  window_start_ = (threading::universal_timeout::now() + deferral_).ticks();
  window_end_ = (threading::universal_timeout(window_start_) + spread_).ticks();
}

// Takes effect at the next defer_due_tasks call; a window already set keeps its bounds.
void task_scheduler::set_deferral(threading::duration deferral) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  deferral_ = deferral;
}

threading::duration task_scheduler::get_deferral() {
  const std::lock_guard<threading::critical_section> guard(lock_);
  return deferral_;
}

void task_scheduler::set_spread(threading::duration spread) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  spread_ = spread;
}

threading::duration task_scheduler::get_spread() {
  const std::lock_guard<threading::critical_section> guard(lock_);
  return spread_;
}

void task_scheduler::set_poll_interval(threading::duration interval) {
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    poll_interval_ = interval;
  }
  // Ends a sleep that was computed with the old interval. A thread that does not exist yet is not
  // created for this.
  if (const std::shared_ptr<thread> runner = thread_.load()) runner->wake();
}

threading::duration task_scheduler::get_poll_interval() {
  const std::lock_guard<threading::critical_section> guard(lock_);
  return poll_interval_;
}

void task_scheduler::wake() {
  if (const std::shared_ptr<thread> runner = GetSchedulerThread()) runner->wake();
}

// Answers the running thread, or creates one if there is none or the last has ended. While closing
// it creates nothing and may answer null, as it does after a failure.
std::shared_ptr<thread> task_scheduler::GetSchedulerThread() {
  try {
    std::shared_ptr<thread> current = thread_.load();
    if (current && !current->is_ended()) return current;
    if (is_closing()) return current;
    const std::weak_ptr<task_scheduler> weak = weak_from_this();
    // The loop holds the scheduler only for one pass at a time, so the owner's last reference ends it.
    std::shared_ptr<thread> created = thread::create("task_scheduler_impl", [weak] { loop(weak); });
    // Started before it is published: every stored thread answers is_ended; a start that throws stores nothing.
    created->start(0);
    if (!thread_.compare_exchange(current, created)) {
      // Another caller published its thread first, so this one is stopped and one scheduler thread
      // remains.
      created->stop(threading::infinite);
      return current;
    }
    return created;
  } catch (const std::exception& e) {
    log::Error(log::LogSite("tasklib", "17F84896", 817), e, "plx::tasklib::task_scheduler::GetSchedulerThread");
    return nullptr;
  }
}

void task_scheduler::loop(const std::weak_ptr<task_scheduler>& weak) {
  for (;;) {
    try {
      threading::duration timeout = 0;
      {
        // Locked only inside this block, so that the sleep below does not keep the scheduler
        // alive.
        const std::shared_ptr<task_scheduler> scheduler = weak.lock();
        if (!scheduler) return;
        timeout = scheduler->RunDueTasks();
      }
      // An entry can be overdue again by the end of the pass; the short minimum sleep keeps the
      // loop from spinning.
      this_task::sleep_for(timeout > 0 ? timeout : 1000);
    } catch (const canceled_exception&) {
      return;
    } catch (const std::exception& e) {
      log::Error(log::LogSite("tasklib", "17F84896", 800), e, "plx::tasklib::task_scheduler::loop");
      try {
        // The pause keeps a lasting failure from filling the log, and cancellation still ends it.
        this_task::sleep_for(threading::timeout_from_seconds(10));
      } catch (const canceled_exception&) {
        return;
      }
    }
  }
}

threading::duration task_scheduler::RunDueTasks() {
  // A thread that lost the race to be the scheduler thread may run one pass before it is stopped.
  const std::lock_guard<std::mutex> pass(pass_lock_);
  threading::duration timeout = threading::infinite;
  std::vector<std::shared_ptr<TaskParams>> copy;
  threading::duration poll_interval;
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    // The pass works on a copy because entries take their own locks and may call back into the
    // scheduler. The copy also keeps the raw pointers in marked valid.
    copy = entries_;
    poll_interval = poll_interval_;
  }
  std::vector<const TaskParams*> marked;
  std::vector<std::pair<std::shared_ptr<TaskParams>, bool>> starts;
  bool polling = false;
  for (const auto& entry : copy) {
    try {
      if (!entry->get_task()) {
        marked.push_back(entry.get());
        continue;
      }
      threading::duration delay = NextDelay(*entry);
      if (delay <= 0) {
        const bool run = entry->should_run();
        // Called even when should_run refused, so a moment that finds the previous run still going
        // is skipped and the due time moves on.
        const bool keep = entry->advance(run);
        if (run) starts.emplace_back(entry, keep);
        if (!keep) {
          marked.push_back(entry.get());
          continue;
        }
        delay = NextDelay(*entry);
      }
      if (entry->wants_polling()) polling = true;
      if (threading::duration_less(delay, timeout)) timeout = delay;
    } catch (const canceled_exception&) {
    }
  }
  if (polling && threading::duration_less(poll_interval, timeout)) timeout = poll_interval;
  if (!marked.empty()) {
    std::vector<std::shared_ptr<TaskParams>> removed;
    const std::lock_guard<threading::critical_section> guard(lock_);
    // Matched against the current list, so entries added since the copy was made stay.
    std::erase_if(entries_, [&](const std::shared_ptr<TaskParams>& e) {
      if (std::find(marked.begin(), marked.end(), e.get()) == marked.end()) return false;
      removed.push_back(e);
      return true;
    });
  }
  // Started after the removal and outside lock_; an entry on its last run is already off the list
  // and lives on through starts.
  for (const auto& [entry, keep] : starts) {
    try {
      entry->start(keep);
    } catch (const canceled_exception&) {
    } catch (const std::exception& e) {
      // One entry that cannot start must not cost the later ones of the pass their start.
      log::Error(log::LogSite("tasklib", "17F84896", 800), e, "plx::tasklib::task_scheduler::RunDueTasks");
      try {
        // Ends the task, so that nobody keeps waiting for a run that was never submitted.
        entry->cancel();
      } catch (const std::exception& failure) {
        log::Error(log::LogSite("tasklib", "17F84896", 800), failure, "plx::tasklib::task_scheduler::RunDueTasks");
      }
    }
  }
  return timeout;
}

// Delay until the entry should start, moved into the deferral window unless the entry is exact or
// has no due time. It uses the random generator, which is protected by the pass_lock_ its caller
// holds.
threading::duration task_scheduler::NextDelay(TaskParams& entry) {
  const threading::duration due = entry.time_until_due();
  if (due == threading::infinite || entry.exact()) return due;
  std::int64_t window_start, window_end;
  threading::duration spread;
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    window_start = window_start_;
    window_end = window_end_;
    spread = spread_;
  }
  const std::int64_t now = threading::unbiased_now();
  const threading::duration to_window_end = threading::ticks_to_duration(window_end - now);
  // Only entries due before the window ends are moved. For a window from 60 s to 90 s, one due in
  // 100 s keeps its time.
  if (to_window_end > due) {
    // Drawn anew at each call and not remembered, so an entry may be put off again until the
    // window is over.
    const double r = uniform_(random_);
    const threading::duration jitter =
        spread == threading::infinite ? threading::infinite : static_cast<threading::duration>(static_cast<double>(spread) * r);
    const threading::universal_timeout at = threading::universal_timeout(window_start) + jitter;
    if (at.is_never()) return threading::infinite;
    const threading::duration to_at = threading::ticks_to_duration(at.ticks() - now);
    // The draw can delay an entry but never hurry it. For a window from 60 s to 90 s and r = 0.5
    // the point is 75 s: an entry due in 10 s waits 75 s, one due in 80 s keeps its 80 s.
    if (to_at > due) return to_at;
  }
  return due;
}

}  // namespace plx::tasklib
