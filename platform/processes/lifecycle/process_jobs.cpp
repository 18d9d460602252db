// Job objects: a job is a number of the machine's process table; its members carry it in their table entry
// and pass it on to the processes they start (process_create.cpp), so the job reaches the whole tree.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/processes/detail/process_jobs.h"
#include "platform/memory/detail/process_memory.h"
#include "platform/processes/detail/process_object.h"
#include "platform/objects/detail/wait_lists.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/processes/jobs.h"

namespace plx::platform::detail {

namespace {

class job_object : public object {
 public:
  job_object(std::shared_ptr<kernel_mapping> mapping, std::uint32_t id) : mapping_(std::move(mapping)), id_(id) {}
  object_kind kind() const override { return object_kind::other; }
  const std::shared_ptr<kernel_mapping>& mapping() const { return mapping_; }
  std::uint32_t id() const { return id_; }

 private:
  std::shared_ptr<kernel_mapping> mapping_;
  std::uint32_t id_;
};

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

std::shared_ptr<job_object> job_of(HANDLE job, DWORD right) {
  auto obj = lookup_handle(job);
  if (!obj) return nullptr;
  auto found = std::dynamic_pointer_cast<job_object>(obj);
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!(found->access & right)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return found;
}

}  // namespace

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

HANDLE WINAPI CreateJobObjectW(LPSECURITY_ATTRIBUTES lpJobAttributes, LPCWSTR lpName) {
  if (lpName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto mapping = process_kernel();
  std::uint32_t id = 0;
  {
    kernel_lock lock(*mapping);
    // Ids come from the machine-wide counter, so two jobs never share one while either has members.
    do {
      id = static_cast<std::uint32_t>(lock.region().next_id++);
    } while (id == 0);
  }
  auto job = std::make_shared<job_object>(mapping, id);
  job->access = JOB_OBJECT_ALL_ACCESS;
  HANDLE handle = insert_handle(job, lpJobAttributes && lpJobAttributes->bInheritHandle);
  if (handle) SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI AssignProcessToJobObject(HANDLE hJob, HANDLE hProcess) {
  auto job = job_of(hJob, JOB_OBJECT_ASSIGN_PROCESS);
  if (!job) return FALSE;
  process_identity id;
  if (!process_identity_of(hProcess, PROCESS_SET_QUOTA, id) || !process_identity_of(hProcess, PROCESS_TERMINATE, id)) {
    return FALSE;
  }
  kernel_lock lock(*job->mapping());
  shared_process* e = find_entry(lock.region(), id.pid, id.start_ticks);
  if (!e || e->state != process_state::running) return fail(ERROR_ACCESS_DENIED);
  if (job_id(*e) == job->id()) return TRUE;
  if (job_id(*e) != 0) return fail(ERROR_ACCESS_DENIED);
  job_id(*e) = job->id();
  return TRUE;
}

BOOL WINAPI TerminateJobObject(HANDLE hJob, UINT uExitCode) {
  auto job = job_of(hJob, JOB_OBJECT_TERMINATE);
  if (!job) return FALSE;
  bool self = false;
  {
    kernel_lock lock(*job->mapping());
    kernel_region& r = lock.region();
    sweep_dead_processes(r);
    // Killed with the lock held: a member cannot start a process that escapes the job meanwhile (its child
    // gets its entry under this lock, and a child whose creator dies before resuming it never runs).
    for (auto& e : r.processes) {
      if (e.state != process_state::running || job_id(e) != job->id()) continue;
      e.exit_code = uExitCode;
      e.exit_code_known = 1;
      e.state = process_state::exited;
      e.exit_filetime = plx::platform::current_machine().now_filetime();
      if (e.pid == self_pid() && e.start_ticks == self_start_ticks()) {
        self = true;
      } else {
        ::kill(e.pid, SIGKILL);
      }
      wake_waiters(r, e.wait_head);
    }
  }
  if (self) ::_exit(static_cast<int>(uExitCode & 0xFF));
  return TRUE;
}

BOOL WINAPI IsProcessInJob(HANDLE ProcessHandle, HANDLE JobHandle, PBOOL Result) {
  if (!Result) return fail(ERROR_INVALID_PARAMETER);
  std::shared_ptr<job_object> job;
  if (JobHandle) {
    job = job_of(JobHandle, JOB_OBJECT_QUERY);
    if (!job) return FALSE;
  }
  process_identity id;
  if (!process_identity_of(ProcessHandle, PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION, id)) {
    return FALSE;
  }
  kernel_lock lock(*id.mapping);
  const shared_process* e = find_entry(lock.region(), id.pid, id.start_ticks);
  const std::uint32_t member = e ? job_id(*e) : 0;
  *Result = job ? member == job->id() : member != 0;
  return TRUE;
}
