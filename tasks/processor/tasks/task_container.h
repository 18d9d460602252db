// Task containers: the register of every task one owner started, so that the owner can cancel them all and
// wait until they have really ended (typically in its destructor). A task registers itself through
// `set_container` before it is submitted and removes itself on the thread that ran it, leaving its ended
// state behind until it is signalled. A closed container (after cancel_all) cancels what is added to it.
//
// `wait` skips the tasks on the calling thread's cancellation stack, so a task may wait for the container it
// is registered in without waiting for itself or for the tasks that enclose it.
//
// The module container serves code without an owner of its own; it is cancelled and drained at exit
// (longevity 301001), before the module singletons go.
//
// Thread safety: every operation from any thread. One critical section per container guards its lists;
// tasks are cancelled and waited for outside it.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"
#include "tasks/processor/tasks/task.h"
#include "tasks/processor/workers/task_processor.h"
#include "tasks/threading/critical_section.h"

namespace plx::tasklib {

class task_container_low_level_ifc : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tasklib::task_container_low_level_ifc";
  static constexpr unsigned interface_version = 2;

  virtual void add(task_ifc* task, std::shared_ptr<task_ifc> reference) = 0;
  virtual void remove(task_ifc& task) = 0;
  virtual void cancel_all() = 0;
  // True when every task ended within `timeout`; with `report`, a timeout names the pending tasks in a
  // diagnostic report.
  virtual bool wait(threading::duration timeout, bool report) = 0;
};

class low_level_task_container final : public mi::Exportable<task_container_low_level_ifc> {
 public:
  explicit low_level_task_container(std::string name) : name_(std::move(name)) {}

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::tasklib::low_level_task_container"; }

  void add(task_ifc* task, std::shared_ptr<task_ifc> reference) override;
  void remove(task_ifc& task) override;
  void cancel_all() override;
  bool wait(threading::duration timeout, bool report) override;

  const std::string& name() const noexcept { return name_; }

 private:
  struct pending_task {
    task_ifc* task;
    std::shared_ptr<task_ifc> reference;
  };

  std::shared_ptr<task_ifc> pick_pending();
  void drop_pending(const task_ifc* task);
  bool report_pending();

  threading::critical_section lock_;
  const std::string name_;
  bool closed_ = false;
  std::vector<pending_task> pending_;
  std::vector<std::shared_ptr<ended_state_ifc>> ended_;
};

class task_container_ifc : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::tasklib::task_container_ifc";
  static constexpr unsigned interface_version = 2;

  virtual std::shared_ptr<task_container_low_level_ifc> get_low_level() = 0;
};

// Owns its low-level container; destruction cancels every task and waits for all of them.
class task_container final : public mi::Exportable<task_container_ifc> {
 public:
  explicit task_container(std::string name = {});
  ~task_container() override;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::tasklib::task_container"; }

  std::shared_ptr<task_container_low_level_ifc> get_low_level() override { return low_level_; }
  bool cancel_and_wait(threading::duration timeout);

 private:
  std::shared_ptr<task_container_low_level_ifc> low_level_;
};

std::shared_ptr<task_container> MakeTaskContainer();

inline constexpr unsigned module_task_container_longevity = 200999;
inline constexpr unsigned module_task_container_drain_longevity = 301001;

// The process-wide container named "module_task_container".
std::shared_ptr<task_container> GetModuleTaskContainer();

// Creates a task for `function`, registers it in `container`, submits it with normal priority and returns its
// handle.
template <class F>
auto submit(task_container_ifc& container, const std::shared_ptr<task_processor_ifc>& processor, std::string name,
            F function) {
  const std::shared_ptr<task_container_low_level_ifc> low_level = container.get_low_level();
  auto created = make_task(std::move(name), std::move(function));
  created->set_container(low_level);
  using T = std::invoke_result_t<F&>;
  task<T> handle(created);
  processor->submit(created, false);
  return handle;
}

}  // namespace plx::tasklib
