// The single-consumer queue: serialises tasks. Producers enqueue from any thread; one consumer at a time
// runs every queued task in order, on its own thread, through a processor's `execute`. `enqueue` answers
// true when no consumer is running: the caller then arranges for `run_all` to be called (typically by
// submitting a task that calls it). Tasks enqueued while a consumer drains are run by that consumer.
//
// While queued, a task holds the queue's reference to itself (task_ifc::queue_self) and is linked through
// task_ifc::queue_next, so the queue owns nothing else.
//
// Thread safety: enqueue and run_all from any thread; the lock is held only to link and unlink tasks.
#pragma once

#include <memory>
#include <mutex>

#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"
#include "tasks/processor/tasks/task.h"

namespace plx::tasklib {

class task_container_ifc;

class task_queue_ifc : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tasklib::task_queue_ifc";
  static constexpr unsigned interface_version = 2;

  virtual bool enqueue(task_ifc* task, std::shared_ptr<task_ifc> reference) = 0;
  virtual void run_all(task_processor_ifc& processor) = 0;
};

class task_queue_single_consumer final : public mi::Exportable<task_queue_ifc> {
 public:
  task_queue_single_consumer() = default;
  ~task_queue_single_consumer() override;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override {
    return "plx::tasklib::task_queue_single_consumer";
  }

  bool enqueue(task_ifc* task, std::shared_ptr<task_ifc> reference) override;
  void run_all(task_processor_ifc& processor) override { run_all_stored_tasks(processor); }

 private:
  void run_all_stored_tasks(task_processor_ifc& processor);

  std::mutex lock_;
  task_ifc* first_ = nullptr;
  task_ifc** last_link_ = &first_;
  bool consumer_running_ = false;
};

std::shared_ptr<task_queue_single_consumer> make_task_queue_single_consumer();

// Starts a drainer of `queue` (after its enqueue answered true): a task registered in `container` and submitted
// to `processor`, which runs the queued tasks one at a time on that processor's worker.
void submit_run_queue_tasks(task_container_ifc& container, const std::shared_ptr<task_processor_ifc>& processor,
                            const std::shared_ptr<task_queue_ifc>& queue, bool high_priority);

}  // namespace plx::tasklib
