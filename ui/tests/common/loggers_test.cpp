// The GUI log queue: without a worker every record is deleted at once (LeakSanitizer sees any that is not);
// with one, at most 1000 wait and the loggers get them in order when the worker wakes or the queue goes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/support/machine_fixture.h"
#include "ui/common/loggers.h"

namespace {

using plx::ui::logs::GuiLogger;
using plx::ui::logs::GuiLogRecord;
using plx::ui::logs::Loggers;

GuiLogRecord* record_of(int kind) {
  auto* record = new GuiLogRecord;
  record->kind = kind;
  return record;
}

// What a logger was given, shared with the test (the loggers own and delete the logger itself).
struct journal {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> kinds;

  void wait_for(std::size_t count) {
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return kinds.size() >= count; });
  }
};

class journal_logger : public GuiLogger {
 public:
  explicit journal_logger(std::shared_ptr<journal> to) : to_(std::move(to)) {}
  void Write(const GuiLogRecord& record) override {
    std::lock_guard guard(to_->lock);
    to_->kinds.push_back(record.kind);
    to_->changed.notify_all();
  }

 private:
  std::shared_ptr<journal> to_;
};

class LoggersTest : public plx::testing::machine_test {};

TEST_F(LoggersTest, WithoutAWorkerARecordIsDeletedAtOnce) {
  auto seen = std::make_shared<journal>();
  {
    Loggers loggers;
    loggers.AddLogger(std::make_unique<journal_logger>(seen));
    EXPECT_TRUE(loggers.HasLogger());
    EXPECT_FALSE(loggers.IsEnabled());
    loggers.Post(record_of(1));
    EXPECT_EQ(loggers.Count(), 0u);
  }
  EXPECT_TRUE(seen->kinds.empty()) << "never queued, so never written";
}

TEST_F(LoggersTest, WithAWorkerTheThousandAndFirstQueuedRecordIsDeleted) {
  auto seen = std::make_shared<journal>();
  {
    Loggers loggers;
    loggers.AddLogger(std::make_unique<journal_logger>(seen));
    ASSERT_TRUE(loggers.StartWorker());
    EXPECT_TRUE(loggers.IsEnabled());
    EXPECT_FALSE(loggers.StartWorker()) << "one worker";
    // Nothing wakes the worker while records are posted, so they all wait.
    for (int i = 1; i <= 1001; ++i) loggers.Post(record_of(i));
    EXPECT_EQ(loggers.Count(), 1000u);
  }
  // The queue's end wakes the worker once more: the loggers got the first thousand in order.
  ASSERT_EQ(seen->kinds.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen->kinds[i], i + 1);
}

TEST_F(LoggersTest, AWakeHandsTheQueueToEveryLogger) {
  auto first = std::make_shared<journal>();
  auto second = std::make_shared<journal>();
  Loggers loggers;
  loggers.AddLogger(std::make_unique<journal_logger>(first));
  loggers.AddLogger(std::make_unique<journal_logger>(second));
  ASSERT_TRUE(loggers.StartWorker());
  loggers.Post(record_of(7));
  loggers.Post(record_of(8));
  loggers.Wake();
  first->wait_for(2);
  second->wait_for(2);
  EXPECT_EQ(loggers.Count(), 0u);
  EXPECT_EQ(first->kinds, (std::vector<int>{7, 8}));
  EXPECT_EQ(second->kinds, (std::vector<int>{7, 8}));
}

}  // namespace
