// Status, start and controls of services: the pending states of services that only change state, the
// process of a service of ours with the controls handed to it, and what happens when that process ends.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/security/detail/access_check.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/processes/detail/process_creation.h"
#include "platform/services/detail/service_accounts.h"
#include "platform/services/detail/service_handles.h"
#include "platform/services/detail/service_table.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

// How long the manager waits for a process of ours to connect or to answer a control: real time, since
// our programs do not start or run faster on a machine whose clock is scaled.
constexpr std::int64_t k_answer_ns = 30'000'000'000;
// Real time between checks for a process that ended while a caller waits for it.
constexpr std::int64_t k_check_ns = 20'000'000;
constexpr int k_max_dependency_depth = 16;
// What the manager reports of a service it started until the service reports itself: checkpoint 0 and a
// wait hint of two seconds.
constexpr DWORD k_start_wait_hint = 2000;

bool pending(DWORD state) {
  return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_PAUSE_PENDING ||
         state == SERVICE_CONTINUE_PENDING;
}

// A service that only changes state enters `pending_state` and reaches `target` when its time has come.
void begin_transition(shared_service& s, DWORD pending_state, DWORD target) {
  const simulated_behaviour b = behaviour_of(service_name(s));
  s.status.dwWin32ExitCode = ERROR_SUCCESS;
  s.status.dwServiceSpecificExitCode = 0;
  if (b.pending_ms == 0) {
    s.status.dwCurrentState = target;
    s.status.dwControlsAccepted = target == SERVICE_STOPPED ? 0 : b.controls_accepted;
    s.status.dwCheckPoint = 0;
    s.status.dwWaitHint = 0;
    s.pending_until = k_never;
    return;
  }
  s.status.dwCurrentState = pending_state;
  s.status.dwControlsAccepted = 0;
  if (pending_state == SERVICE_START_PENDING) {
    s.status.dwCheckPoint = 0;
    s.status.dwWaitHint = k_start_wait_hint;
  } else {
    s.status.dwCheckPoint = 1;
    s.status.dwWaitHint =
        b.pending_ms > 0 ? static_cast<DWORD>(std::min<std::int64_t>(b.pending_ms, 0xFFFFFFFF)) : 0;
  }
  s.pending_target = target;
  s.pending_until = b.pending_ms > 0 ? service_clock() + static_cast<std::uint64_t>(b.pending_ms) : k_never;
}

void take_failure_action(shared_service& s, std::uint64_t now) {
  const failure_actions fa = read_failure_actions(service_name(s));
  if (fa.actions.empty()) return;
  if (fa.reset_period != INFINITE && s.failures > 0 &&
      now - s.last_failure >= static_cast<std::uint64_t>(fa.reset_period) * 1000) {
    s.failures = 0;
  }
  ++s.failures;
  s.last_failure = now;
  const SC_ACTION& action = fa.actions[std::min<std::size_t>(s.failures, fa.actions.size()) - 1];
  if (action.Type == SC_ACTION_RESTART) s.restart_at = now + action.Delay;
}

void remove_deleted(service_region& r, shared_service& s) {
  const system_scope as_system;
  const std::wstring key = service_key_path(service_name(s));
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
  forget_service_password(service_name(s));
  std::memset(static_cast<void*>(&s), 0, sizeof(s));
  notify_services(r);
}

// The control a service must accept for `control`, 0 when every service takes it, or ~0 for one that
// cannot be sent.
DWORD accept_needed(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      return SERVICE_ACCEPT_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
      return SERVICE_ACCEPT_PAUSE_CONTINUE;
    case SERVICE_CONTROL_PARAMCHANGE:
      return SERVICE_ACCEPT_PARAMCHANGE;
    case SERVICE_CONTROL_INTERROGATE:
      return 0;
    default:
      return control >= 128 && control <= 255 ? 0 : ~DWORD{0};
  }
}

DWORD right_needed(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      return SERVICE_STOP;
    case SERVICE_CONTROL_INTERROGATE:
      return SERVICE_INTERROGATE;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_PARAMCHANGE:
      return SERVICE_PAUSE_CONTINUE;
    default:
      return SERVICE_USER_DEFINED_CONTROL;
  }
}

// Whether a service that depends on `of` is not stopped.
bool dependent_running(service_region& r, const shared_service& of) {
  const std::wstring name = service_name(of);
  for (auto& other : r.services) {
    if (!other.used || &other == &of) continue;
    refresh_service(r, other);
    if (!other.used || other.status.dwCurrentState == SERVICE_STOPPED) continue;
    for (const auto& dependency : service_dependencies(service_name(other))) {
      if (iequals(dependency, name)) return true;
    }
  }
  return false;
}

// Starts a stopped service and, first, what it depends on (lock held). A process of ours is launched but
// not waited for.
DWORD start_locked(service_region& r, shared_service& s, int depth) {
  if (s.flags & k_service_delete_pending) return ERROR_SERVICE_MARKED_FOR_DELETE;
  if (s.start_type == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
  if (s.status.dwCurrentState != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
  if (depth > k_max_dependency_depth) return ERROR_SERVICE_DEPENDENCY_FAIL;
  for (const auto& dependency : service_dependencies(service_name(s))) {
    shared_service* d = find_service(r, dependency);
    if (!d || (d->flags & k_service_delete_pending)) return ERROR_SERVICE_DEPENDENCY_DELETED;
    refresh_service(r, *d);
    if (d->status.dwCurrentState != SERVICE_STOPPED) continue;
    if (start_locked(r, *d, depth + 1) != ERROR_SUCCESS) return ERROR_SERVICE_DEPENDENCY_FAIL;
  }
  s.restart_at = k_never;
  switch (classify_image(s.type, service_image(s))) {
    case image_kind::ours:
      return launch_service_process(r, s);
    case image_kind::missing:
      return ERROR_PATH_NOT_FOUND;
    case image_kind::not_a_program:
      return ERROR_BAD_EXE_FORMAT;
    case image_kind::foreign:
      break;
  }
  begin_transition(s, SERVICE_START_PENDING, SERVICE_RUNNING);
  notify_services(r);
  return ERROR_SUCCESS;
}

void copy_status(const shared_service& s, LPSERVICE_STATUS status) {
  if (status) *status = s.status;
}

// Waits without the lock until `done` holds (lock held while it is asked), the service's process `pid`
// ends (or another one takes its place), or the answer time passes. True when `done` held.
template <class Done>
bool wait_for_service(std::uint64_t id, std::wstring_view name, std::int32_t pid, Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(k_answer_ns);
  for (;;) {
    std::uint32_t seen;
    std::shared_ptr<service_mapping> mapping;
    {
      service_lock lock;
      shared_service* s = find_service(lock.region(), name);
      if (!s || s->id != id) return false;
      refresh_service(lock.region(), *s);
      if (!s->used || s->id != id) return false;
      if (s->pid != pid) return false;
      if (done(*s)) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      mapping = lock.mapping();
      seen = load_word(service_seq(*mapping));
    }
    wait_for_change(service_seq(*mapping), seen, k_check_ns);
  }
}

// A process that did not connect in time is ended, as the manager gives up on it.
void stop_unanswered(std::uint64_t id, std::wstring_view name, std::int32_t pid) {
  service_lock lock;
  shared_service* s = find_service(lock.region(), name);
  if (!s || s->id != id || s->pid != pid) return;
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(s->pid))) {
    TerminateProcess(process, ERROR_SERVICE_REQUEST_TIMEOUT);
    CloseHandle(process);
  }
  s->pid = 0;
  s->flags &= ~k_service_connected;
  s->status = SERVICE_STATUS{s->type, SERVICE_STOPPED, 0, ERROR_SERVICE_REQUEST_TIMEOUT, 0, 0, 0};
  notify_services(lock.region());
}

}  // namespace

void refresh_service(service_region& r, shared_service& s) {
  const std::uint64_t now = service_clock();
  bool changed = false;
  if (s.pid == 0 && pending(s.status.dwCurrentState) && now >= s.pending_until) {
    s.status.dwCurrentState = s.pending_target;
    s.status.dwControlsAccepted =
        s.pending_target == SERVICE_STOPPED ? 0 : behaviour_of(service_name(s)).controls_accepted;
    s.status.dwCheckPoint = 0;
    s.status.dwWaitHint = 0;
    s.pending_until = k_never;
    changed = true;
  }
  if (s.pid != 0 && !process_alive(s.pid, s.start_ticks)) {
    s.pid = 0;
    s.flags &= ~k_service_connected;
    if (s.status.dwCurrentState != SERVICE_STOPPED) {
      s.status = SERVICE_STATUS{s.type, SERVICE_STOPPED, 0, ERROR_PROCESS_ABORTED, 0, 0, 0};
      if (!(s.flags & k_service_delete_pending)) take_failure_action(s, now);
    }
    changed = true;
  }
  if (s.restart_at != k_never && now >= s.restart_at) {
    s.restart_at = k_never;
    if (s.status.dwCurrentState == SERVICE_STOPPED && !(s.flags & k_service_delete_pending)) {
      start_locked(r, s, 0);
    }
    changed = true;
  }
  if ((s.flags & k_service_delete_pending) && s.status.dwCurrentState == SERVICE_STOPPED && s.pid == 0 &&
      !has_open_handles(r, s.id)) {
    remove_deleted(r, s);
    return;
  }
  if (changed) notify_services(r);
}

DWORD launch_service_process(service_region& r, shared_service& s) {
  std::wstring command = expand_image(service_image(s));
  if (command.empty()) return ERROR_INVALID_PARAMETER;
  // The process runs with the token of the account the configuration names, not with the starter's.
  const std::wstring name = service_name(s);
  wchar_t account[260] = {};
  DWORD size = sizeof account - sizeof(wchar_t);
  {
    const system_scope as_system;
    RegGetValueW(HKEY_LOCAL_MACHINE, service_key_path(name).c_str(), L"ObjectName", RRF_RT_REG_SZ, nullptr, account,
                 &size);
  }
  DWORD logon_error = ERROR_SUCCESS;
  creation_extras extras;
  extras.token = service_logon(name, account, logon_error);
  if (!extras.token) return logon_error;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  std::wstring folder = current_machine().system_dir();
  if (!create_process_from(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, folder.data(),
                           &startup, &info, extras)) {
    return GetLastError();
  }
  s.pid = static_cast<std::int32_t>(info.dwProcessId);
  s.start_ticks = process_start_ticks(s.pid);
  s.flags = (s.flags | k_service_ours) & ~k_service_connected;
  s.control_answered = s.control_posted;
  s.status = SERVICE_STATUS{s.type, SERVICE_START_PENDING, 0, ERROR_SUCCESS, 0, 0, k_start_wait_hint};
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  notify_services(r);
  return ERROR_SUCCESS;
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

BOOL WINAPI QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
  if (!check_service_handle(service, false, SERVICE_QUERY_STATUS)) return FALSE;
  if (!status) return service_fail(ERROR_INVALID_ADDRESS);
  service_lock lock;
  shared_service* s = service_of(lock.region(), service);
  if (!s) return FALSE;
  ++s->status_queries;
  copy_status(*s, status);
  return TRUE;
}

BOOL WINAPI QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE level, LPBYTE buffer, DWORD size,
                                 LPDWORD bytes_needed) {
  if (!check_service_handle(service, false, SERVICE_QUERY_STATUS)) return FALSE;
  if (level != SC_STATUS_PROCESS_INFO) return service_fail(ERROR_INVALID_LEVEL);
  if (!bytes_needed) return service_fail(ERROR_INVALID_ADDRESS);
  *bytes_needed = sizeof(SERVICE_STATUS_PROCESS);
  if (!buffer || size < sizeof(SERVICE_STATUS_PROCESS)) return service_fail(ERROR_INSUFFICIENT_BUFFER);
  service_lock lock;
  shared_service* s = service_of(lock.region(), service);
  if (!s) return FALSE;
  ++s->status_queries;
  SERVICE_STATUS_PROCESS out{};
  std::memcpy(&out, &s->status, sizeof(SERVICE_STATUS));
  out.dwProcessId = s->status.dwCurrentState == SERVICE_STOPPED ? 0 : static_cast<DWORD>(s->pid);
  std::memcpy(buffer, &out, sizeof(out));
  return TRUE;
}

BOOL WINAPI StartServiceW(SC_HANDLE service, DWORD /*argument_count*/, LPCWSTR* /*arguments*/) {
  if (!check_service_handle(service, false, SERVICE_START)) return FALSE;
  std::int32_t pid = 0;
  std::uint64_t id = 0;
  {
    service_lock lock;
    shared_service* s = service_of(lock.region(), service);
    if (!s) return FALSE;
    if (const DWORD rc = start_locked(lock.region(), *s, 0); rc != ERROR_SUCCESS) return service_fail(rc);
    pid = s->pid;
    id = s->id;
  }
  if (pid == 0) return TRUE;
  if (wait_for_service(id, service->name, pid,
                       [](const shared_service& s) { return (s.flags & k_service_connected) != 0; })) {
    return TRUE;
  }
  stop_unanswered(id, service->name, pid);
  return service_fail(ERROR_SERVICE_REQUEST_TIMEOUT);
}

BOOL WINAPI ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
  if (!check_service_handle(service, false, right_needed(control))) return FALSE;
  if (!status) return service_fail(ERROR_INVALID_ADDRESS);
  const DWORD accept = accept_needed(control);
  if (accept == ~DWORD{0}) return service_fail(ERROR_INVALID_PARAMETER);
  std::uint64_t id = 0;
  std::int32_t pid = 0;
  std::uint32_t request = 0;
  {
    service_lock lock;
    shared_service* s = service_of(lock.region(), service);
    if (!s) return FALSE;
    const DWORD state = s->status.dwCurrentState;
    DWORD error = ERROR_SUCCESS;
    if (state == SERVICE_STOPPED) {
      error = ERROR_SERVICE_NOT_ACTIVE;
    } else if (pending(state) && control != SERVICE_CONTROL_INTERROGATE) {
      error = ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    } else if ((s->status.dwControlsAccepted & accept) != accept) {
      error = ERROR_INVALID_SERVICE_CONTROL;
    } else if (control == SERVICE_CONTROL_STOP && dependent_running(lock.region(), *s)) {
      error = ERROR_DEPENDENT_SERVICES_RUNNING;
    }
    copy_status(*s, status);
    if (error != ERROR_SUCCESS) return service_fail(error);
    if (s->pid == 0) {
      if (control == SERVICE_CONTROL_STOP) {
        begin_transition(*s, SERVICE_STOP_PENDING, SERVICE_STOPPED);
      } else if (control == SERVICE_CONTROL_PAUSE) {
        begin_transition(*s, SERVICE_PAUSE_PENDING, SERVICE_PAUSED);
      } else if (control == SERVICE_CONTROL_CONTINUE) {
        begin_transition(*s, SERVICE_CONTINUE_PENDING, SERVICE_RUNNING);
      }
      copy_status(*s, status);
      refresh_service(lock.region(), *s);  // a deleted service that stopped at once goes now
      notify_services(lock.region());
      return TRUE;
    }
    id = s->id;
    pid = s->pid;
  }
  // One control at a time reaches a process: wait for the slot, post, wait for the answer.
  const auto slot_free = [](const shared_service& s) { return s.control_posted == s.control_answered; };
  if (!wait_for_service(id, service->name, pid, slot_free)) return service_fail(ERROR_SERVICE_REQUEST_TIMEOUT);
  {
    service_lock lock;
    shared_service* s = service_of(lock.region(), service);
    if (!s || s->pid != pid) return service_fail(ERROR_SERVICE_NOT_ACTIVE);
    request = ++s->control_posted;
    if (request == 0) request = s->control_posted = 1;
    s->control_code = control;
    notify_services(lock.region());
  }
  const bool answered = wait_for_service(id, service->name, pid,
                                         [request](const shared_service& s) { return s.control_answered == request; });
  service_lock lock;
  shared_service* s = service_of(lock.region(), service);
  if (!s) return FALSE;
  copy_status(*s, status);
  if (!answered) {
    if (s->pid != pid) return service_fail(ERROR_SERVICE_NOT_ACTIVE);
    if (s->control_posted == request) s->control_answered = request;  // frees the slot for the next control
    return service_fail(ERROR_SERVICE_REQUEST_TIMEOUT);
  }
  if (s->control_result == ERROR_CALL_NOT_IMPLEMENTED) return service_fail(ERROR_INVALID_SERVICE_CONTROL);
  if (s->control_result != ERROR_SUCCESS) return service_fail(s->control_result);
  return TRUE;
}
