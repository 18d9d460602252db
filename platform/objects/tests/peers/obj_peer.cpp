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
//   hold-native-mutant <nt name> <ready-event>
//                                      opens the mutant by its NT name, takes it, sets <ready-event>, sleeps
//                                      forever
//   open-native-mutant <nt name>       0 when the mutant opens, 20 when there is none, 21 on another failure
//   delayed-moves <count> <go-event> <prefix>
//                                      waits for <go-event>, then schedules the deletion of <prefix><i> for the
//                                      next boot, i = 0 … count - 1, one MoveFileExW each
#include <cstdlib>
#include <string>

#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/base/native.h"
#include "platform/objects/objects.h"
#include "platform/services/service_manager/services.h"
#include "platform/machine/time/time.h"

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
  if (mode == L"hold-native-mutant" && argc == 4) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, argv[2]);
    OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, &name, 0, nullptr, nullptr};
    HANDLE mutant = nullptr;
    if (NtOpenMutant(&mutant, SYNCHRONIZE, &attributes) != STATUS_SUCCESS) return 12;
    const NTSTATUS waited = NtWaitForSingleObject(mutant, FALSE, nullptr);
    if (waited != STATUS_WAIT_0 && waited != STATUS_ABANDONED_WAIT_0) return 13;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!ready || !SetEvent(ready)) return 14;
    Sleep(INFINITE);
  }
  if (mode == L"open-native-mutant") {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, argv[2]);
    OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, &name, 0, nullptr, nullptr};
    HANDLE mutant = nullptr;
    const NTSTATUS status = NtOpenMutant(&mutant, SYNCHRONIZE, &attributes);
    if (status == STATUS_SUCCESS) return NtClose(mutant) == STATUS_SUCCESS ? 0 : 21;
    return status == STATUS_OBJECT_NAME_NOT_FOUND ? 20 : 21;
  }
  if (mode == L"delayed-moves" && argc == 5) {
    const unsigned long count = std::wcstoul(argv[2], nullptr, 10);
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
    if (!go || WaitForSingleObject(go, INFINITE) != WAIT_OBJECT_0) return 15;
    for (unsigned long i = 0; i < count; ++i) {
      const std::wstring source = std::wstring(argv[4]) + std::to_wstring(i);
      if (!MoveFileExW(source.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return 16;
    }
    return 0;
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
