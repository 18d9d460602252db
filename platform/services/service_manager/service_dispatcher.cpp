// The service side of the protocol in a process the manager started: the dispatcher that connects to the
// process's record, runs the service's main function and hands it its controls, the handler registration
// and the status reports.
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/objects/detail/kernel_region.h"
#include "platform/services/detail/service_handles.h"
#include "platform/services/detail/service_table.h"
#include "platform/base/errors.h"
#include "platform/processes/threads/threads.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

// How long the dispatcher sleeps between looks at its record when nothing wakes it (real time).
constexpr std::int64_t k_idle_ns = 50'000'000;

struct dispatcher_state {
  std::mutex lock;
  bool connected = false;
  std::wstring name;
  std::uint64_t id = 0;
  LPSERVICE_MAIN_FUNCTIONW main = nullptr;
  LPHANDLER_FUNCTION_EX handler = nullptr;  // guarded by lock
  LPVOID context = nullptr;                 // guarded by lock
  // Held by the loop around each use of the table; ExitProcess sets `stopping` under it, after which the
  // loop parks instead of using the table again.
  std::mutex table_use;
  bool stopping = false;  // guarded by table_use
  std::condition_variable never;
};

dispatcher_state& the_dispatcher() {
  static auto* state = new dispatcher_state;
  return *state;
}

// The one status handle of the process; its value only has to be recognisable.
SERVICE_STATUS_HANDLE status_handle() { return reinterpret_cast<SERVICE_STATUS_HANDLE>(&the_dispatcher()); }

// This process's record (lock held); nullptr once the manager no longer counts it as the service's process.
shared_service* own_record(service_region& r) {
  dispatcher_state& d = the_dispatcher();
  shared_service* s = find_service(r, d.name);
  if (!s || s->id != d.id || s->pid != self_pid() || s->start_ticks != self_start_ticks()) return nullptr;
  return s;
}

// Takes table_use for one use of the table; once the process exits, the loop's thread stays here until the
// process is gone.
std::unique_lock<std::mutex> use_table(dispatcher_state& d) {
  std::unique_lock<std::mutex> use(d.table_use);
  while (d.stopping) d.never.wait(use);
  return use;
}

DWORD WINAPI service_main_thread(LPVOID) {
  dispatcher_state& d = the_dispatcher();
  std::wstring name = d.name;
  LPWSTR argv[2] = {name.data(), nullptr};
  d.main(1, argv);
  return 0;
}

}  // namespace

void stop_service_dispatcher() {
  dispatcher_state& d = the_dispatcher();
  std::lock_guard<std::mutex> g(d.table_use);
  d.stopping = true;
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

BOOL WINAPI StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table) {
  if (!table || !table[0].lpServiceProc) return service_fail(ERROR_INVALID_PARAMETER);
  dispatcher_state& d = the_dispatcher();
  {
    std::lock_guard<std::mutex> g(d.lock);
    if (d.connected) return service_fail(ERROR_SERVICE_ALREADY_RUNNING);
    service_lock lock;
    shared_service* mine = nullptr;
    for (auto& s : lock.region().services) {
      if (s.used && s.pid == self_pid() && s.start_ticks == self_start_ticks()) mine = &s;
    }
    if (!mine) return service_fail(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    d.connected = true;
    d.name = service_name(*mine);
    d.id = mine->id;
    d.main = table[0].lpServiceProc;
    mine->flags |= k_service_connected;
    notify_services(lock.region());
  }
  HANDLE main_thread = CreateThread(nullptr, 0, service_main_thread, nullptr, 0, nullptr);
  if (!main_thread) return FALSE;
  CloseHandle(main_thread);

  for (;;) {
    std::uint32_t request = 0;
    DWORD control = 0;
    std::uint32_t seen = 0;
    std::shared_ptr<service_mapping> mapping;
    {
      const auto use = use_table(d);
      service_lock lock;
      shared_service* s = own_record(lock.region());
      if (!s || s->status.dwCurrentState == SERVICE_STOPPED) return TRUE;
      if (s->control_posted != s->control_answered) {
        request = s->control_posted;
        control = s->control_code;
      } else {
        mapping = lock.mapping();
        seen = load_word(service_seq(*mapping));
      }
    }
    if (request == 0) {
      wait_for_change(service_seq(*mapping), seen, k_idle_ns);
      continue;
    }
    LPHANDLER_FUNCTION_EX handler;
    LPVOID context;
    {
      std::lock_guard<std::mutex> g(d.lock);
      handler = d.handler;
      context = d.context;
    }
    const DWORD result = handler ? handler(control, 0, nullptr, context) : ERROR_CALL_NOT_IMPLEMENTED;
    const auto use = use_table(d);
    service_lock lock;
    if (shared_service* s = own_record(lock.region()); s && s->control_posted == request) {
      s->control_result = result;
      s->control_answered = request;
      notify_services(lock.region());
    }
  }
}

SERVICE_STATUS_HANDLE WINAPI RegisterServiceCtrlHandlerExW(LPCWSTR service_name, LPHANDLER_FUNCTION_EX handler,
                                                           LPVOID context) {
  dispatcher_state& d = the_dispatcher();
  std::lock_guard<std::mutex> g(d.lock);
  if (!handler) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Own-process services are not asked their name: the process has only the one.
  (void)service_name;
  if (!d.connected) {
    SetLastError(ERROR_SERVICE_NOT_IN_EXE);
    return nullptr;
  }
  d.handler = handler;
  d.context = context;
  return status_handle();
}

BOOL WINAPI SetServiceStatus(SERVICE_STATUS_HANDLE handle, LPSERVICE_STATUS status) {
  if (handle != status_handle()) return service_fail(ERROR_INVALID_HANDLE);
  if (!status) return service_fail(ERROR_INVALID_ADDRESS);
  if (status->dwCurrentState < SERVICE_STOPPED || status->dwCurrentState > SERVICE_PAUSED) {
    return service_fail(ERROR_INVALID_DATA);
  }
  service_lock lock;
  shared_service* s = own_record(lock.region());
  if (!s) return service_fail(ERROR_INVALID_HANDLE);
  s->status = *status;
  if (status->dwCurrentState == SERVICE_STOPPED) s->status.dwControlsAccepted = 0;
  notify_services(lock.region());
  return TRUE;
}
