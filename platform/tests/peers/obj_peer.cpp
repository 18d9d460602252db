// A second process of the machine for the kernel-object tests. Modes:
//   hold-mutex <mutex> <ready-event>   creates and takes <mutex>, sets <ready-event>, sleeps forever
//   hold-event <event> <ready> <quit>  creates <event>, sets <ready>, waits for <quit>, then exits
//   set-event <event>                  opens <event> and sets it
//   hold-service <service> <ready> <quit>  opens <service>, sets <ready>, waits for <quit>, then exits
//                                      without closing the handle
//   create-service <service>           creates a demand-start service; the exit code is the last error
//   wait-inherited <go> <ready> <absent>
//                                      handle values it inherited: sets <ready>, waits for <go>; <absent>
//                                      (not inherited) must not be open
#include <cstdlib>
#include <string>

#include "platform/errors.h"
#include "platform/objects.h"
#include "platform/services.h"
#include "platform/time.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"hold-mutex" && argc == 4) {
    HANDLE m = CreateMutexW(nullptr, TRUE, argv[2]);
    if (!m || GetLastError() == ERROR_ALREADY_EXISTS) return 3;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!ready || !SetEvent(ready)) return 4;
    Sleep(INFINITE);
  }
  if (mode == L"hold-event" && argc == 5) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, argv[2]);
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE quit = OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
    if (!e || !ready || !quit || !SetEvent(ready)) return 5;
    if (WaitForSingleObject(quit, INFINITE) != WAIT_OBJECT_0) return 6;
    CloseHandle(e);
    return 0;
  }
  if (mode == L"wait-inherited" && argc == 5) {
    const auto handle = [&](int i) { return reinterpret_cast<HANDLE>(std::wcstoull(argv[i], nullptr, 10)); };
    if (WaitForSingleObject(handle(4), 0) != WAIT_FAILED) return 8;
    if (!SetEvent(handle(3))) return 9;
    return WaitForSingleObject(handle(2), INFINITE) == WAIT_OBJECT_0 ? 0 : 10;
  }
  if (mode == L"set-event") {
    HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    return e && SetEvent(e) ? 0 : 7;
  }
  if (mode == L"hold-service" && argc == 5) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceW(manager, argv[2], SERVICE_QUERY_STATUS) : nullptr;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE quit = OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
    if (!service || !ready || !quit || !SetEvent(ready)) return 8;
    return WaitForSingleObject(quit, INFINITE) == WAIT_OBJECT_0 ? 0 : 9;
  }
  if (mode == L"create-service") {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!manager) return static_cast<int>(GetLastError());
    SC_HANDLE service = CreateServiceW(manager, argv[2], nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"C:\\Windows\\x.exe", nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
    return service ? 0 : static_cast<int>(GetLastError());
  }
  return 2;
}
