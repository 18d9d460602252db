// Test helpers of the processor tests: a thread policy with an adjustable limit, a scaled machine and a
// worker held busy until released.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "tasks/processor/workers/thread_policies.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/sync_objects.h"

namespace plx::tasklib::testing {

using plx::testing::event;
using plx::testing::latch;

class limited_policy final : public detail::basic_thread_policy {
 public:
  explicit limited_policy(unsigned max, threading::duration task_wait = threading::timeout_from_seconds(120))
      : max_(max), task_wait_(task_wait) {}
  const char* ImplementationTypeName() const noexcept override { return "limited_policy"; }
  unsigned max_threads() const override { return max_; }
  unsigned min_idle_threads() const override { return 0; }
  int running_priority() const override { return 0; }
  threading::duration max_task_wait() const override { return task_wait_; }

 private:
  unsigned max_;
  threading::duration task_wait_;
};

// A machine whose clock runs `scale` times faster than real time.
using plx::testing::scaled_machine_test;

// Submits a task that keeps one worker of `processor` busy until `release` is set; returns once it runs.
template <class Submit>
auto occupy_worker(Submit submit_blocker, const event& release) {
  event running;
  auto handle = submit_blocker([&running, &release] {
    running.set();
    release.wait();
  });
  running.wait();
  return handle;
}

}  // namespace plx::tasklib::testing
