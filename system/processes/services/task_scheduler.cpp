// The Task Scheduler wrapper.
#include "system/processes/services/task_scheduler.h"

#include "framework/exceptions/exceptions.h"

namespace plx::systools {

namespace {

using wrappers::bstr;
using wrappers::com_ptr;

bool not_found(HRESULT hr) {
  return hr == static_cast<HRESULT>(0x80070002) || hr == static_cast<HRESULT>(0x80070003);
}

VARIANT empty_variant() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

}  // namespace

ScheduledTask::ScheduledTask(ITaskService* service, ITaskDefinition* definition, IRegisteredTask* task) {
  // The definition's and the task's references are handed over; the service is shared with the scheduler.
  if (service) service->AddRef();
  *service_.out() = service;
  *definition_.out() = definition;
  *task_.out() = task;
}

void TaskScheduler::Connect() {
  com_ptr<ITaskService> service;
  HRESULT hr = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_ALL, IID_ITaskService, service.out_void());
  if (FAILED(hr)) throw exceptions::error(static_cast<int>(hr), "Unable to create the Task Scheduler service!");
  hr = service->Connect(empty_variant(), empty_variant(), empty_variant(), empty_variant());
  if (FAILED(hr)) throw exceptions::error(static_cast<int>(hr), "Unable to connect to the Task Scheduler service!");
  service_ = std::move(service);
}

void TaskScheduler::DeleteFolder(const std::wstring& folder) {
  com_ptr<ITaskFolder> root;
  HRESULT hr = service_ ? service_->GetFolder(bstr(L"\\").get(), root.out()) : E_POINTER;
  if (FAILED(hr)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(hr),
                            L"Unable to open Task Scheduler root folder: {}", folder);
  }
  hr = root->DeleteFolder(bstr(folder).get(), 0);
  if (FAILED(hr) && !not_found(hr)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(hr),
                            L"Unable to delete Task Scheduler folder '{}'!", folder);
  }
}

void TaskScheduler::DeleteTask(const std::wstring& folder, const std::wstring& name) {
  com_ptr<ITaskFolder> task_folder;
  HRESULT hr = service_ ? service_->GetFolder(bstr(folder).get(), task_folder.out()) : E_POINTER;
  if (not_found(hr) || (SUCCEEDED(hr) && !task_folder)) return;
  if (FAILED(hr)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(hr),
                            L"Unable to open Task Scheduler folder (deletetask) '{}'!", folder);
  }
  hr = task_folder->DeleteTask(bstr(name).get(), 0);
  if (FAILED(hr) && !not_found(hr)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(hr), L"Unable to delete task '{}\\{}'!",
                            folder, name);
  }
}

std::vector<ScheduledTask> TaskScheduler::EnumerateTasks(const std::wstring& folder) {
  std::vector<ScheduledTask> tasks;
  com_ptr<ITaskFolder> task_folder;
  HRESULT hr = service_ ? service_->GetFolder(bstr(folder).get(), task_folder.out()) : E_POINTER;
  if (not_found(hr)) return tasks;
  if (FAILED(hr) || !task_folder) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(FAILED(hr) ? hr : E_POINTER),
                            L"Unable to open Task Scheduler folder (enumeratetasks) '{}'!", folder);
  }
  com_ptr<IRegisteredTaskCollection> collection;
  hr = task_folder->GetTasks(TASK_ENUM_HIDDEN, collection.out());
  if (FAILED(hr)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(hr), L"Unable to get tasks at folder '{}'!",
                            folder);
  }
  LONG count = 0;
  hr = collection->get_Count(&count);
  if (FAILED(hr)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(hr),
                            L"Unable to get task count at folder '{}'!", folder);
  }
  for (LONG index = 1; index <= count; ++index) {
    VARIANT position = empty_variant();
    position.vt = VT_INT;
    position.intVal = index;
    com_ptr<IRegisteredTask> task;
    hr = collection->get_Item(position, task.out());
    if (FAILED(hr)) {
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(hr),
                              L"Unable to get task #{} at folder '{}'!", index, folder);
    }
    com_ptr<ITaskDefinition> definition;
    hr = task->get_Definition(definition.out());
    if (FAILED(hr)) {
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(hr),
                              L"Unable to get task #{} at folder '{}'!", index, folder);
    }
    tasks.emplace_back(service_.get(), definition.detach(), task.detach());
  }
  return tasks;
}

}  // namespace plx::systools
