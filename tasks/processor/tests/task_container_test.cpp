#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/diagnostics/tests/report_recorder.h"
#include "base/lifetime/exit_actions.h"
#include "base/log/tests/recording_logger.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/processor/workers/task_queue.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/processor/tests/processor_support.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::tasklib;
using namespace plx::tasklib::testing;
using plx::threading::infinite;

class TaskContainer : public scaled_machine_test {};

TEST_F(TaskContainer, EmptyContainerWaitsNotAtAll) {
  task_container container("empty");
  EXPECT_TRUE(container.get_low_level()->wait(0, true));
  EXPECT_TRUE(container.cancel_and_wait(0));
}

// A task waiting for its own container waits for the others, not for itself.
TEST_F(TaskContainer, TaskWaitingForItsContainerWaitsForTheOthersOnly) {
  task_container container;
  event entered, release;
  auto other = submit(container, GetTaskProcessor(), "other", [&] {
    entered.set();
    release.wait();
  });
  entered.wait();
  auto waiter = submit(container, GetTaskProcessor(), "waiter", [&] {
    release.set();
    const bool all = container.get_low_level()->wait(infinite, false);
    return all && other.is_ready();
  });
  EXPECT_TRUE(waiter.get());
}

TEST_F(TaskContainer, CancelAllCancelsRunningTasksAndEveryLaterOne) {
  task_container container;
  event entered;
  std::atomic<int> cancellations{0};
  auto running = submit(container, GetTaskProcessor(), "sleeper", [&] {
    entered.set();
    try {
      this_task::sleep_for(infinite);
    } catch (const canceled_exception&) {
      ++cancellations;
      throw;
    }
  });
  entered.wait();
  container.get_low_level()->cancel_all();
  container.get_low_level()->cancel_all();
  EXPECT_TRUE(container.get_low_level()->wait(infinite, false));
  EXPECT_EQ(cancellations.load(), 1);
  EXPECT_TRUE(running.is_ready());
  auto late = submit(container, GetTaskProcessor(), "late", [] { return this_task::is_cancelled(); });
  EXPECT_TRUE(late.get());
}

TEST_F(TaskContainer, TimeoutWithReportNamesThePendingTasksSorted) {
  task_container container;
  event release;
  latch started(3);
  std::vector<task<void>> handles;
  for (const char* name : {"b", "a", "c"}) {
    handles.push_back(submit(container, GetTaskProcessor(), name, [&] {
      started.arrive();
      release.wait();
    }));
  }
  started.wait();
  {
    plx::testing::report_recorder recorder;
    EXPECT_FALSE(container.get_low_level()->wait(plx::threading::timeout_from_seconds(1), true));
    const auto reports = recorder.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "task container timed out: a, b, c");
  }
  EXPECT_FALSE(container.get_low_level()->wait(0, false));
  release.set();
  EXPECT_TRUE(container.get_low_level()->wait(infinite, true));
}

// The module container is drained at exit before the module singletons go: its tasks are cancelled and
// waited for.
TEST_F(TaskContainer, ModuleContainerIsDrainedAtExit) {
  event entered;
  auto sleeper = submit(*GetModuleTaskContainer(), GetTaskProcessor(), "module sleeper", [&] {
    entered.set();
    this_task::sleep_for(infinite);
  });
  entered.wait();
  plx::lifetime::impl::at_exit_actions::run_actions_down_to(module_task_container_drain_longevity);
  EXPECT_TRUE(sleeper.is_ready());
  EXPECT_THROW(sleeper.get(), canceled_exception);
  auto late = submit(*GetModuleTaskContainer(), GetTaskProcessor(), "late", [] { return this_task::is_cancelled(); });
  EXPECT_TRUE(late.get());
}

class TaskQueue : public scaled_machine_test {};

// Tasks enqueued while the consumer drains run after the earlier ones, by the same consumer; a failing
// task is logged and the next one runs.
TEST_F(TaskQueue, OneConsumerRunsEverythingInOrder) {
  const auto queue = make_task_queue_single_consumer();
  std::mutex lock;
  std::vector<std::string> order;
  const auto record = [&](std::string what) {
    const std::lock_guard<std::mutex> guard(lock);
    order.push_back(std::move(what));
  };
  std::vector<std::shared_ptr<basic_task>> tasks;
  bool nested_answer = true;
  const auto add = [&](std::shared_ptr<basic_task> t) {
    tasks.push_back(t);
    return queue->enqueue(t.get(), t);
  };
  auto third = make_task("third", [&] { record("third"); });
  EXPECT_TRUE(add(make_task("first", [&] {
    record("first");
    nested_answer = queue->enqueue(third.get(), third);
  })));
  EXPECT_TRUE(add(make_task("second", [&]() -> void {
    record("second");
    throw std::runtime_error("second fails");
  })));
  queue->run_all(*GetTaskProcessor());
  EXPECT_FALSE(nested_answer);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(third->ended_state()->is_ended() || third->is_started());
  EXPECT_EQ(third->queue_self, nullptr);
  // Idle again: the next enqueue asks for a consumer.
  auto fourth = make_task("fourth", [] {});
  EXPECT_TRUE(queue->enqueue(fourth.get(), fourth));
  queue->run_all(*GetTaskProcessor());
  EXPECT_TRUE(fourth->is_started());
}

// A runner submitted for the queue drains it on a worker of the processor and is registered in the container,
// so that waiting for the container waits for the drain.
TEST_F(TaskQueue, SubmittedRunnerDrainsTheQueueOnAWorker) {
  const auto queue = make_task_queue_single_consumer();
  const auto container = MakeTaskContainer();
  event release;
  std::mutex lock;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::vector<std::shared_ptr<basic_task>> tasks;
  for (int i = 0; i < 5; ++i) {
    auto t = make_task("queued", [&, i] {
      if (i == 0) release.wait();
      const std::lock_guard<std::mutex> guard(lock);
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
    tasks.push_back(t);
    if (queue->enqueue(t.get(), t)) submit_run_queue_tasks(*container, GetTaskProcessor(), queue, false);
  }
  // The first task holds the drainer: the container still has it.
  EXPECT_FALSE(container->get_low_level()->wait(0, false));
  release.set();
  EXPECT_TRUE(container->get_low_level()->wait(infinite, false));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
