#include "tasks/processor/workers/task_queue.h"

#include "base/log/front_end.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/processor/workers/task_processor.h"

namespace plx::tasklib {

task_queue_single_consumer::~task_queue_single_consumer() {
  // Tasks never drained are released with the queue.
  for (task_ifc* task = first_; task;) {
    task_ifc* next = task->queue_next;
    task->queue_next = nullptr;
    std::shared_ptr<task_ifc> self = std::move(task->queue_self);
    task = next;
  }
}

bool task_queue_single_consumer::enqueue(task_ifc* task, std::shared_ptr<task_ifc> reference) {
  const std::lock_guard<std::mutex> guard(lock_);
  task->queue_self = std::move(reference);
  task->queue_next = nullptr;
  *last_link_ = task;
  last_link_ = &task->queue_next;
  return !consumer_running_;
}

void task_queue_single_consumer::run_all_stored_tasks(task_processor_ifc& processor) {
  std::unique_lock<std::mutex> guard(lock_);
  if (consumer_running_ || !first_) return;
  consumer_running_ = true;
  while (first_) {
    task_ifc* task = first_;
    first_ = nullptr;
    last_link_ = &first_;
    guard.unlock();
    while (task) {
      task_ifc* next = task->queue_next;
      task->queue_next = nullptr;
      std::shared_ptr<task_ifc> self = std::move(task->queue_self);
      try {
        processor.execute(self, true);
      } catch (const std::exception&) {
        log::Error(log::LogSite("tasks", "CECFD24F", 137),
                   "task_queue_single_consumer::run_all_stored_tasks - unexpected exception.");
      } catch (const exceptions::special_handling_exception_base&) {
        log::Error(log::LogSite("tasks", "CECFD24F", 141),
                   "task_queue_single_consumer::run_all_stored_tasks - unexpected special exception.");
      }
      task = next;
    }
    guard.lock();
  }
  consumer_running_ = false;
}

std::shared_ptr<task_queue_single_consumer> make_task_queue_single_consumer() {
  return std::make_shared<task_queue_single_consumer>();
}

void submit_run_queue_tasks(task_container_ifc& container, const std::shared_ptr<task_processor_ifc>& processor,
                            const std::shared_ptr<task_queue_ifc>& queue, bool high_priority) {
  std::shared_ptr<basic_task> runner = make_task("task queue", [queue, processor] { queue->run_all(*processor); });
  runner->set_container(container.get_low_level());
  processor->submit(runner, high_priority);
}

}  // namespace plx::tasklib
