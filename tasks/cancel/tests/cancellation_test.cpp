#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "tasks/cancel/cancellation.h"
#include "tasks/cancel/this_task.h"
#include "tasks/cancel/this_task_cancellation.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::tasklib;

struct recording_callback : cancellation_callback {
  explicit recording_callback(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  void on_cancel(cancellation_ifc&) override {
    log.push_back(name);
    if (then) then();
  }
  std::vector<std::string>& log;
  std::string name;
  std::function<void()> then;
};

class Cancellation : public plx::testing::machine_test {};

TEST_F(Cancellation, CancelTwiceRunsEachRegisteredCallbackOnceAndNeverLateOnes) {
  cancellation_base c;
  std::vector<std::string> log;
  recording_callback a(log, "a"), b(log, "b"), late(log, "late");
  c.add_callback(&a);
  c.add_callback(&b);
  c.add_callback(&a);  // a second registration of the same pointer
  c.remove_callback(&late);  // unknown: ignored
  c.remove_callback(&a);     // the first registration only
  EXPECT_FALSE(c.is_cancelled());
  EXPECT_FALSE(c.cancel());
  EXPECT_TRUE(c.is_cancelled());
  c.add_callback(&late);
  EXPECT_TRUE(c.cancel());
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
}

TEST_F(Cancellation, CallbackThatRemovesALaterOnePreventsItsCall) {
  cancellation_base c;
  std::vector<std::string> log;
  recording_callback first(log, "first"), second(log, "second"), third(log, "third");
  first.then = [&] {
    c.remove_callback(&second);
    c.add_callback(&third);  // the lock is re-entrant; added during cancel, not called by it
  };
  c.add_callback(&first);
  c.add_callback(&second);
  c.cancel();
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST_F(Cancellation, InterfaceIdsAnswerOnlyWhatIsImplemented) {
  cancellation_base c;
  EXPECT_EQ(query_interface<cancellation_ifc>(&c), static_cast<cancellation_ifc*>(&c));
  EXPECT_NE(c.get_interface(versioned_ifc::id), nullptr);
  EXPECT_EQ(query_interface<sleep_ifc>(&c), nullptr);
  GUID almost = cancellation_ifc::id;
  almost.Data4[7] ^= 1;
  EXPECT_EQ(c.get_interface(almost), nullptr);
}

TEST_F(Cancellation, RegistryFollowsNestingAndSeesEnclosingCancellation) {
  this_task_cancellation_ifc& registry = current_registry();
  cancellation_base outer, inner;
  EXPECT_FALSE(registry.has_any());
  EXPECT_FALSE(registry.cancel_innermost());
  registry.pop();  // nothing to pop
  registry.push(&outer);
  registry.push(&inner);
  EXPECT_EQ(registry.outermost(), &outer);
  EXPECT_EQ(registry.innermost(), &inner);
  auto* third = query_interface<this_task_cancellation_ifc_3>(&registry);
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(third->contains(&outer));
  EXPECT_EQ(third->get_sleep_ifc(), nullptr);

  // Another thread has a stack of its own.
  bool other_sees_any = true;
  std::thread([&] { other_sees_any = registry.has_any(); }).join();
  EXPECT_FALSE(other_sees_any);

  EXPECT_FALSE(registry.is_cancelled());
  outer.cancel();
  EXPECT_TRUE(registry.is_cancelled());
  EXPECT_THROW(this_task::sleep_for(plx::threading::infinite), canceled_exception);
  EXPECT_TRUE(registry.cancel_innermost());
  EXPECT_TRUE(inner.is_cancelled());
  registry.pop();
  registry.pop();
  EXPECT_FALSE(registry.has_any());
  EXPECT_FALSE(third->contains(&outer));
}

TEST_F(Cancellation, SleepOnAnEmptyStackReturnsNotCancelled) {
  EXPECT_FALSE(current_registry().sleep(20));
  EXPECT_NO_THROW(this_task::sleep_for(1000));
}

TEST_F(Cancellation, CallbacksOfTheCurrentStackAreRemovedWithTheirCookie) {
  this_task_cancellation_ifc& registry = current_registry();
  cancellation_base outer, inner;
  registry.push(&outer);
  registry.push(&inner);
  int calls = 0;
  auto cookie = this_task::register_cancellation_callback_without_cancelation_check([&] { ++calls; });
  outer.cancel();
  EXPECT_EQ(calls, 1);
  cookie.reset();
  inner.cancel();
  EXPECT_EQ(calls, 1);
  registry.pop();
  registry.pop();

  cancellation_base single;
  auto direct = register_cancellation_callback(single, [&] { ++calls; });
  direct.reset();
  single.cancel();
  EXPECT_EQ(calls, 1);
}

// Each wait runs on this thread under a pushed cancellation that another thread cancels once the wait is
// about to begin (or has begun: either way the wait must leave with the exception).
TEST_F(Cancellation, WaitsLeaveWithTheExceptionWhenCancelledFromAnotherThread) {
  struct row {
    const char* name;
    std::function<void(HANDLE never)> wait;
  };
  std::mutex mutex;
  std::condition_variable condition;
  const row rows[] = {
      {"kernel object", [](HANDLE never) { this_task::wait_for_object(never, plx::threading::infinite); }},
      {"kernel object, finite",
       [](HANDLE never) { this_task::wait_for_object(never, plx::threading::timeout_from_seconds(100000)); }},
      {"condition",
       [&](HANDLE) {
         std::unique_lock<std::mutex> lock(mutex);
         this_task::wait(condition, lock, plx::threading::infinite, [] { return false; });
         EXPECT_TRUE(lock.owns_lock());
       }},
  };
  for (const row& r : rows) {
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE about_to_wait = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    cancellation_base unit;
    current_registry().push(&unit);
    std::thread canceller([&] {
      WaitForSingleObject(about_to_wait, INFINITE);
      unit.cancel();
    });
    SetEvent(about_to_wait);
    EXPECT_THROW(r.wait(never), canceled_exception) << r.name;
    canceller.join();
    current_registry().pop();
    CloseHandle(never);
    CloseHandle(about_to_wait);
  }
}

TEST_F(Cancellation, WaitsReturnTheirResultWhenNotCancelled) {
  HANDLE set = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE unset = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  cancellation_base unit;
  current_registry().push(&unit);
  const HANDLE both[] = {unset, set};
  EXPECT_EQ(this_task::wait_for_objects(both, 2, plx::threading::infinite), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(this_task::wait_for_object(unset, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  std::mutex mutex;
  std::condition_variable condition;
  std::unique_lock<std::mutex> lock(mutex);
  EXPECT_FALSE(this_task::wait(condition, lock, 1000, [] { return false; }));
  bool ready = false;
  std::thread notifier([&] {
    {
      const std::lock_guard<std::mutex> guard(mutex);
      ready = true;
    }
    condition.notify_all();
  });
  EXPECT_TRUE(this_task::wait(condition, lock, plx::threading::infinite, [&] { return ready; }));
  lock.unlock();
  notifier.join();
  current_registry().pop();
  CloseHandle(set);
  CloseHandle(unset);
}

}  // namespace
