#include <gtest/gtest.h>

#include "tasks/processor/workers/task_processor.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::tasklib;
using namespace plx::tasklib::detail;
using plx::threading::infinite;
using plx::threading::timeout_from_seconds;

TEST(ThreadPolicyConstants, OfTheThreePolicies) {
  const std_priority_thread_policy standard;
  const low_priority_thread_policy low;
  const background_priority_thread_policy background;
  struct row {
    const task_processor_thread_policy_ifc& policy;
    unsigned max, min_idle;
    int running, idle;
    plx::threading::duration task_wait;
  };
  for (const row& r : {row{standard, 30, 10, 0, 0, timeout_from_seconds(120)}, row{low, 20, 0, -1, 0, infinite},
                       row{background, 20, 0, 0x10000, 0x20000, infinite}}) {
    SCOPED_TRACE(r.policy.ImplementationTypeName());
    EXPECT_EQ(r.policy.InterfaceVersion(), 8u);
    EXPECT_EQ(r.policy.max_threads(), r.max);
    EXPECT_EQ(r.policy.min_idle_threads(), r.min_idle);
    EXPECT_EQ(r.policy.running_priority(), r.running);
    EXPECT_EQ(r.policy.idle_priority(), r.idle);
    EXPECT_EQ(r.policy.base_priority(), 0);
    EXPECT_EQ(r.policy.max_task_wait(), r.task_wait);
    EXPECT_EQ(r.policy.max_busy_time(), timeout_from_seconds(60));
    EXPECT_EQ(r.policy.idle_timeout(), timeout_from_seconds(10));
    // A count of exactly the maximum forbids a new worker; one less allows it.
    EXPECT_FALSE(r.policy.may_create_thread(r.max));
    EXPECT_TRUE(r.policy.may_create_thread(r.max - 1));
  }
}

class ThreadPolicies : public plx::testing::machine_test {};

TEST_F(ThreadPolicies, IdleRules) {
  std_priority_thread_policy standard;
  low_priority_thread_policy low;
  EXPECT_EQ(standard.wait_timeout(timeout_from_seconds(3)), timeout_from_seconds(10));
  EXPECT_EQ(standard.wait_timeout(timeout_from_seconds(10)), timeout_from_seconds(10));
  EXPECT_EQ(standard.wait_timeout(timeout_from_seconds(11)), infinite);

  // should_thread_exit(idle, idle count): the standard policy keeps ten idle workers for good.
  task_processor processor(std::make_shared<std_priority_thread_policy>(), "policies");
  const auto worker_object = thread::create("worker", [] {});
  thread& worker = *worker_object;
  struct row {
    task_processor_thread_policy_ifc& policy;
    plx::threading::duration idle;
    int idle_count;
    bool exits;
  };
  for (const row& r : {row{standard, infinite, 10, true}, row{standard, infinite, 9, false},
                       row{standard, timeout_from_seconds(10), 11, true}, row{standard, timeout_from_seconds(9), 11, false},
                       row{low, timeout_from_seconds(10), 1, true}, row{low, timeout_from_seconds(1), 1, false}}) {
    EXPECT_EQ(r.policy.should_thread_exit(processor, worker, r.idle, 12, r.idle_count), r.exits)
        << r.policy.ImplementationTypeName() << " idle " << r.idle << " count " << r.idle_count;
  }
}

}  // namespace
