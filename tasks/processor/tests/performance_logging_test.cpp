#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tasks/processor/tasks_module.h"
#include "tasks/processor/tests/processor_support.h"
#include "tasks/runnable/performance.h"

namespace {

using namespace plx::tasklib;
using namespace plx::tasklib::testing;

// Records what the task library hands an installed performance logger.
class recording_logger final : public plx::mi::Exportable<performance_logger_ifc> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "recording_logger"; }

  void on_task_done(const std::string& task_name) override {
    const std::lock_guard<std::mutex> guard(lock_);
    done_.push_back(task_name);
    if (done_.size() == awaited_) arrived_.set();
  }
  void on_closing() override {}
  void on_run_measured(std::int32_t kind, const std::string& name, const void*, const void*, double, double wall,
                       double, const std::optional<plx::perfstats::thread_times>&) override {
    const std::lock_guard<std::mutex> guard(lock_);
    measured_.push_back({kind, name, wall});
  }

  struct measurement {
    std::int32_t kind;
    std::string name;
    double wall;
  };
  // Set once the processor reported that many tasks as done.
  void await(std::size_t count) { awaited_ = count; }
  void wait() const { arrived_.wait(); }
  std::vector<measurement> measured() {
    const std::lock_guard<std::mutex> guard(lock_);
    return measured_;
  }
  std::vector<std::string> done() {
    const std::lock_guard<std::mutex> guard(lock_);
    return done_;
  }

 private:
  std::mutex lock_;
  std::size_t awaited_ = 0;
  event arrived_;
  std::vector<measurement> measured_;
  std::vector<std::string> done_;
};

class PerformanceLogging : public scaled_machine_test {
 protected:
  void TearDown() override {
    GetPerformanceLoggerStorage()->set_logger(nullptr);
    scaled_machine_test::TearDown();
  }
  std::shared_ptr<task_processor_ifc> processor_with(const std::shared_ptr<recording_logger>& logger) {
    auto processor = GetTasksModule()->create_processor(std::make_shared<limited_policy>(2), "measured");
    processor->get_performance_logger([logger] { return logger; });
    return processor;
  }
};

TEST_F(PerformanceLogging, InstalledLoggerReceivesEachTaskRunButNeverTheTaskQueue) {
  auto logger = std::make_shared<recording_logger>();
  GetPerformanceLoggerStorage()->set_logger(logger);
  auto processor = processor_with(logger);
  logger->await(3);
  for (const char* name : {"first", "@task queue", "last"}) processor->submit(make_task(name, [] {}), false);
  logger->wait();
  std::vector<std::string> measured;
  for (const auto& m : logger->measured()) {
    if (m.kind != static_cast<std::int32_t>(runnable_kind::task)) continue;  // a worker thread that ended
    EXPECT_GE(m.wall, 0.0);
    measured.push_back(m.name);
  }
  // A run is measured before its worker reports it done.
  EXPECT_EQ(std::count(measured.begin(), measured.end(), "first"), 1);
  EXPECT_EQ(std::count(measured.begin(), measured.end(), "last"), 1);
  EXPECT_EQ(std::count(measured.begin(), measured.end(), "@task queue"), 0);
  const auto done = logger->done();
  EXPECT_EQ(std::count(done.begin(), done.end(), "@task queue"), 1) << "the processor's per-task report names every task";
}

TEST_F(PerformanceLogging, RunsAreMeasuredOnlyWhileALoggerIsInstalled) {
  auto logger = std::make_shared<recording_logger>();
  auto processor = processor_with(logger);
  const auto run_here = [&](const char* name) { processor->execute(make_task(name, [] {}), true); };
  run_here("before");
  GetPerformanceLoggerStorage()->set_logger(logger);
  run_here("installed");
  GetPerformanceLoggerStorage()->set_logger(nullptr);
  run_here("removed");
  GetPerformanceLoggerStorage()->set_logger(logger);
  run_here("installed again");
  std::vector<std::string> measured;
  for (const auto& m : logger->measured()) {
    if (m.kind == static_cast<std::int32_t>(runnable_kind::task)) measured.push_back(m.name);
  }
  EXPECT_EQ(measured, (std::vector<std::string>{"installed", "installed again"}));
}

}  // namespace
