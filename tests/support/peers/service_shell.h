// The service part of the tests' service-style peers: the program, started by the machine's service manager
// under the service's account, reports start pending, starts its work, reports running once that serves
// and, on SERVICE_CONTROL_STOP, ends the work and reports stopped.
//
// Threading: run_service on the program's main thread, once; `start` and `stop` run on the service's thread.
#pragma once

#include <functional>
#include <utility>

#include "platform/services/service_manager/services.h"
#include "platform/windows.h"

namespace plx::testing::service_shell {

struct state {
  SERVICE_STATUS_HANDLE status = nullptr;
  HANDLE stop_requested = nullptr;
  std::function<bool()> start;
  std::function<void()> stop;
};

inline state& self() {
  static state s;
  return s;
}

inline void report(DWORD state, DWORD checkpoint = 0, DWORD exit_code = NO_ERROR) {
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, state == SERVICE_RUNNING ? DWORD(SERVICE_ACCEPT_STOP) : 0u,
                        exit_code, 0, checkpoint, state == SERVICE_RUNNING ? 0u : 3000u};
  SetServiceStatus(self().status, &status);
}

inline DWORD WINAPI handler(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == SERVICE_CONTROL_STOP) {
    report(SERVICE_STOP_PENDING, 1);
    SetEvent(self().stop_requested);
    return NO_ERROR;
  }
  return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

inline void WINAPI service_main(DWORD, LPWSTR* argv) {
  self().status = RegisterServiceCtrlHandlerExW(argv[0], handler, nullptr);
  report(SERVICE_START_PENDING, 1);
  if (!self().start()) {
    report(SERVICE_STOPPED, 0, ERROR_INVALID_FUNCTION);
    return;
  }
  report(SERVICE_RUNNING);
  WaitForSingleObject(self().stop_requested, INFINITE);
  self().stop();
  report(SERVICE_STOPPED);
}

// Runs the program as its service: `start` says whether the work serves (false: the service stops with
// ERROR_INVALID_FUNCTION). 0, or the error of StartServiceCtrlDispatcherW.
inline int run_service(std::function<bool()> start, std::function<void()> stop) {
  self().start = std::move(start);
  self().stop = std::move(stop);
  self().stop_requested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  wchar_t name[] = L"";
  const SERVICE_TABLE_ENTRYW table[] = {{name, service_main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}

}  // namespace plx::testing::service_shell
