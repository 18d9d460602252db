// The product's service program: its service part and the choice of role (product_service.h).
#include "tests/support/peers/product_service.h"

#include <string>

#include "platform/services/service_manager/services.h"
#include "platform/windows.h"

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;

void report(DWORD state, DWORD checkpoint = 0, DWORD exit_code = NO_ERROR) {
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, state == SERVICE_RUNNING ? DWORD(SERVICE_ACCEPT_STOP) : 0u,
                        exit_code, 0, checkpoint, state == SERVICE_RUNNING ? 0u : 3000u};
  SetServiceStatus(g_status, &status);
}

DWORD WINAPI handler(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == SERVICE_CONTROL_STOP) {
    report(SERVICE_STOP_PENDING, 1);
    SetEvent(g_stop);
    return NO_ERROR;
  }
  return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI service_main(DWORD, LPWSTR* argv) {
  g_status = RegisterServiceCtrlHandlerExW(argv[0], handler, nullptr);
  report(SERVICE_START_PENDING, 1);
  if (!serve_tasks(std::wstring())) {
    report(SERVICE_STOPPED, 0, ERROR_INVALID_FUNCTION);
    return;
  }
  report(SERVICE_RUNNING);
  WaitForSingleObject(g_stop, INFINITE);
  stop_serving_tasks();
  report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"--process") {
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!ready || !serve_tasks(argv[2])) return 3;
    SetEvent(ready);
    for (;;) Sleep(INFINITE);
  }
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  wchar_t name[] = L"";
  const SERVICE_TABLE_ENTRYW table[] = {{name, service_main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
