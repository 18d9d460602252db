/*
 * Repeats one function as a series of short run tasks while a single handle task stands for the
 * whole repetition. The scheduler thread asks an entry whether to run, advances its parameters and
 * submits a run to the processor; the run calls the function and leaves its outcome in the shared
 * result. The entry owns a client data block whose destructor executes the handle's body and
 * signals its end. A repetition therefore finishes by releasing references: the entry leaves the
 * scheduler, the run lets go of the entry, and the handle completes when the last hold on the
 * block is gone.
 */
#include "tasks/processor/scheduling/repetitive_task.h"

#include "tasks/cancel/this_task.h"
#include "tasks/cancel/this_task_cancellation.h"

namespace plx::tasklib {

// Still true when the parameters simply ran out of runs, so the handle then yields true; it yields
// false after the function itself answered false.
bool repetitive_task_result::should_continue() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return continue_;
}

void repetitive_task_result::stop_continuing() {
  const std::lock_guard<std::mutex> guard(lock_);
  continue_ = false;
}

std::exception_ptr repetitive_task_result::exception() const {
  const std::lock_guard<std::mutex> guard(lock_);
  return exception_;
}

void repetitive_task_result::set_exception(std::exception_ptr exception) {
  const std::lock_guard<std::mutex> guard(lock_);
  exception_ = std::move(exception);
}

namespace {

class function_wrapper final : public repetitive_task_function_ifc {
 public:
  explicit function_wrapper(std::function<bool()> function) : function_(std::move(function)) {}
  bool call() override { return function_(); }

 private:
  std::function<bool()> function_;
};

}  // namespace

// One per repetition, shared by the entry and its runs; its release ends the repetition.
struct RepetitiveTaskClientData {
  std::shared_ptr<basic_task> handle;
  std::shared_ptr<task_scheduling_params_base_ifc> params;
  std::shared_ptr<repetitive_task_function_ifc> function;
  std::shared_ptr<repetitive_task_result> result;
  std::shared_ptr<task_processor_ifc> processor;
  std::mutex lock;
  run_statistics statistics;
  // Set only for a handle that is not a repetitive_task_impl; such a handle keeps the registration
  // itself.
  std::shared_ptr<keep_registered> cookie;

  // Runs on whichever thread drops the last reference, and turns the stored result into the
  // handle's outcome.
  ~RepetitiveTaskClientData() {
    cookie.reset();
    try {
      handle->set_processor(processor);
    } catch (const std::exception&) {
    }
    // Executes the handle's body here. It reads the result, so an exception or a stop has to be
    // stored before the last reference goes.
    handle->run(false);
    {
      // The totals are set before the signal, so a thread woken by the ended state finds them in
      // place.
      const std::lock_guard<std::mutex> guard(lock);
      handle->set_run_statistics(statistics);
    }
    handle->ended_state()->signal();
  }
};

class task_scheduler::RepetitiveTaskParams final : public TaskParams,
                                                   public std::enable_shared_from_this<RepetitiveTaskParams> {
 public:
  class Task;

  RepetitiveTaskParams(std::string name, std::shared_ptr<RepetitiveTaskClientData> client,
                       std::shared_ptr<task_processor_ifc> processor, bool exact, std::weak_ptr<task_scheduler> scheduler)
      : TaskParams(exact, std::move(scheduler), std::move(processor)), name_(std::move(name)), client_(std::move(client)) {}

  std::shared_ptr<basic_task> get_task() override {
    const auto client = client_.load();
    return client ? client->handle : nullptr;
  }
  void start(bool keep) override;
  void cancel() override { stop(); }
  bool should_run() override;
  bool advance(bool ran) override;
  bool wants_polling() override {
    const auto client = client_.load();
    return client && client->params->wants_polling();
  }
  threading::duration time_until_due() override {
    const auto client = client_.load();
    return client ? client->params->time_until_due() : threading::infinite;
  }

  static std::shared_ptr<TaskParams> create(const std::shared_ptr<basic_task>& handle,
                                            const std::shared_ptr<repetitive_task_result>& result,
                                            const std::shared_ptr<repetitive_task_function_ifc>& function,
                                            const std::shared_ptr<task_processor_ifc>& processor,
                                            const std::shared_ptr<task_scheduling_params_base_ifc>& params, bool exact,
                                            std::weak_ptr<task_scheduler> scheduler);
  void stop();
  void remove_entry();
  void run_once(Task& run);
  std::shared_ptr<RepetitiveTaskClientData> client() const { return client_.load(); }

 private:
  friend class Task;
  const std::string name_;
  // Cleared by stop() when no started run needs it; an empty client makes get_task answer null,
  // and the scheduler then drops the entry.
  atomic_shared_ptr<RepetitiveTaskClientData> client_;
  // The latest start was told that no further run follows; run_once reads it to decide whether to
  // remove the entry.
  bool last_run_ = false;
  // Weak, because the run holds the entry: a strong pointer back would keep both alive.
  std::weak_ptr<Task> current_;
  // Set at submission and cleared only by a run whose function wants to go on. After a false
  // answer or an exception it stays set, so should_run refuses further runs.
  std::atomic<bool> running_{false};
  // Tells stop() whether the run has begun and must be cancelled, or is still queued and can be
  // detached.
  std::atomic<bool> started_{false};
  bool stopped_ = false;
  std::mutex lock_;
};

class task_scheduler::RepetitiveTaskParams::Task final : public basic_task {
 public:
  Task(std::string name, std::shared_ptr<RepetitiveTaskParams> entry)
      : basic_task(std::move(name), detail::this_module_handle()), entry_(std::move(entry)) {}

  // Detaches a run that has not begun. It may still be executed by the processor, but without an
  // entry it pushes nothing and calls nothing.
  void take_entry() { entry_.store(nullptr); }

 private:
  void on_before_run() override {
    basic_task::on_before_run();
    const auto entry = entry_.load();
    const auto client = entry ? entry->client() : nullptr;
    if (!client) return;
    entry->started_.store(true);
    // The handle goes on the worker's cancellation stack, so cancelling the handle interrupts
    // waits made inside the function. The member also records that a push happened and must be
    // undone.
    handle_cancellation_ = client->handle;
    current_registry().push(handle_cancellation_.get());
  }
  void do_run() override {
    if (const auto entry = entry_.load()) entry->run_once(*this);
    // A cancelled run ends with an exception even if the function returned normally, so that
    // after_body has something to pass to the result.
    if (is_cancelled()) throw canceled_exception();
  }
  // Hands the run's exception to the result while the run still holds the entry. Once on_after_run
  // lets go of it, the handle's body may already be executing.
  void after_body() override {
    const std::exception_ptr failure = get_stored_exception();
    if (!failure) return;
    const auto entry = entry_.load();
    const auto client = entry ? entry->client() : nullptr;
    if (client) client->result->set_exception(failure);
    if (entry) entry->remove_entry();
  }
  void on_after_run(const std::shared_ptr<runnable>& self) override {
    // Popped only if on_before_run pushed, and before the base class's step, the reverse of the
    // order there, so the stack unwinds correctly.
    if (handle_cancellation_) {
      current_registry().pop();
      handle_cancellation_.reset();
    }
    basic_task::on_after_run(self);
    // The run's hold on the repetition ends with the run.
    entry_.store(nullptr);
  }

  atomic_shared_ptr<RepetitiveTaskParams> entry_;
  std::shared_ptr<basic_task> handle_cancellation_;
};

void task_scheduler::RepetitiveTaskParams::start(bool keep) {
  std::unique_lock<std::mutex> guard(lock_);
  if (stopped_) return;
  const bool previous_last = last_run_;
  // Recorded even if a run is still in progress: that run then sees it at its end and removes the
  // entry.
  last_run_ = !keep;
  if (current_.lock()) return;  // runs never overlap
  if (previous_last) {
    guard.unlock();
    remove_entry();
    return;
  }
  auto run = std::make_shared<Task>(name_, shared_from_this());
  if (run->is_cancelled()) {
    guard.unlock();
    remove_entry();
    return;
  }
  // All run state is set under the lock and before the submission, since a worker may begin the
  // run at once.
  current_ = run;
  running_.store(true);
  started_.store(false);
  guard.unlock();
  processor()->submit(run, false);
}

bool task_scheduler::RepetitiveTaskParams::should_run() {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto client = client_.load();
  return !stopped_ && !running_.load() && client && !client->handle->is_cancelled() &&
         !client->handle->ended_state()->is_ended();
}

// The parameters move on even when the due moment was skipped (ran is false), otherwise the entry
// would stay due.
bool task_scheduler::RepetitiveTaskParams::advance(bool ran) {
  const auto client = client_.load();
  if (!client) return false;
  // No further run once the parameters have none.
  if (!client->params->advance(ran)) return false;
  if (client->handle->is_cancelled()) return false;
  const std::lock_guard<std::mutex> guard(lock_);
  return !stopped_;
}

void task_scheduler::RepetitiveTaskParams::run_once(Task&) {
  const auto client = client_.load();
  if (!client) return;
  const run_sample start = run_sample::take();
  // An exception leaves from here: the run is not added to the statistics, and after_body stores
  // the failure and removes the entry.
  const bool go_on = client->function->call();
  if (!go_on) client->result->stop_continuing();
  const run_sample end = run_sample::take();
  {
    const std::lock_guard<std::mutex> guard(client->lock);
    client->statistics.runs += 1;
    client->statistics.kernel_time += end.kernel_time - start.kernel_time;
    client->statistics.user_time += end.user_time - start.user_time;
    client->statistics.elapsed_ns += static_cast<std::uint64_t>(end.steady_ns - start.steady_ns);
    client->handle->set_run_statistics(client->statistics);
  }
  if (go_on) {
    bool last = false;
    {
      // The three fields change together under the lock, so start() and stop() see either a run in
      // progress or none.
      const std::lock_guard<std::mutex> guard(lock_);
      running_.store(false);
      started_.store(false);
      current_.reset();
      last = last_run_;
    }
    // Parameters whose next due time depends on the end of a run have the scheduler look again now
    // instead of sleeping out its old timeout.
    if (client->params->notify_after_run()) {
      if (const auto scheduler_alive = scheduler()) scheduler_alive->wake();
    }
    if (!last) return;
  }
  remove_entry();
}

// Sets the flag first, so that a pass already holding a copy of the entry starts nothing new. The
// scheduler is called without lock_ held, which keeps the two locks from nesting.
void task_scheduler::RepetitiveTaskParams::remove_entry() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    stopped_ = true;
  }
  if (const auto alive = scheduler()) alive->remove(this);
}

void task_scheduler::RepetitiveTaskParams::stop() {
  // remove_entry and take_entry can each drop a reference to this entry; without this one it could
  // be destroyed while lock_ is held.
  const auto keep_alive = shared_from_this();
  remove_entry();
  std::shared_ptr<Task> run;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    stopped_ = true;
    run = current_.lock();
    if (run && started_.load()) {
      // Its cancellation reaches the result through the run's stored exception.
    } else if (run) {
      run->take_entry();
      run.reset();
    }
  }
  if (run) {
    // The client stays in place for a started run, which still needs it to store its exception;
    // the handle ends when that run lets go.
    run->cancel();
    return;
  }
  // No run is using the client, so releasing it lets the handle end now instead of waiting for a
  // worker to reach a queued run.
  client_.store(nullptr);
}

std::shared_ptr<task_scheduler::TaskParams> task_scheduler::RepetitiveTaskParams::create(
    const std::shared_ptr<basic_task>& handle, const std::shared_ptr<repetitive_task_result>& result,
    const std::shared_ptr<repetitive_task_function_ifc>& function, const std::shared_ptr<task_processor_ifc>& processor,
    const std::shared_ptr<task_scheduling_params_base_ifc>& params, bool exact, std::weak_ptr<task_scheduler> scheduler) {
  // The repetition claims its handle: cancelling the handle stops the repetition instead of running the
  // handle at once.
  handle->try_take();
  auto client = std::make_shared<RepetitiveTaskClientData>();
  client->handle = handle;
  client->params = params;
  client->function = function;
  client->result = result;
  client->processor = processor;
  auto entry = std::make_shared<RepetitiveTaskParams>(handle->get_name(), client, processor, exact, std::move(scheduler));
  // The registration may be owned by the handle, which the client owns in turn; a strong pointer
  // in the callback would close a cycle and the repetition would never be released.
  std::weak_ptr<RepetitiveTaskParams> weak = entry;
  auto cookie = register_cancellation_callback(*handle, [weak] {
    if (const auto alive = weak.lock()) alive->stop();
  });
  // A callback is never released from inside itself: the handle keeps the registration when it is ours.
  if (auto* own = dynamic_cast<detail::repetitive_task_impl*>(handle.get())) {
    own->keep_registration(std::move(cookie));
  } else {
    client->cookie = std::move(cookie);
  }
  // Covers a handle cancelled before the entry could react. stop() empties the client, so
  // schedule() gets no task from the entry and does not add it.
  if (handle->is_cancelled()) entry->stop();
  return entry;
}

void task_scheduler::schedule_repetitive(const std::shared_ptr<basic_task>& handle,
                                         const std::shared_ptr<repetitive_task_result>& result,
                                         const std::shared_ptr<repetitive_task_function_ifc>& function,
                                         const std::shared_ptr<task_processor_ifc>& processor,
                                         const std::shared_ptr<task_scheduling_params_base_ifc>& params, bool exact) {
  schedule(RepetitiveTaskParams::create(handle, result, function, processor, params, exact, weak_from_this()));
}

task<bool> schedule_repetitive(task_scheduler_ifc& scheduler, const std::shared_ptr<task_processor_ifc>& processor,
                               const std::shared_ptr<task_scheduling_params_base_ifc>& params, std::string name,
                               std::function<bool()> function, bool exact) {
  auto result = std::make_shared<repetitive_task_result>();
  auto handle = std::make_shared<detail::repetitive_task_impl>(std::move(name), result, detail::this_module_handle());
  task<bool> typed(handle);
  scheduler.schedule_repetitive(handle, result, std::make_shared<function_wrapper>(std::move(function)), processor,
                                params, exact);
  return typed;
}

}  // namespace plx::tasklib
