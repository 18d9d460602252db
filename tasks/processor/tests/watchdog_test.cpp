#include <gtest/gtest.h>

#include <atomic>

#include "platform/machine/time/time.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/threading/durations.h"
#include "tasks/processor/tests/processor_support.h"
#include "tests/support/report_observer.h"

namespace {

using namespace plx::tasklib;
using namespace plx::tasklib::testing;

// The watchdog on a processor held at its limit of one worker by a blocking task. The machine's load is
// faked at 50 % idle, so that a busy host does not silence the watchdog; like GetSystemTimes, the fake
// times follow the machine's clock in steps of a clock tick, so two samples of one moment are equal.
class Watchdog : public scaled_machine_test {
 protected:
  void SetUp() override {
    scaled_machine_test::SetUp();
    detail::set_cpu_times_source([](detail::cpu_times& t) {
      constexpr std::uint64_t tick = 156250;  // 15.625 ms in 100-ns units
      const std::uint64_t elapsed = static_cast<std::uint64_t>(plx::threading::unbiased_now()) / tick * tick;
      t = {elapsed / 2, elapsed, 0};
      return true;
    });
    processor_ = GetTasksModule()->create_processor(std::make_shared<limited_policy>(1), "test_proc");
    release_ = std::make_unique<event>();  // the machine exists only now
    blocker_ = occupy_worker([&](auto body) { return submit(processor_, "blocker", body); }, *release_);
  }
  void TearDown() override {
    release_->set();
    blocker_.get();
    processor_.reset();
    detail::set_cpu_times_source(nullptr);
    scaled_machine_test::TearDown();
  }
  static void let_machine_time_pass(DWORD machine_ms) { Sleep(machine_ms); }
  std::size_t threads() { return static_cast<task_processor&>(*processor_).thread_count(); }

  std::unique_ptr<event> release_;
  std::shared_ptr<task_processor_ifc> processor_;
  task<void> blocker_;
};

TEST_F(Watchdog, ReportsAStalledProcessorAndForcesAWorker) {
  plx::testing::report_observer reports;
  auto waiting = submit(processor_, "waiting", [] {});
  let_machine_time_pass(200000);  // past the quiet 180 s and the 60 s busy limit
  auto behind = submit(processor_, "behind", [] {});
  // The first stall of the process is reported at once, measured against the load since the start.
  ASSERT_EQ(reports.texts(), std::vector<std::string>{"3 task_processor (test_proc): all threads are busy for long time."});
  // The forced worker runs both while the blocker still holds the first one.
  waiting.get();
  behind.get();
}

TEST_F(Watchdog, StaysQuietForThreeMinutesAfterTouch) {
  plx::testing::report_observer reports;
  auto waiting = submit(processor_, "waiting", [] {});
  let_machine_time_pass(200000);
  processor_->touch();
  auto behind = submit(processor_, "behind", [] {});
  EXPECT_TRUE(reports.texts().empty());
  EXPECT_EQ(threads(), 1u);
  EXPECT_FALSE(waiting.is_ready());
}

}  // namespace
