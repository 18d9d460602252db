#include <gtest/gtest.h>

#include <atomic>

#include "platform/time.h"
#include "tasks/processor/tasks_module.h"
#include "tasks/processor/tests/processor_support.h"
#include "tests/support/report_observer.h"

namespace {

using namespace plx::tasklib;
using namespace plx::tasklib::testing;

// The watchdog on a processor held at its limit of one worker by a blocking task. The machine's load is
// faked at 50 % idle, so that a busy host does not silence the watchdog.
class Watchdog : public scaled_machine_test {
 protected:
  void SetUp() override {
    scaled_machine_test::SetUp();
    detail::set_cpu_times_source([this](detail::cpu_times& t) {
      samples_ += 1;
      t = {samples_ * 50, samples_ * 100, 0};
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

  std::uint64_t samples_ = 0;
  std::unique_ptr<event> release_;
  std::shared_ptr<task_processor_ifc> processor_;
  task<void> blocker_;
};

TEST_F(Watchdog, ReportsAStalledProcessorAndForcesAWorker) {
  plx::testing::report_observer reports;
  auto waiting = submit(processor_, "waiting", [] {});
  let_machine_time_pass(200000);  // past the quiet 180 s and the 60 s busy limit
  auto behind = submit(processor_, "behind", [] {});
  // The forced worker runs both while the blocker still holds the first one.
  waiting.get();
  behind.get();
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"3 task_processor (test_proc): all threads are busy for long time."});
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
