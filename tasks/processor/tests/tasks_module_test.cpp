#include <gtest/gtest.h>

#include <atomic>

#include "base/lifetime/exit_actions.h"
#include "base/log/tests/recording_logger.h"
#include "platform/objects/handles.h"
#include "platform/processes/threads/threads.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/processor/tests/processor_support.h"
#include "tasks/runnable/thread.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::tasklib;
using namespace plx::tasklib::testing;
using plx::threading::infinite;

class TasksModule : public scaled_machine_test {};

TEST_F(TasksModule, SharedProcessorsAreTheSameAndCreatedOnesAreNew) {
  const auto module = GetTasksModule();
  EXPECT_EQ(module->get_global_processor(), module->get_global_processor());
  EXPECT_EQ(GetTaskProcessor(), module->get_global_processor());
  EXPECT_NE(module->get_global_processor(), module->get_managed_processor());
  const auto names = [](const std::shared_ptr<task_processor_ifc>& p) { return static_cast<task_processor&>(*p).name(); };
  EXPECT_EQ(names(module->get_global_processor()), "global_task_proc");
  EXPECT_EQ(names(module->get_low_priority_processor()), "low_priority_task_proc");
  EXPECT_EQ(names(module->get_background_processor()), "background_task_proc");
  EXPECT_EQ(names(module->get_managed_processor()), "managed_task_proc");
  const auto own = module->create_processor(std::make_shared<limited_policy>(1), "");
  EXPECT_EQ(names(own), "task_processor");
  EXPECT_NE(module->create_ended_state(), module->create_ended_state());
  EXPECT_EQ(submit(GetTaskProcessor(), "answer", [] { return 42; }).get(), 42);
}

// The shared processors live as long as the process, which a test program moves from machine to machine: a
// task that a worker began on one machine ends normally on the next, and an idle worker is woken there.
TEST_F(TasksModule, SharedProcessorsServeTheProcessOnItsNextMachine) {
  event release;
  const auto running = occupy_worker(
      [](auto body) {
        return submit(GetTaskProcessor(), "spans two machines", [body] {
          body();
          return 42;
        });
      },
      release);
  plx::testing::temp_machine next;
  EXPECT_FALSE(running.is_ready());
  release.set();
  EXPECT_EQ(running.get(), 42);
  EXPECT_EQ(submit(GetTaskProcessor(), "on the next machine", [] { return 7; }).get(), 7);
}

TEST_F(TasksModule, ClosedModuleRefusesItsProcessors) {
  auto& module = static_cast<detail::tasks_module_impl&>(*GetTasksModule());
  module.close();
  try {
    module.get_global_processor();
    FAIL();
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Task module is already closed");
  }
  EXPECT_THROW(module.get_background_processor(), plx::exceptions::error);
  EXPECT_NE(module.create_ended_state(), nullptr);
  EXPECT_NE(module.create_processor(std::make_shared<limited_policy>(1), "after close"), nullptr);
}

// Priorities the workers of the low-priority and background processors run and wait at.
TEST_F(TasksModule, WorkersTakeTheirPolicysPriorities) {
  const auto module = GetTasksModule();
  struct seen {
    int priority;
    bool background;
  };
  const auto probe = [] {
    return seen{GetThreadPriority(GetCurrentThread()), plx_is_thread_in_background_mode(GetCurrentThread())};
  };
  const seen low = submit(module->get_low_priority_processor(), "low", probe).get();
  EXPECT_EQ(low.priority, -1);
  EXPECT_FALSE(low.background);
  for (int i = 0; i < 2; ++i) {  // also for tasks that follow each other
    const seen bg = submit(module->get_background_processor(), "bg", probe).get();
    EXPECT_TRUE(bg.background);
  }
  // Between tasks the background worker has left background mode. The task keeps a handle to its worker:
  // an idle worker may end before the check, and its id alone would then name nothing.
  HANDLE handle = nullptr;
  auto identified = submit(module->get_background_processor(), "id", [&] {
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handle, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
  });
  // The result is there once the body returned; the ended state follows the worker's return to normal mode.
  ASSERT_TRUE(identified.wait_for(infinite));
  ASSERT_NE(handle, nullptr);
  // The worker signals the ended state only after leaving background mode.
  EXPECT_FALSE(plx_is_thread_in_background_mode(handle));
  CloseHandle(handle);
}

TEST_F(TasksModule, CancellingALowPriorityTaskRaisesItsWorkerToNormal) {
  const auto module = GetTasksModule();
  event entered, cancel_returned;
  auto running = submit(module->get_low_priority_processor(), "raised", [&] {
    entered.set();
    try {
      this_task::sleep_for(infinite);
    } catch (const canceled_exception&) {
      // The sleep wakes as soon as the task is cancelled, before the canceller raises the priority.
      cancel_returned.wait();
      return GetThreadPriority(GetCurrentThread());
    }
    return -100;
  });
  entered.wait();
  running.cancel();
  cancel_returned.set();
  EXPECT_EQ(running.get(), THREAD_PRIORITY_NORMAL);
}

// The module's exit action cancels what is still queued and waits for the workers; the register's exit
// wait (201003) then finds no thread left.
TEST_F(TasksModule, ExitCancelsQueuedTasksAndWaitsForTheWorkers) {
  const auto background = GetTasksModule()->get_background_processor();
  event entered;
  std::atomic<bool> first_cancelled{false};
  auto first = submit(background, "long", [&] {
    entered.set();
    try {
      this_task::sleep_for(infinite);
    } catch (const canceled_exception&) {
      first_cancelled = true;
      throw;
    }
  });
  entered.wait();
  std::vector<task<void>> queued;
  std::atomic<int> queued_cancelled{0};
  for (int i = 0; i < 25; ++i) {  // more than the policy's 20 workers: some must wait in the queue
    queued.push_back(submit(background, "queued", [&] {
      if (this_task::is_cancelled()) ++queued_cancelled;
      else this_task::sleep_for(infinite);
    }));
  }
  plx::lifetime::impl::at_exit_actions::run_actions_down_to(plx::tasklib::thread_register::exit_wait_longevity);
  EXPECT_TRUE(first_cancelled.load());
  for (const auto& q : queued) EXPECT_TRUE(q.is_ready());
  EXPECT_GE(queued_cancelled.load(), 5);
  EXPECT_TRUE(thread_register::snapshot().empty());
  EXPECT_THROW(GetTasksModule(), plx::exceptions::fatal);
}

}  // namespace
