#include "system/processes/services/services.h"

#include <string>

#include "framework/exceptions/exceptions.h"
#include "framework/wrappers/basic_handle.h"
#include "platform/base/errors.h"
#include "platform/machine/time/time.h"
#include "system/registry/key.h"

namespace plx::systools {

namespace {

struct traits_service_handle {
  static SC_HANDLE invalid() noexcept { return nullptr; }
  static void close(SC_HANDLE handle) noexcept { CloseServiceHandle(handle); }
};
using service_handle = wrappers::basic_handle<SC_HANDLE, traits_service_handle>;

constexpr DWORD k_poll_ms = 100;
// The last count before adding a poll could wrap past 32 bits.
constexpr DWORD k_poll_cap = 0xFFFFFFFFu - k_poll_ms;

int last_error() { return static_cast<int>(GetLastError()); }

service_handle open_manager() {
  service_handle manager(OpenSCManagerW(nullptr, SERVICES_ACTIVE_DATABASEW, SC_MANAGER_CONNECT));
  if (!manager) throw exceptions::error(last_error(), "Unable to open the service control manager!");
  return manager;
}

service_handle open_service(const service_handle& manager, const std::wstring& name, DWORD access) {
  service_handle service(OpenServiceW(manager.get(), name.c_str(), access));
  if (!service) throw exceptions::error(exceptions::error_formatted, last_error(), "Unable to open the service '{}'!", name);
  return service;
}

SERVICE_STATUS query_status(const service_handle& service, const std::wstring& name) {
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.get(), &status)) {
    throw exceptions::error(exceptions::error_formatted, last_error(), "Unable to query status of the service '{}'!",
                            name);
  }
  return status;
}

registry::key_path service_key(const std::wstring& name) {
  return registry::key_path(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\" + name);
}

// The key a registered service lacks, made for the length of one start or control so that the manager
// finds it, and removed again whatever happens.
class temporary_service_key {
 public:
  temporary_service_key(const std::wstring& name, DWORD service_type) : vessel_(service_key(name)) {
    if (vessel_.exists()) return;
    created_ = true;  // from the first write on, which creates it
    vessel_.write_dword(L"ErrorControl", SERVICE_ERROR_NORMAL);
    vessel_.write_dword(L"Start", SERVICE_DEMAND_START);
    vessel_.write_dword(L"Type", service_type);
  }
  ~temporary_service_key() { remove(); }
  temporary_service_key(const temporary_service_key&) = delete;
  temporary_service_key& operator=(const temporary_service_key&) = delete;

  void remove() noexcept {
    if (!created_) return;
    created_ = false;
    const DWORD error = GetLastError();
    try {
      vessel_.remove();
    } catch (const exceptions::error&) {
      // The key may already be gone; the call's own outcome matters more.
    }
    SetLastError(error);
  }

 private:
  registry::key_vessel vessel_;
  bool created_ = false;
};

void send(const service_handle& service, const std::wstring& name, DWORD control_code, SERVICE_STATUS& status) {
  if (control_code == 0) {
    if (!StartServiceW(service.get(), 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
      throw exceptions::error(exceptions::error_formatted, last_error(), "Unable to start the service '{}'!", name);
    }
    return;
  }
  if (ControlService(service.get(), control_code, &status)) return;
  const DWORD error = GetLastError();
  if (error == ERROR_INVALID_SERVICE_CONTROL || error == ERROR_SERVICE_CANNOT_ACCEPT_CTRL) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                            "Unable to send control code {} to the service '{}'! Service status: Type={}, State={}, "
                            "ControlsAccepted={}, Win32ExitCode={}, ServiceSpecificExitCode={}, CheckPoint={}, "
                            "WaitHint={}",
                            control_code, name, status.dwServiceType, status.dwCurrentState,
                            status.dwControlsAccepted, status.dwWin32ExitCode, status.dwServiceSpecificExitCode,
                            status.dwCheckPoint, status.dwWaitHint);
  }
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                          "Unable to send control code {} to the service '{}'!", control_code, name);
}

}  // namespace

DWORD QueryServiceState(const std::wstring& service_name) {
  const service_handle manager = open_manager();
  const service_handle service = open_service(manager, service_name, SERVICE_QUERY_STATUS);
  return query_status(service, service_name).dwCurrentState;
}

bool IsServiceRunning(const std::wstring& service_name) { return QueryServiceState(service_name) == SERVICE_RUNNING; }

bool ServiceExists(const std::wstring& service_name) {
  const service_handle manager = open_manager();
  const service_handle service(OpenServiceW(manager.get(), service_name.c_str(), SERVICE_QUERY_CONFIG));
  if (service) return true;
  if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return false;
  throw exceptions::error(exceptions::error_formatted, last_error(), "Unable to open the service '{}'!", service_name);
}

bool ChangeServiceState(const std::wstring& service_name, DWORD extra_access, DWORD control_code,
                        DWORD pending_state, DWORD target_state, DWORD timeout_ms) {
  const service_handle manager = open_manager();
  const service_handle service = open_service(manager, service_name, extra_access | SERVICE_QUERY_STATUS);
  SERVICE_STATUS status = query_status(service, service_name);
  {
    temporary_service_key key(service_name, status.dwServiceType);
    if (status.dwCurrentState != pending_state && status.dwCurrentState != target_state) {
      send(service, service_name, control_code, status);
    }
  }
  if (timeout_ms == 0) return true;
  for (DWORD waited = 0;; waited += k_poll_ms) {
    if (waited >= timeout_ms || waited >= k_poll_cap) return false;
    if (status.dwCurrentState == target_state) return true;
    Sleep(k_poll_ms);
    status = query_status(service, service_name);
  }
}

}  // namespace plx::systools
