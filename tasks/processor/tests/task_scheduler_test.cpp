#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "base/lifetime/exit_actions.h"
#include "base/log/tests/recording_logger.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/repetitive_task.h"
#include "tasks/processor/scheduling_params.h"
#include "tasks/processor/task_scheduler.h"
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
  EXPECT_GT(*std::max_element(starts.begin(), starts.end()) - *std::min_element(starts.begin(), starts.end()), 0);
}

TEST_F(TaskScheduler, CancelledAndLateTasksAreNeverSubmitted) {
  const auto scheduler = GetTasksModule()->create_scheduler();
  auto cancelled = schedule_after(*scheduler, timeout_from_minutes(60), [] { return this_task::is_cancelled(); });
  cancelled.cancel();
  EXPECT_TRUE(cancelled.get());  // run by its own cancellation, not by a worker
  auto pending = schedule_after(*scheduler, infinite, [] { return this_task::is_cancelled(); });
  scheduler->close();
  EXPECT_TRUE(pending.get());
  EXPECT_TRUE(scheduler->is_closing());
  auto after_close = schedule_after(*scheduler, 0, [] { return this_task::is_cancelled(); });
  EXPECT_TRUE(after_close.get());
}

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
  inside.wait();
  waiting.cancel();
  EXPECT_THROW(waiting.get(), canceled_exception);
}

class TasksModuleScheduler : public scaled_machine_test {};

TEST_F(TasksModuleScheduler, SharedAndCreatedSchedulersAreDistinct) {
  const auto module = GetTasksModule();
  EXPECT_EQ(module->get_scheduler(), GetTaskScheduler());
  EXPECT_NE(module->create_scheduler(), module->create_scheduler());
  EXPECT_NE(module->create_scheduler(), module->get_scheduler());
}

// The module's exit closes the scheduler first (its pending entries cancelled), then the processors (what
// runs is cancelled and waited for); the exit wait for all threads then finds none left.
TEST_F(TasksModuleScheduler, ExitClosesTheSchedulerThenTheProcessors) {
  auto created = make_task("far", [] { return this_task::is_cancelled(); });
  task<bool> far(created);
  GetTaskScheduler()->schedule_single(created, GetTasksModule()->get_background_processor(),
                                      unbiased_time_point_params::after(timeout_from_minutes(600)), false);
  event entered;
  std::atomic<bool> far_cancelled_first{false};
  auto running = submit(GetTasksModule()->get_background_processor(), "running", [&] {
    entered.set();
    try {
      this_task::sleep_for(infinite);
    } catch (const canceled_exception&) {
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
  const auto scheduler = GetTaskScheduler();
  const auto processor = GetTasksModule()->get_background_processor();
  std::mutex lock;
  std::vector<task<void>> handles;
  event going;
  std::atomic<bool> stop{false};
  const auto submitter = thread::create("submitter", [&] {
    for (int i = 0; !stop.load(); ++i) {
      auto created = make_task("late", [] {});
      task<void> handle(created);
      try {
        if (i % 2) scheduler->schedule_single(created, processor, unbiased_time_point_params::after(0), false);
        else processor->submit(created, false);
      } catch (const canceled_exception&) {
      }
      {
        const std::lock_guard<std::mutex> guard(lock);
        handles.push_back(handle);
      }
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
  EXPECT_NE(module.create_scheduler(), nullptr);
}

}  // namespace
