// The debugged mark of the process table: the debugger's process id, honoured while that process runs.
#include "platform/processes/debuggers.h"

#include "platform/base/errors.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/processes/debug_output.h"
#include "platform/processes/processes.h"
#include "platform/security/detail/security_token.h"

using namespace plx::platform::detail;

namespace {

constexpr DWORD k_debug_privilege = 20;  // SeDebugPrivilege

// A debugger killed without a word leaves its mark behind: it counts only while it is alive.
bool running(kernel_region& r, std::int32_t pid) {
  const shared_process* e = pid > 0 ? find_process(r, pid) : nullptr;
  return e && e->state == process_state::running && process_alive(e->pid, e->start_ticks);
}

// Whether the entry names a debugger that still runs (lock held).
bool debugged(kernel_region& r, const shared_process& entry) {
  return entry.debugger_pid != 0 && running(r, entry.debugger_pid);
}

// The running entry of a process other than the caller (lock held), or null with the last error set.
shared_process* other_running(kernel_region& r, DWORD process_id) {
  const auto pid = static_cast<std::int32_t>(process_id);
  shared_process* e = pid > 0 && process_id != GetCurrentProcessId() ? find_process(r, pid) : nullptr;
  if (!e || e->state != process_state::running) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return e;
}

}  // namespace

BOOL WINAPI DebugActiveProcess(DWORD process_id) {
  const std::shared_ptr<token_state> caller = effective_token();
  const bool privileged = caller && token_has_privilege(*caller, k_debug_privilege, false);
  auto mapping = kernel();
  kernel_lock lock(*mapping);
  sweep_dead_processes(lock.region());
  shared_process* target = other_running(lock.region(), process_id);
  if (!target) return FALSE;
  const bool same_user = caller && caller->user == process_identity_token(*target).user;
  if ((!privileged && !same_user) || debugged(lock.region(), *target)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  target->debugger_pid = static_cast<std::int32_t>(GetCurrentProcessId());
  return TRUE;
}

BOOL WINAPI DebugActiveProcessStop(DWORD process_id) {
  auto mapping = kernel();
  kernel_lock lock(*mapping);
  shared_process* target = other_running(lock.region(), process_id);
  if (!target) return FALSE;
  if (target->debugger_pid != static_cast<std::int32_t>(GetCurrentProcessId())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  target->debugger_pid = 0;
  return TRUE;
}

BOOL WINAPI CheckRemoteDebuggerPresent(HANDLE process, PBOOL debugger_present) {
  if (!process || !debugger_present) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD pid = GetProcessId(process);
  if (pid == 0) return FALSE;
  auto mapping = kernel();
  kernel_lock lock(*mapping);
  const shared_process* e = find_process(lock.region(), static_cast<std::int32_t>(pid));
  *debugger_present = e && debugged(lock.region(), *e) ? TRUE : FALSE;
  return TRUE;
}

BOOL WINAPI IsDebuggerPresent() {
  BOOL present = FALSE;
  return CheckRemoteDebuggerPresent(GetCurrentProcess(), &present) && present;
}
