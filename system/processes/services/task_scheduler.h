// The Task Scheduler 2.0 service for the install script's removal of scheduled tasks: connect to it, delete
// task folders and tasks, list the tasks of a folder (hidden ones included). COM must be initialised on the
// calling thread beforehand. Failures throw plx::exceptions::error with the HRESULT as the code; a folder or
// task that is not found (0x80070002, 0x80070003) is no failure where the operation says so.
//
// Thread safety: a TaskScheduler and the tasks it lists are used by the thread that made them.
#pragma once

#include <string>
#include <vector>

#include "framework/wrappers/com_ptr.h"
#include "platform/services/tasks/task_scheduler.h"

namespace plx::systools {

// A registered task with the service and the definition it came with; it releases all three.
class ScheduledTask {
 public:
  // Takes over the references of `definition` and `task` and adds one to `service`.
  ScheduledTask(ITaskService* service, ITaskDefinition* definition, IRegisteredTask* task);
  ScheduledTask(ScheduledTask&&) noexcept = default;
  ScheduledTask& operator=(ScheduledTask&&) noexcept = default;

  ITaskService* Service() const { return service_.get(); }
  ITaskDefinition* Definition() const { return definition_.get(); }
  IRegisteredTask* Task() const { return task_.get(); }

 private:
  wrappers::com_ptr<ITaskService> service_;
  wrappers::com_ptr<ITaskDefinition> definition_;
  wrappers::com_ptr<IRegisteredTask> task_;
};

class TaskScheduler {
 public:
  // Creates the Task Scheduler object and connects it to this machine as the current user.
  void Connect();
  // Deletes the folder (a path below the root); a folder that is not found is no failure.
  void DeleteFolder(const std::wstring& folder);
  // Deletes the task of the folder; a folder or task that is not found is no failure.
  void DeleteTask(const std::wstring& folder, const std::wstring& name);
  // The tasks of the folder, hidden ones included; none for a folder that is not found.
  std::vector<ScheduledTask> EnumerateTasks(const std::wstring& folder);

 private:
  wrappers::com_ptr<ITaskService> service_;
};

}  // namespace plx::systools
