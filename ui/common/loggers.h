// The queue of GUI log records that the application object owns, with the loggers that consume it. Records
// are queued only while a worker runs (nothing in the product starts one); a record that cannot be queued is
// deleted at once. The worker hands the queued records to every logger each time the wake event is set, and
// once more when the queue is destroyed.
//
// Thread safety: Post, Count, HasLogger and IsEnabled from any thread (the queue is under its critical
// section); AddLogger and StartWorker on the owner's thread before records flow; destruction on the owner's
// thread.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

#include "platform/windows.h"
#include "tasks/threading/critical_section.h"
#include "ui/common/gui_log_record.h"

namespace plx::ui::logs {

// A consumer of GUI log records, called on the worker thread.
class GuiLogger {
 public:
  virtual ~GuiLogger() = default;
  virtual void Write(const GuiLogRecord& record) = 0;
};

class Loggers {
 public:
  static constexpr std::size_t kMaxQueued = 1000;

  Loggers();
  ~Loggers();
  Loggers(const Loggers&) = delete;
  Loggers& operator=(const Loggers&) = delete;

  // Takes ownership of `record`: queued while a worker runs and fewer than kMaxQueued wait, else deleted.
  void Post(GuiLogRecord* record);

  void AddLogger(std::unique_ptr<GuiLogger> logger);
  // Creates the wake event and the worker; false when either cannot be made or a worker runs already.
  bool StartWorker();
  // Sets the wake event: the worker drains the queue to the loggers.
  void Wake();

  bool HasLogger() const;
  // A worker runs and no stop was asked.
  bool IsEnabled() const;
  std::size_t Count() const;

 private:
  static DWORD WINAPI WorkerMain(LPVOID self);
  void Drain();

  mutable plx::threading::critical_section lock_;
  std::deque<std::unique_ptr<GuiLogRecord>> queue_;
  std::size_t count_ = 0;
  std::vector<std::unique_ptr<GuiLogger>> loggers_;
  HANDLE worker_ = nullptr;
  HANDLE wake_ = nullptr;
  std::atomic<bool> stop_{false};
};

}  // namespace plx::ui::logs
