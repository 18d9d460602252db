#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/processes/threads/threads.h"
#include "tasks/processor/tasks/task_ended_state.h"
#include "tasks/processor/tests/processor_support.h"

namespace {

using namespace plx::tasklib;
using namespace plx::tasklib::testing;
using plx::threading::infinite;

class TaskEndedState : public scaled_machine_test {
 protected:
  // A thread that waits on `state` without limit and stores 1 (ended) or 0; returns once it waits (or is
  // about to).
  static std::thread start_waiter(detail::task_ended_state& state, std::atomic<int>& result) {
    event waiting;
    std::thread waiter([&] {
      waiting.set();
      result = state.wait(infinite) ? 1 : 0;
    });
    waiting.wait();
    return waiter;
  }
};

struct parked_thread {
  event release;
  HANDLE handle = nullptr;
  DWORD id = 0;
  static DWORD WINAPI body(LPVOID p) {
    static_cast<parked_thread*>(p)->release.wait();
    return 0;
  }
  parked_thread() { handle = CreateThread(nullptr, 0, body, this, 0, &id); }
  ~parked_thread() {
    release.set();
    WaitForSingleObject(handle, INFINITE);
  }
  shared_handle shared() const {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return make_shared_handle(copy);
  }
};

TEST_F(TaskEndedState, ZeroTimeoutAndSignal) {
  detail::task_ended_state state;
  EXPECT_FALSE(state.wait(0));
  EXPECT_FALSE(state.wait(plx::threading::timeout_from_seconds(1)));
  EXPECT_FALSE(state.is_ended());
  state.signal();
  EXPECT_TRUE(state.wait(0));
  EXPECT_TRUE(state.wait(infinite));
  EXPECT_FALSE(state.has_thread_exited());
}

TEST_F(TaskEndedState, RunnerThatDiesWithoutEndingTheTaskReleasesWaiters) {
  detail::task_ended_state state;
  auto runner = std::make_unique<parked_thread>();
  state.set_thread_handle(runner->id, runner->shared());
  std::atomic<int> result{-1};
  std::thread waiter = start_waiter(state, result);
  EXPECT_FALSE(state.has_thread_exited());
  runner.reset();  // the thread ends; the task never signalled
  waiter.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_TRUE(state.has_thread_exited());
  EXPECT_TRUE(state.is_ended());
}

TEST_F(TaskEndedState, WaiterFollowsARunnerChangeAndTheRunnerNeverBlocksOnItself) {
  detail::task_ended_state state;
  parked_thread first, second;
  state.set_thread_handle(first.id, first.shared());
  std::atomic<int> result{-1};
  std::thread waiter = start_waiter(state, result);
  state.set_thread_handle(second.id, second.shared());
  first.release.set();
  WaitForSingleObject(first.handle, INFINITE);  // the old runner's end no longer counts
  EXPECT_FALSE(state.is_ended());
  EXPECT_EQ(result.load(), -1);
  state.signal();
  waiter.join();
  EXPECT_EQ(result.load(), 1);

  detail::task_ended_state own;
  own.set_thread_handle(GetCurrentThreadId(), make_shared_handle(nullptr));
  HANDLE self = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE, DUPLICATE_SAME_ACCESS);
  own.set_thread_handle(GetCurrentThreadId(), make_shared_handle(self));
  EXPECT_FALSE(own.wait(infinite));  // answered at once from the runner's own thread
}

}  // namespace
