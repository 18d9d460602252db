/*
 * Exercises a task processor from outside: the order in which queued tasks run, how many workers
 * it creates, who runs a cancelled task, and how a result or failure reaches the handle. Several
 * tests allow one worker and keep it busy with a blocker that waits on an event, so whatever is
 * submitted next stays queued and the order of events is fixed. Setting the event frees the
 * worker, and the handles then wait for the outcome. Bodies capture locals by reference, so a test
 * has to see its tasks end before it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/processor/tests/processor_support.h"
#include "tests/support/report_observer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::tasklib;
using namespace plx::tasklib::testing;
using plx::threading::infinite;

class TaskProcessor : public scaled_machine_test {
 protected:
  std::shared_ptr<task_processor_ifc> make(unsigned max_threads) {
    return GetTasksModule()->create_processor(std::make_shared<limited_policy>(max_threads), "test_proc");
  }
  // The downcast is unchecked: p has to be a real task_processor, as those from make() are, and
  // not another implementation of the interface.
  static std::size_t threads_of(const std::shared_ptr<task_processor_ifc>& p) {
    return static_cast<task_processor&>(*p).thread_count();
  }
};

TEST_F(TaskProcessor, HighPriorityOvertakesAndEqualPrioritiesKeepOrder) {
  auto processor = make(1);
  event release;
  // The only regular worker now sits in the blocker until release is set, so a and b are bound to
  // queue up instead of starting at once.
  auto blocker = occupy_worker([&](auto body) { return submit(processor, "blocker", body); }, release);
  std::mutex lock;
  std::vector<std::string> order;
  latch all(3);
  const auto record = [&](std::string name) {
    return [&, name] {
      {
        const std::lock_guard<std::mutex> guard(lock);
        order.push_back(name);
      }
      all.arrive();
    };
  };
  auto a = make_task("a", record("a"));
  auto b = make_task("b", record("b"));
  auto h = make_task("h", record("h"));
  processor->submit(a, false);
  processor->submit(b, false);
  EXPECT_EQ(threads_of(processor), 1u);  // at its limit: the normal tasks wait
  processor->submit(h, true);            // a high-priority task gets a worker beyond the limit
  // The blocker is still held here, so the extra worker alone has to run all three: h first
  // because of its priority, then a and b in the order they were submitted. Releasing the blocker
  // before this wait would let two workers race and leave the order open.
  all.wait();
  EXPECT_EQ(order, (std::vector<std::string>{"h", "a", "b"}));
  release.set();
  blocker.get();
}

TEST_F(TaskProcessor, WorkersAreCreatedOnDemandUpToThePolicyLimit) {
  auto processor = make(2);
  event release;
  latch two_running(2);
  std::atomic<int> started{0};
  std::vector<task<void>> handles;
  // Three tasks for a limit of two: the first two block on release and fill both workers, so the
  // third can start only after it is set.
  for (int i = 0; i < 3; ++i) {
    handles.push_back(submit(processor, "blocking", [&] {
      ++started;
      two_running.arrive();
      release.wait();
    }));
  }
  // Both workers have to be inside a body before anything is counted; earlier, the thread count
  // and started could still be below 2.
  two_running.wait();
  EXPECT_EQ(threads_of(processor), 2u);
  EXPECT_EQ(started.load(), 2);
  EXPECT_FALSE(handles[2].is_ready());
  release.set();
  for (const auto& h : handles) h.get();
  EXPECT_EQ(started.load(), 3);
}

TEST_F(TaskProcessor, QueuedTaskCancelledFromAnotherThreadRunsOnTheCanceller) {
  auto processor = make(1);
  event release;
  auto blocker = occupy_worker([&](auto body) { return submit(processor, "blocker", body); }, release);
  std::atomic<DWORD> ran_on{0};
  std::atomic<bool> saw_cancelled{false};
  // The body returns a value even though it finds itself cancelled, so the handle ends with 7 and
  // not with canceled_exception: cancelling a queued task still runs its body.
  auto queued = submit(processor, "queued", [&] {
    ran_on = GetCurrentThreadId();
    saw_cancelled = this_task::is_cancelled();
    return 7;
  });
  DWORD canceller_id = 0;
  std::thread canceller([&] {
    canceller_id = GetCurrentThreadId();
    queued.cancel();
  });
  canceller.join();
  // No wait is needed after the join: cancel() runs the queued body itself before it returns. The
  // join also makes the plain canceller_id readable here.
  EXPECT_TRUE(queued.is_ready());
  EXPECT_EQ(ran_on.load(), canceller_id);
  EXPECT_TRUE(saw_cancelled.load());
  EXPECT_EQ(queued.get(), 7);
  EXPECT_FALSE(processor->remove(*queued.get_typed()));  // no longer queued
  release.set();
  blocker.get();
}

// wait() holds its caller without a time-out until the task has ended: a task queued behind a busy worker
// is ready when the wait returns, whenever the worker is released.
TEST_F(TaskProcessor, WaitReturnsOnceTheTaskHasEnded) {
  auto processor = make(1);
  event release;
  auto blocker = occupy_worker([&](auto body) { return submit(processor, "blocker", body); }, release);
  auto queued = submit(processor, "queued", [] { return 5; });
  std::atomic<bool> waited{false};
  std::atomic<bool> ready_after_wait{false};
  std::thread waiter([&] {
    waited = queued.wait();
    ready_after_wait = queued.is_ready();
  });
  EXPECT_FALSE(queued.is_ready()) << "the only worker is busy";
  release.set();
  waiter.join();
  EXPECT_TRUE(waited.load());
  EXPECT_TRUE(ready_after_wait.load());
  EXPECT_EQ(queued.get(), 5);
  EXPECT_TRUE(queued.wait()) << "an ended task's wait returns at once";
  blocker.get();
}

// A queued task that someone else claimed already is passed over by the worker, which goes on with the next
// one, and afterwards still takes new work once the queue ran empty on a claimed task.
TEST_F(TaskProcessor, WorkerPassesOverTasksClaimedElsewhere) {
  auto processor = make(1);
  event release;
  auto blocker = occupy_worker([&](auto body) { return submit(processor, "blocker", body); }, release);
  std::atomic<int> claimed_runs{0};
  auto claimed_first = make_task("claimed first", [&] { ++claimed_runs; });
  auto follower = make_task("follower", [] { return GetCurrentThreadId(); });
  auto claimed_last = make_task("claimed last", [&] { ++claimed_runs; });
  // Taking the claim before the submit leaves the worker no chance to win it. One claimed task
  // sits ahead of the follower and one behind it, where the queue runs empty on it.
  ASSERT_TRUE(claimed_first->try_take());
  ASSERT_TRUE(claimed_last->try_take());
  processor->submit(claimed_first, false);
  processor->submit(follower, false);
  processor->submit(claimed_last, false);
  release.set();
  blocker.get();
  const DWORD worker = task<DWORD>(follower).get();
  EXPECT_NE(worker, GetCurrentThreadId());
  // The worker has taken the claimed last task out of the queue by the time it takes new work.
  EXPECT_EQ(submit(processor, "after", [] { return GetCurrentThreadId(); }).get(), worker);
  EXPECT_FALSE(processor->remove(*claimed_last));
  EXPECT_EQ(claimed_runs.load(), 0);
  EXPECT_EQ(threads_of(processor), 1u);
}

TEST_F(TaskProcessor, FailureReachesTheCallerWithItsTypeAndText) {
  auto processor = make(2);
  // A type local to the test: catching it by that type shows that the exception arrives as thrown,
  // not cut down to std::runtime_error.
  struct custom_failure : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  auto failing = submit(processor, "failing", []() -> int { throw custom_failure("disk on fire"); });
  try {
    failing.get();
    FAIL();
  } catch (const custom_failure& e) {
    EXPECT_STREQ(e.what(), "disk on fire");
  }
  EXPECT_THROW(failing.get(), custom_failure);  // the failure stays stored
  EXPECT_THROW(submit(processor, "fatal", [] { throw plx::exceptions::error(5, "denied"); }).get(),
               plx::exceptions::error);
}

TEST_F(TaskProcessor, WaitsInsideATaskLeaveWhenTheTaskIsCancelledFromAnotherThread) {
  auto processor = make(3);
  event never;
  std::mutex mutex;
  std::condition_variable condition;
  struct row {
    const char* name;
    std::function<void()> wait;
  };
  // None of these waits can end by itself: the event is never set, the sleep is infinite and the
  // predicate stays false. Only cancellation gets a body out.
  const row rows[] = {
      {"kernel object", [&] { this_task::wait_for_object(never.get(), infinite); }},
      {"sleep", [] { this_task::sleep_for(infinite); }},
      {"condition",
       [&] {
         std::unique_lock<std::mutex> lock(mutex);
         this_task::wait(condition, lock, infinite, [] { return false; });
       }},
  };
  for (const row& r : rows) {
    event entered;
    auto waiting = submit(processor, r.name, [&] {
      entered.set();
      r.wait();
    });
    // Waits until the body runs on a worker. Cancelled while still queued, it would run on the
    // cancelling thread instead, and the test would miss the case it is about. Whether the cancel
    // lands just before the inner wait or during it, the wait has to throw.
    entered.wait();
    std::thread([&] { waiting.cancel(); }).join();
    EXPECT_THROW(waiting.get(), canceled_exception) << r.name;
  }
}

TEST_F(TaskProcessor, SubmittingToAnotherProcessorOrAClosingOneIsRefused) {
  auto first = make(1);
  auto second = make(1);
  event release;
  auto t = make_task("twice", [&] { release.wait(); });
  first->submit(t, false);
  EXPECT_NO_THROW(t->set_processor(first));  // rebinding to the same processor
  try {
    second->submit(t, false);
    FAIL();
  } catch (const task_is_already_submitted& e) {
    EXPECT_STREQ(e.what(), "The task was already submitted.");
  }
  release.set();
  task<void>(t).get();

  second->stop_accepting();
  std::atomic<bool> cancelled_inside{false};
  // A closing processor doesn't throw here: it cancels the task, whose body runs within submit(),
  // so the handle is ready at once.
  auto refused = submit(second, "refused", [&] { cancelled_inside = this_task::is_cancelled(); });
  EXPECT_TRUE(refused.is_ready());
  EXPECT_TRUE(cancelled_inside.load());
}

TEST_F(TaskProcessor, ContinuationsFollowTheirAntecedent) {
  auto processor = make(2);
  event release;
  auto antecedent = make_task("antecedent", [&] { release.wait(); });
  std::atomic<DWORD> continuation_thread{0};
  auto continuation = make_task("continuation", [&] { continuation_thread = GetCurrentThreadId(); });
  // The test never submits the continuation itself. It is linked before the antecedent starts and
  // goes to a worker when that one ends.
  antecedent->add_continuation(continuation);
  processor->submit(antecedent, false);
  release.set();
  task<void>(continuation).get();
  EXPECT_FALSE(continuation->is_cancelled());
  EXPECT_NE(continuation_thread.load(), GetCurrentThreadId());

  // Added after the end: submitted at once. Without a processor: cancelled.
  auto late = make_task("late", [] {});
  // The continuation has already run, so the antecedent has surely ended and the late one has
  // nothing left to wait for.
  antecedent->add_continuation(late);
  task<void>(late).get();
  EXPECT_FALSE(late->is_cancelled());
  auto orphan_antecedent = make_task("orphan", [] {});
  auto orphan = make_task("orphan continuation", [] {});
  orphan_antecedent->add_continuation(orphan);
  orphan_antecedent->run(true);
  EXPECT_TRUE(orphan->is_cancelled());
  EXPECT_TRUE(task<void>(orphan).is_ready());
}

// Above 16384 waiting tasks a submitter waits for room; it goes on as soon as a worker takes a task.
class TaskProcessorBackPressure : public TaskProcessor {
 protected:
  double scale() const override { return 0.001; }  // its one-second wait lasts a thousand real seconds
};

TEST_F(TaskProcessorBackPressure, FullQueueHoldsTheSubmitterUntilAWorkerTakesATask) {
  auto processor = make(1);
  event release;
  auto blocker = occupy_worker([&](auto body) { return submit(processor, "blocker", body); }, release);
  std::atomic<int> ran{0};
  // The worker is held, so none of these leaves the queue. The last filler finds queue_limit tasks
  // waiting, which isn't above the limit, and still gets in; the next submitter finds queue_limit
  // + 1 and has to wait.
  for (std::size_t i = 0; i < task_processor::queue_limit + 1; ++i) submit(processor, "filler", [&] { ++ran; });

  // A submitter that waits for room leaves with the cancellation of its own task.
  auto other = make(1);
  event waiting_submitter_started;
  auto waiting_submitter = submit(other, "submitter", [&] {
    waiting_submitter_started.set();
    submit(processor, "never queued", [&] { ++ran; });
  });
  waiting_submitter_started.wait();
  waiting_submitter.cancel();
  EXPECT_THROW(waiting_submitter.get(), canceled_exception);

  event about_to_submit;
  std::atomic<bool> returned{false};
  task<void> last;
  std::thread submitter([&] {
    about_to_submit.set();
    last = submit(processor, "last", [&] { ++ran; });
    returned = true;
  });
  about_to_submit.wait();
  // Holds whether or not the thread has reached submit() yet: with the worker held there is no
  // room, so returned can't turn true before release is set.
  EXPECT_FALSE(returned.load());
  release.set();
  submitter.join();
  EXPECT_TRUE(returned.load());
  last.get();
  blocker.get();
  // queue_limit + 1 fillers and the last task make queue_limit + 2. One worker takes equal
  // priorities in order, so the fillers have all ended once last has.
  EXPECT_EQ(ran.load(), static_cast<int>(task_processor::queue_limit) + 2);
}

}  // namespace

namespace {

// A policy that tells on which thread its last owner, the processor or one of its workers, let it go.
class release_reporting_policy final : public plx::tasklib::detail::basic_thread_policy {
 public:
  release_reporting_policy(std::atomic<DWORD>& released_on, const event& released)
      : released_on_(released_on), released_(released) {}
  // The thread id is stored before the event is set, so a test that wakes from released reads the
  // final value. Both objects are held by reference and have to outlive the policy.
  ~release_reporting_policy() override {
    released_on_ = GetCurrentThreadId();
    released_.set();
  }
  const char* ImplementationTypeName() const noexcept override { return "release_reporting_policy"; }
  unsigned max_threads() const override { return 1; }
  unsigned min_idle_threads() const override { return 0; }
  int running_priority() const override { return 0; }
  plx::threading::duration max_task_wait() const override { return infinite; }

 private:
  std::atomic<DWORD>& released_on_;
  const event& released_;
};

TEST_F(TaskProcessor, ProcessorOwnedOnlyByItsTaskIsDestroyedOnItsWorkerWhichThenEnds) {
  std::atomic<DWORD> released_on{0};
  std::atomic<DWORD> ran_on{0};
  event released;
  event go;
  {
    auto processor =
        GetTasksModule()->create_processor(std::make_shared<release_reporting_policy>(released_on, released), "owned");
    // The body's capture is the last reference once this scope ends: the worker drops it with the task.
    processor->submit(make_task("owner", [processor, &go, &ran_on] {
                        ran_on = GetCurrentThreadId();
                        go.wait();
                      }),
                      false);
  }
  // Set only after the scope above has closed: the body can't end while the test still holds
  // processor, so the final release is certain to happen on the worker.
  go.set();
  released.wait();
  EXPECT_NE(ran_on.load(), 0u);
  EXPECT_EQ(released_on.load(), ran_on.load()) << "the processor and its worker went away on the worker";
}

}  // namespace
