// The GUI log queue: records queued under the critical section while a worker runs, drained to the loggers on
// each wake and once more at destruction.
#include "ui/common/loggers.h"

#include <mutex>

namespace plx::ui::logs {

namespace {

constexpr DWORD kWorkerStopTimeoutMs = 5000;
using Section = std::lock_guard<plx::threading::critical_section>;

}  // namespace

Loggers::Loggers() = default;

Loggers::~Loggers() {
  if (wake_) SetEvent(wake_);
  if (worker_) {
    stop_ = true;
    // Once more after the stop: the first wake may have been taken before the flag was set.
    SetEvent(wake_);
    WaitForSingleObject(worker_, kWorkerStopTimeoutMs);
    CloseHandle(worker_);
    worker_ = nullptr;
  }
  for (;;) {
    std::unique_ptr<GuiLogRecord> record;
    {
      Section section(lock_);
      if (queue_.empty()) break;
      record = std::move(queue_.front());
      queue_.pop_front();
      --count_;
    }
  }
  loggers_.clear();
  if (wake_) CloseHandle(wake_);
}

void Loggers::Post(GuiLogRecord* record) {
  std::unique_ptr<GuiLogRecord> owned(record);
  if (stop_ || !worker_) return;
  Section section(lock_);
  if (count_ >= kMaxQueued) return;
  queue_.push_back(std::move(owned));
  ++count_;
}

void Loggers::AddLogger(std::unique_ptr<GuiLogger> logger) {
  if (!logger) return;
  Section section(lock_);
  loggers_.push_back(std::move(logger));
}

bool Loggers::StartWorker() {
  if (worker_) return false;
  if (!wake_) wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!wake_) return false;
  worker_ = CreateThread(nullptr, 0, &Loggers::WorkerMain, this, 0, nullptr);
  return worker_ != nullptr;
}

void Loggers::Wake() {
  if (wake_) SetEvent(wake_);
}

bool Loggers::HasLogger() const {
  Section section(lock_);
  return !loggers_.empty();
}

bool Loggers::IsEnabled() const { return worker_ && !stop_; }

std::size_t Loggers::Count() const {
  Section section(lock_);
  return count_;
}

DWORD WINAPI Loggers::WorkerMain(LPVOID self) {
  auto* loggers = static_cast<Loggers*>(self);
  while (WaitForSingleObject(loggers->wake_, INFINITE) == WAIT_OBJECT_0) {
    loggers->Drain();
    if (loggers->stop_) break;
  }
  return 0;
}

// Hands every queued record to every logger, outside the lock for the writing.
void Loggers::Drain() {
  std::deque<std::unique_ptr<GuiLogRecord>> taken;
  {
    Section section(lock_);
    taken.swap(queue_);
    count_ = 0;
  }
  for (const auto& record : taken)
    for (const auto& logger : loggers_) logger->Write(*record);
}

}  // namespace plx::ui::logs
