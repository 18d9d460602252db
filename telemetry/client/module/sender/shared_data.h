// What a standalone sender shares with its product and event queues: the task container of every task the
// sender starts, the record sender that stores and posts the records, and the current event-queue limits.
//
// Threading: the limits are read and replaced under the lock; the container and the record sender are
// shared objects of their own.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "tasks/processor/tasks/task_container.h"
#include "telemetry/records/sender/event_queue_limits.h"
#include "telemetry/records/sender/record_sender.h"

namespace plx::tolbin_client {

struct EventSenderSharedData {
  explicit EventSenderSharedData(const std::wstring& storage_folder)
      : tasks(tasklib::MakeTaskContainer()), record_sender(RecordSender::Create(storage_folder)) {}

  EventQueueLimits Limits() {
    const std::lock_guard<std::mutex> guard(lock);
    return limits;
  }

  std::shared_ptr<tasklib::task_container> tasks;
  std::shared_ptr<RecordSender> record_sender;
  std::mutex lock;
  EventQueueLimits limits;
};

}  // namespace plx::tolbin_client
