/*
 * Exercises the task scheduler on its own and as part of the module's shutdown. The scheduler's
 * thread goes over its entries in passes, asks their parameters how long it is until they are due,
 * and submits what is due to the processor given with the entry; cancelling a task or closing the
 * scheduler ends an entry without a worker. The tests run on a machine whose clock is scaled, so
 * minutes and hours of delay pass quickly. The later ones run the module's exit actions and check
 * that the scheduler closes before the processors and that no handle is left unfinished.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "base/lifetime/exit_actions.h"
#include "base/log/tests/recording_logger.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/scheduling/repetitive_task.h"
#include "tasks/processor/scheduling/scheduling_params.h"
#include "tasks/processor/scheduling/task_scheduler.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/processor/tests/processor_support.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::tasklib;
using namespace plx::tasklib::testing;
using plx::threading::infinite;
using plx::threading::timeout_from_minutes;
using plx::threading::timeout_from_seconds;

class TaskScheduler : public scaled_machine_test {
 protected:
  // The delay is relative to now: negative means due already, infinite means never. The handle is
  // taken before scheduling, so the caller gets one even when the task runs or is cancelled during
  // the call.
  template <class F>
  auto schedule_after(task_scheduler_ifc& scheduler, plx::threading::duration delay, F body, bool exact = false) {
    auto created = make_task("scheduled", std::move(body));
    using T = std::invoke_result_t<F&>;
    task<T> handle(created);
    scheduler.schedule_single(created, GetTaskProcessor(), unbiased_time_point_params::after(delay), exact);
    return handle;
  }
};

TEST_F(TaskScheduler, ATaskDueInThePastRunsAtOnce) {
  const auto scheduler = GetTasksModule()->create_scheduler();
  // unbiased_now() counts in a unit ten times finer than a duration, hence the factor 10 in the
  // comparison below.
  const std::int64_t scheduled = plx::threading::unbiased_now();
  auto handle = schedule_after(*scheduler, -timeout_from_minutes(5), [] { return plx::threading::unbiased_now(); });
  // Started on the next pass, not at some later due moment (an hour of the machine's clock is seconds).
  EXPECT_LT(handle.get() - scheduled, timeout_from_minutes(60) * 10);
}

// Entries falling due inside the deferral window start at random moments within it; an exact one does not
// wait for it.
TEST_F(TaskScheduler, DeferralWindowSpreadsTasksDueTogether) {
  const auto scheduler = GetTasksModule()->create_scheduler();
  scheduler->set_deferral(timeout_from_minutes(60));
  scheduler->set_spread(timeout_from_minutes(1));
  // Read before the deferral starts, so it is a lower bound for the end of the window: a deferred
  // task can't start earlier, while the exact one has to.
  const std::int64_t window_start = plx::threading::unbiased_now() + timeout_from_minutes(60) * 10;
  scheduler->defer_due_tasks();
  const auto now = [] { return plx::threading::unbiased_now(); };
  std::vector<task<std::int64_t>> deferred;
  for (int i = 0; i < 6; ++i) deferred.push_back(schedule_after(*scheduler, 0, now));
  auto exact = schedule_after(*scheduler, 0, now, true);
  EXPECT_LT(exact.get(), window_start);
  std::vector<std::int64_t> starts;
  for (const auto& d : deferred) starts.push_back(d.get());
  for (const std::int64_t s : starts) EXPECT_GE(s, window_start);
  // Six equal start times would mean that the random offset within the spread isn't applied; a
  // single one that differs is enough to pass.
  EXPECT_GT(*std::max_element(starts.begin(), starts.end()) - *std::min_element(starts.begin(), starts.end()), 0);
}

TEST_F(TaskScheduler, CancelledAndLateTasksAreNeverSubmitted) {
  const auto scheduler = GetTasksModule()->create_scheduler();
  auto cancelled = schedule_after(*scheduler, timeout_from_minutes(60), [] { return this_task::is_cancelled(); });
  cancelled.cancel();
  EXPECT_TRUE(cancelled.get());  // run by its own cancellation, not by a worker
  // An infinite delay never falls due, so get() below can return only because close() cancels
  // pending entries.
  auto pending = schedule_after(*scheduler, infinite, [] { return this_task::is_cancelled(); });
  scheduler->close();
  EXPECT_TRUE(pending.get());
  EXPECT_TRUE(scheduler->is_closing());
  auto after_close = schedule_after(*scheduler, 0, [] { return this_task::is_cancelled(); });
  EXPECT_TRUE(after_close.get());
}

// max_runs and answer_false_on are two ways for a repetition to end, and whichever comes first
// decides. expected_value is what the last call returned.
struct repetition_case {
  std::uint32_t max_runs;
  int answer_false_on;  // 0: never
  int expected_calls;
  bool expected_value;
};

class Repetition : public TaskScheduler, public ::testing::WithParamInterface<repetition_case> {};

TEST_P(Repetition, RunsAsOftenAsItsLimitOrItsFunctionSays) {
  const repetition_case c = GetParam();
  const auto scheduler = GetTasksModule()->create_scheduler();
  std::atomic<int> calls{0};
  auto handle = schedule_repetitive(*scheduler, GetTaskProcessor(),
                                    std::make_shared<periodic_params>(timeout_from_seconds(1), 0, c.max_runs), "rep",
                                    [&] { return ++calls != c.answer_false_on; });
  EXPECT_EQ(handle.get(), c.expected_value);
  EXPECT_EQ(calls.load(), c.expected_calls);
  EXPECT_EQ(handle.get_typed()->get_run_statistics().runs, static_cast<std::uint32_t>(c.expected_calls));
}

// In {10, 2, 2, false}, call 1 compares 1 with 2 and returns true, then call 2 returns false and
// ends the repetition after two of ten runs. In {3, 0, 3, true} the count never equals 0, so the
// limit ends it and the last value stays true.
INSTANTIATE_TEST_SUITE_P(Cases, Repetition,
                         ::testing::Values(repetition_case{3, 0, 3, true}, repetition_case{10, 2, 2, false},
                                           repetition_case{1, 0, 1, true}));

TEST_F(TaskScheduler, RepetitionEndsWithTheFunctionsExceptionOrItsCancellation) {
  const auto scheduler = GetTasksModule()->create_scheduler();
  auto failing = schedule_repetitive(*scheduler, GetTaskProcessor(), std::make_shared<periodic_params>(timeout_from_seconds(1), 0),
                                     "fails", []() -> bool { throw std::runtime_error("boom"); });
  EXPECT_THROW(failing.get(), std::runtime_error);

  event inside;
  auto waiting = schedule_repetitive(*scheduler, GetTaskProcessor(), std::make_shared<periodic_params>(timeout_from_seconds(1), 0),
                                     "waits", [&] {
                                       inside.set();
                                       this_task::sleep_for(infinite);
                                       return true;
                                     });
  // Makes sure that the cancellation hits a run which is asleep or about to be, not the time
  // before the first run, so the exception comes out of the function's own sleep.
  inside.wait();
  waiting.cancel();
  EXPECT_THROW(waiting.get(), canceled_exception);
}

// Threads scheduling on a fresh scheduler at once all race to create its thread; some cancel their task
// at once, which wakes the scheduler from the cancellation callback. No call fails and every task ends with
// its value, run by a worker or by its cancellation.
TEST_F(TaskScheduler, ThreadsSchedulingOnAFreshSchedulerAtOnceAllGetTheirTasksRun) {
  constexpr int rounds = 20, threads = 4, per_thread = 30;
  // A new scheduler each round, because the race to create its thread happens only on the first
  // use.
  for (int round = 0; round < rounds; ++round) {
    const auto scheduler = GetTasksModule()->create_scheduler();
    latch ready(threads);
    event go;
    std::atomic<int> failures{0};
    std::vector<std::vector<task<int>>> handles(threads);
    std::vector<std::shared_ptr<thread>> schedulers;
    for (int t = 0; t < threads; ++t) {
      schedulers.push_back(thread::create("scheduling", [&, t] {
        ready.arrive();
        go.wait();
        for (int i = 0; i < per_thread; ++i) {
          try {
            auto handle = schedule_after(*scheduler, 0, [i] { return i; });
            if (i % 3 == 0) handle.cancel();
            handles[t].push_back(handle);
          } catch (const std::exception&) {
            ++failures;
          }
        }
      }));
      schedulers.back()->start();
    }
    ready.wait();
    go.set();
    for (const auto& s : schedulers) ASSERT_TRUE(s->wait(infinite));
    ASSERT_EQ(failures.load(), 0) << "round " << round;
    for (const auto& of_thread : handles) {
      ASSERT_EQ(of_thread.size(), static_cast<std::size_t>(per_thread));
      // The body ignores cancellation and returns i, so the value is the same whether a worker or
      // the cancelling thread ran it.
      for (int i = 0; i < per_thread; ++i) EXPECT_EQ(of_thread[i].get(), i) << "round " << round;
    }
  }
}

// A processor that records what it is given, or refuses every task with a standard exception.
class fake_processor final : public plx::mi::Exportable<task_processor_ifc> {
 public:
  explicit fake_processor(bool refuse) : refuse_(refuse) {}
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "fake_processor"; }
  void submit(const std::shared_ptr<task_ifc>& task, bool) override {
    if (refuse_) throw std::runtime_error("no room");
    const std::lock_guard<std::mutex> guard(lock_);
    submitted_.push_back(task);
  }
  // The rest does nothing and reports that nothing is queued or running, so whoever closes this
  // processor never waits for it.
  void execute(const std::shared_ptr<task_ifc>&, bool) override {}
  bool remove(task_ifc&) override { return false; }
  void stop_accepting() override {}
  bool is_closing() override { return false; }
  void cancel_all() override {}
  bool cancel_and_wait(plx::threading::duration) override { return true; }
  bool wait_for_threads(plx::threading::duration) override { return true; }
  void touch() override {}
  std::shared_ptr<performance_logger_ifc> get_performance_logger(
      const std::function<std::shared_ptr<performance_logger_ifc>()>&) override {
    return nullptr;
  }
  std::vector<std::shared_ptr<task_ifc>> submitted() {
    const std::lock_guard<std::mutex> guard(lock_);
    return submitted_;
  }

 private:
  const bool refuse_;
  std::mutex lock_;
  std::vector<std::shared_ptr<task_ifc>> submitted_;
};

// Never due; tells each pass that asks it and holds the first one until released.
class pass_gate final : public task_scheduling_params_base_ifc {
 public:
  // Passes count from 1, so pass 2 sets entered_[1]; after the third there is no event left and
  // nothing is signalled. Blocking in the first call holds the scheduler's thread inside its pass.
  // Returning infinite keeps the entry pending, so later passes ask again.
  plx::threading::duration time_until_due() override {
    const int pass = ++passes_;
    if (pass <= 3) entered_[pass - 1].set();
    if (pass == 1) release.wait();
    return infinite;
  }
  bool advance(bool) override { return false; }
  void wait_for_pass(int pass) const { entered_[pass - 1].wait(); }
  event release;

 private:
  std::atomic<int> passes_{0};
  event entered_[3];
};

TEST_F(TaskScheduler, AStartThatThrowsCancelsItsEntryAndThePassGoesOn) {
  const auto scheduler = GetTasksModule()->create_scheduler();
  const auto gate = std::make_shared<pass_gate>();
  const auto refusing = std::make_shared<fake_processor>(true);
  const auto recording = std::make_shared<fake_processor>(false);
  auto held = make_task("gate", [] {});
  scheduler->schedule_single(held, recording, gate, false);
  // From here the scheduler's thread is stuck in its first pass, so both entries below are in
  // place before the next pass looks for due tasks.
  gate->wait_for_pass(1);
  // Both fall due in the pass after the held one, the refused entry first.
  auto refused_task = make_task("refused", [] { return this_task::is_cancelled(); });
  task<bool> refused(refused_task);
  scheduler->schedule_single(refused_task, refusing, unbiased_time_point_params::after(0), false);
  auto later_task = make_task("later", [] {});
  scheduler->schedule_single(later_task, recording, unbiased_time_point_params::after(0), false);
  gate->release.set();
  // Seeing the second pass begin doesn't yet mean that the refused and the later entry have been
  // handled, hence the wait for a third.
  gate->wait_for_pass(2);
  scheduler->wake();  // a third pass, which begins only once the second has ended
  gate->wait_for_pass(3);
  const auto submitted = recording->submitted();
  // One task and not none: the exception from the refused entry hasn't kept the pass from
  // submitting the later one.
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted[0].get(), static_cast<task_ifc*>(later_task.get()));
  ASSERT_TRUE(refused.is_ready());
  EXPECT_TRUE(refused.get());  // cancelled, so run by its cancellation
}

class TasksModuleScheduler : public scaled_machine_test {};

TEST_F(TasksModuleScheduler, SharedAndCreatedSchedulersAreDistinct) {
  const auto module = GetTasksModule();
  EXPECT_EQ(module->get_scheduler(), GetTaskScheduler());
  // Both results live until the comparison has finished, so the second scheduler can't reuse the
  // address of the first.
  EXPECT_NE(module->create_scheduler(), module->create_scheduler());
  EXPECT_NE(module->create_scheduler(), module->get_scheduler());
}

// The module's exit closes the scheduler first (its pending entries cancelled), then the processors (what
// runs is cancelled and waited for); the exit wait for all threads then finds none left.
TEST_F(TasksModuleScheduler, ExitClosesTheSchedulerThenTheProcessors) {
  auto created = make_task("far", [] { return this_task::is_cancelled(); });
  task<bool> far(created);
  // Ten hours away, so it can't fall due before the exit, and only the closing of the scheduler
  // can end it.
  GetTaskScheduler()->schedule_single(created, GetTasksModule()->get_background_processor(),
                                      unbiased_time_point_params::after(timeout_from_minutes(600)), false);
  event entered;
  std::atomic<bool> far_cancelled_first{false};
  auto running = submit(GetTasksModule()->get_background_processor(), "running", [&] {
    entered.set();
    try {
      this_task::sleep_for(infinite);
    } catch (const canceled_exception&) {
      // Reached when the processors close. Had they closed before the scheduler, the far task
      // would still be pending and the flag would stay false.
      far_cancelled_first = created->is_cancelled();
      throw;
    }
  });
  entered.wait();
  const auto scheduler_thread = std::static_pointer_cast<task_scheduler>(GetTaskScheduler())->current_thread();
  ASSERT_NE(scheduler_thread, nullptr);
  // Only the module's own exit action: nothing else cancels the threads.
  plx::lifetime::impl::at_exit_actions::run_actions_down_to(tasks_module_longevity);
  EXPECT_TRUE(far.is_ready());
  EXPECT_TRUE(far.get());
  EXPECT_TRUE(far_cancelled_first.load());
  EXPECT_TRUE(running.is_ready());
  EXPECT_THROW(running.get(), canceled_exception);
  EXPECT_TRUE(scheduler_thread->is_ended());
  plx::lifetime::impl::at_exit_actions::run_actions_down_to(thread_register::exit_wait_longevity);
  EXPECT_TRUE(thread_register::snapshot().empty());
}

// Work still being scheduled and submitted while the module closes is cancelled, never lost: every
// handle ends.
TEST_F(TasksModuleScheduler, ExitWhileTasksAreBeingSubmittedEndsEveryTask) {
  // Both are fetched before the exit, since a closed module throws when asked for its shared
  // scheduler or processors.
  const auto scheduler = GetTaskScheduler();
  const auto processor = GetTasksModule()->get_background_processor();
  std::mutex lock;
  std::vector<task<void>> handles;
  event going;
  std::atomic<bool> stop{false};
  const auto submitter = thread::create("submitter", [&] {
    for (int i = 0; !stop.load(); ++i) {
      auto created = make_task("late", [] {});
      // The handle exists before the task is handed over, so it is recorded even if the call
      // throws because of the closing.
      task<void> handle(created);
      try {
        // Odd i goes through the scheduler and even i straight to the processor, so both ways in
        // are in use when the module closes.
        if (i % 2) scheduler->schedule_single(created, processor, unbiased_time_point_params::after(0), false);
        else processor->submit(created, false);
      } catch (const canceled_exception&) {
      }
      {
        const std::lock_guard<std::mutex> guard(lock);
        handles.push_back(handle);
      }
      // By i = 20, 21 handles are recorded and the loop keeps going, so the exit meets submissions
      // in progress.
      if (i == 20) going.set();
    }
  });
  submitter->start();
  going.wait();
  plx::lifetime::impl::at_exit_actions::run_actions_down_to(tasks_module_longevity);
  stop = true;
  ASSERT_TRUE(submitter->wait(infinite));
  EXPECT_TRUE(scheduler->is_closing());
  EXPECT_TRUE(processor->is_closing());
  const std::lock_guard<std::mutex> guard(lock);
  for (const auto& h : handles) EXPECT_TRUE(h.wait_for(infinite));
}

TEST_F(TasksModuleScheduler, ClosedModuleRefusesItsScheduler) {
  auto& module = static_cast<detail::tasks_module_impl&>(*GetTasksModule());
  module.close();
  try {
    module.get_scheduler();
    FAIL();
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Task module is already closed");
  }
  // Only the shared scheduler is tied to the module's closing; a created one belongs to its
  // caller, so creating still works.
  EXPECT_NE(module.create_scheduler(), nullptr);
}

}  // namespace
