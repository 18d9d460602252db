#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/security/detail/access_check.h"
#include "platform/services/tests/service_test_support.h"

namespace {

using plx::testing::key_exists;
using plx::testing::k_foreign;
using plx::testing::k_our_wait;
using plx::testing::k_peer;
using plx::testing::k_services;
using plx::testing::registry_dword;
using plx::testing::registry_text;
using plx::testing::Services;
using plx::testing::ServicesUnelevated;

TEST_F(Services, CreateWritesTheDatabaseAndOpensWithoutRegardToCase) {
  DWORD tag = 0;
  SC_HANDLE h = CreateServiceW(manager_, L"Alpha", L"Alpha Service", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                               SERVICE_SYSTEM_START, SERVICE_ERROR_IGNORE, L"System32\\drivers\\alpha.sys",
                               L"FSFilter Activity Monitor", &tag, L"Beta\0+Network\0", nullptr, nullptr);
  ASSERT_NE(h, nullptr) << GetLastError();
  handles_.push_back(h);
  EXPECT_EQ(tag, 1u);
  EXPECT_EQ(registry_dword(L"Alpha", L"Type"), SERVICE_KERNEL_DRIVER);
  EXPECT_EQ(registry_dword(L"Alpha", L"Start"), SERVICE_SYSTEM_START);
  EXPECT_EQ(registry_dword(L"Alpha", L"ErrorControl"), SERVICE_ERROR_IGNORE);
  EXPECT_EQ(registry_dword(L"Alpha", L"Tag"), 1u);
  EXPECT_EQ(registry_text(L"Alpha", L"ImagePath"), L"System32\\drivers\\alpha.sys|");
  EXPECT_EQ(registry_text(L"Alpha", L"DisplayName"), L"Alpha Service|");
  EXPECT_EQ(registry_text(L"Alpha", L"Group"), L"FSFilter Activity Monitor|");
  EXPECT_EQ(registry_text(L"Alpha", L"DependOnService"), L"Beta||");
  EXPECT_EQ(registry_text(L"Alpha", L"DependOnGroup"), L"Network||");

  DWORD second = 0;
  SC_HANDLE h2 = CreateServiceW(manager_, L"Alpha2", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"a2.sys", L"FSFilter Activity Monitor",
                                &second, nullptr, nullptr, nullptr);
  ASSERT_NE(h2, nullptr);
  handles_.push_back(h2);
  EXPECT_EQ(second, 2u);

  EXPECT_EQ(CreateServiceW(manager_, L"ALPHA", nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                           SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"a.sys", nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
  EXPECT_EQ(state_by_name(L"aLPHA"), SERVICE_STOPPED);
  EXPECT_EQ(OpenServiceW(manager_, L"Gamma", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(Services, SimulatedServiceStartsAndStopsThroughItsPendingStates) {
  SC_HANDLE h = create(L"Slow");
  const ULONGLONG started = GetTickCount64();
  ASSERT_TRUE(StartServiceW(h, 0, nullptr)) << GetLastError();
  const SERVICE_STATUS pending = status_of(h);
  if (GetTickCount64() - started < 200) {
    // What the manager says of a service that has not reported yet.
    EXPECT_EQ(pending.dwCurrentState, SERVICE_START_PENDING);
    EXPECT_EQ(pending.dwCheckPoint, 0u);
    EXPECT_EQ(pending.dwWaitHint, 2000u);
  }
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  EXPECT_GE(GetTickCount64() - started, 200u);
  EXPECT_EQ(status_of(h).dwControlsAccepted, SERVICE_ACCEPT_STOP);
  EXPECT_FALSE(StartServiceW(h, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

  SERVICE_STATUS s{};
  const ULONGLONG stopping = GetTickCount64();
  ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &s)) << GetLastError();
  EXPECT_EQ(s.dwCurrentState, SERVICE_STOP_PENDING);
  ASSERT_TRUE(reaches(h, SERVICE_STOPPED));
  EXPECT_GE(GetTickCount64() - stopping, 200u);
  EXPECT_FALSE(ControlService(h, SERVICE_CONTROL_STOP, &s));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
  EXPECT_EQ(s.dwCurrentState, SERVICE_STOPPED);
}

TEST_F(Services, RefusedControlsFillTheStatus) {
  SC_HANDLE hang = create(L"Hang");
  ASSERT_TRUE(StartServiceW(hang, 0, nullptr));
  SERVICE_STATUS s{};
  EXPECT_FALSE(ControlService(hang, SERVICE_CONTROL_STOP, &s));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  EXPECT_EQ(s.dwCurrentState, SERVICE_START_PENDING);
  EXPECT_EQ(s.dwCheckPoint, 0u);
  EXPECT_EQ(s.dwWaitHint, 2000u);

  SC_HANDLE deaf = create(L"Deaf");
  ASSERT_TRUE(StartServiceW(deaf, 0, nullptr));
  s = SERVICE_STATUS{};
  EXPECT_FALSE(ControlService(deaf, SERVICE_CONTROL_STOP, &s));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
  EXPECT_EQ(s.dwServiceType, SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(s.dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(s.dwControlsAccepted, 0u);
  // Interrogation and the service's own controls reach every running service.
  EXPECT_TRUE(ControlService(deaf, SERVICE_CONTROL_INTERROGATE, &s));
  EXPECT_TRUE(ControlService(deaf, 255, &s));
  EXPECT_EQ(s.dwCurrentState, SERVICE_RUNNING);
}

TEST_F(Services, StartTypesAndDependencies) {
  SC_HANDLE off = create(L"Off", L"off.sys", SERVICE_KERNEL_DRIVER, SERVICE_DISABLED);
  EXPECT_FALSE(StartServiceW(off, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DISABLED);

  SC_HANDLE base = create(L"Quick", L"base.sys", SERVICE_KERNEL_DRIVER);
  SC_HANDLE top = create(L"Top", L"foreign.exe", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, L"quick\0");
  ASSERT_TRUE(StartServiceW(top, 0, nullptr)) << GetLastError();
  EXPECT_EQ(status_of(base).dwCurrentState, SERVICE_RUNNING);
  SERVICE_STATUS s{};
  EXPECT_FALSE(ControlService(base, SERVICE_CONTROL_STOP, &s));
  EXPECT_EQ(GetLastError(), ERROR_DEPENDENT_SERVICES_RUNNING);

  SC_HANDLE on_off = create(L"OnOff", L"x.exe", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, L"Off\0");
  EXPECT_FALSE(StartServiceW(on_off, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DEPENDENCY_FAIL);
  SC_HANDLE orphan = create(L"Orphan", L"x.exe", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, L"Nowhere\0");
  EXPECT_FALSE(StartServiceW(orphan, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DEPENDENCY_DELETED);
  EXPECT_EQ(status_of(orphan).dwCurrentState, SERVICE_STOPPED);
}

TEST_F(Services, RunningStateIsVolatileAndTheDatabaseIsReadAtBoot) {
  SC_HANDLE auto_driver = create(L"AutoDriver", L"auto.sys", SERVICE_KERNEL_DRIVER, SERVICE_BOOT_START);
  SC_HANDLE demand = create(L"Quick");
  create(L"OursAuto", L"\"" + std::wstring(k_peer) + L"\"", SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START);
  ASSERT_TRUE(StartServiceW(demand, 0, nullptr));
  EXPECT_EQ(status_of(demand).dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(status_of(auto_driver).dwCurrentState, SERVICE_STOPPED);  // created after the boot
  // Written straight into the registry: known from the next boot on. A deleted key stays registered until then.
  DWORD type = SERVICE_KERNEL_DRIVER;
  DWORD start = SERVICE_AUTO_START;
  const std::wstring later = std::wstring(k_services) + L"\\Later";
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, later.c_str(), L"Type", REG_DWORD, &type, sizeof(type)), 0);
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, later.c_str(), L"Start", REG_DWORD, &start, sizeof(start)), 0);
  EXPECT_EQ(OpenServiceW(manager_, L"Later", SERVICE_QUERY_STATUS), nullptr);
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(k_services) + L"\\Quick").c_str()), ERROR_SUCCESS);
  EXPECT_EQ(state_by_name(L"Quick"), SERVICE_RUNNING);

  plx::platform::start_new_boot();
  EXPECT_EQ(state_by_name(L"AutoDriver"), SERVICE_RUNNING);
  EXPECT_EQ(state_by_name(L"Later"), SERVICE_RUNNING);
  EXPECT_EQ(state_by_name(L"OursAuto"), SERVICE_STOPPED);  // the machine runs none of our programs at boot
  EXPECT_EQ(OpenServiceW(manager_, L"Quick", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  // Handles of the last boot name records that are gone.
  SERVICE_STATUS s{};
  EXPECT_FALSE(QueryServiceStatus(demand, &s));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
}

TEST_F(Services, DeletedServiceStaysUntilItStopsAndItsLastHandleCloses) {
  SC_HANDLE stopped = create(L"Gone");
  SC_HANDLE second = OpenServiceW(manager_, L"gone", SERVICE_QUERY_STATUS);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(DeleteService(stopped));
  EXPECT_FALSE(DeleteService(stopped));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  EXPECT_EQ(registry_dword(L"Gone", L"DeleteFlag"), 1u);
  EXPECT_EQ(status_of(second).dwCurrentState, SERVICE_STOPPED);
  EXPECT_EQ(CreateServiceW(manager_, L"Gone", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                           SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, k_foreign, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  EXPECT_FALSE(StartServiceW(stopped, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  std::erase(handles_, stopped);
  ASSERT_TRUE(CloseServiceHandle(stopped));
  EXPECT_TRUE(key_exists(L"Gone"));
  ASSERT_TRUE(CloseServiceHandle(second));
  EXPECT_FALSE(key_exists(L"Gone"));
  EXPECT_EQ(OpenServiceW(manager_, L"Gone", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_NE(create(L"Gone"), nullptr);

  SC_HANDLE running = create(L"Quick");
  ASSERT_TRUE(StartServiceW(running, 0, nullptr));
  ASSERT_TRUE(DeleteService(running));
  EXPECT_FALSE(StartServiceW(running, 0, nullptr));
  SERVICE_STATUS s{};
  ASSERT_TRUE(ControlService(running, SERVICE_CONTROL_STOP, &s));
  EXPECT_TRUE(key_exists(L"Quick"));  // stopped, but the handle is open
  std::erase(handles_, running);
  ASSERT_TRUE(CloseServiceHandle(running));
  EXPECT_FALSE(key_exists(L"Quick"));
}

TEST_F(Services, ADeleteMarkHoldsAcrossProcessesAndBoots) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/objpeer.exe"), "obj_peer");
  const auto run_peer = [](const std::wstring& arguments) {
    std::wstring line = L"\"C:\\Program Files\\Test\\objpeer.exe\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        << GetLastError();
    CloseHandle(info.hThread);
    return info.hProcess;
  };
  const auto exit_code = [](HANDLE process) {
    EXPECT_EQ(WaitForSingleObject(process, k_our_wait), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    CloseHandle(process);
    return code;
  };
  SC_HANDLE h = create(L"Shared");
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"service-held");
  HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, L"service-quit");
  HANDLE holder = run_peer(L"hold-service Shared service-held service-quit");
  ASSERT_EQ(WaitForSingleObject(ready, k_our_wait), WAIT_OBJECT_0);
  ASSERT_TRUE(DeleteService(h));
  std::erase(handles_, h);
  ASSERT_TRUE(CloseServiceHandle(h));
  // The other process's handle keeps the entry; it refuses a new service of the name there too.
  EXPECT_EQ(exit_code(run_peer(L"create-service Shared")), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
  SC_HANDLE look = OpenServiceW(manager_, L"Shared", SERVICE_QUERY_STATUS);
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(status_of(look).dwCurrentState, SERVICE_STOPPED);
  CloseServiceHandle(look);
  EXPECT_TRUE(key_exists(L"Shared"));
  // It ends without closing its handle: the entry goes with it.
  SetEvent(quit);
  EXPECT_EQ(exit_code(holder), 0u);
  EXPECT_EQ(OpenServiceW(manager_, L"Shared", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_FALSE(key_exists(L"Shared"));
  CloseHandle(ready);
  CloseHandle(quit);

  // A service still marked when the machine restarts is gone after the boot.
  SC_HANDLE left = create(L"Left", k_foreign, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START);
  ASSERT_TRUE(DeleteService(left));
  plx::platform::start_new_boot();
  EXPECT_EQ(OpenServiceW(manager_, L"Left", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_FALSE(key_exists(L"Left"));
}

TEST_F(Services, OurProgramRunsAsAProcessAndEndsWhenStopped) {
  SC_HANDLE h = create_ours(L"OurService");
  ASSERT_TRUE(StartServiceW(h, 0, nullptr)) << GetLastError();
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  const DWORD pid = pid_of(h);
  ASSERT_NE(pid, 0u);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  ASSERT_NE(process, nullptr);
  wchar_t image[MAX_PATH];
  DWORD size = MAX_PATH;
  ASSERT_TRUE(QueryFullProcessImageNameW(process, 0, image, &size));
  EXPECT_TRUE(plx::platform::iequals(image, k_peer));
  EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  SERVICE_STATUS s{};
  ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_INTERROGATE, &s));
  EXPECT_EQ(s.dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(s.dwControlsAccepted, SERVICE_ACCEPT_STOP);
  EXPECT_FALSE(ControlService(h, 17, &s));  // an unknown control
  EXPECT_FALSE(ControlService(h, 130, &s));  // a user control the handler does not know
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);

  ASSERT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &s)) << GetLastError();
  EXPECT_TRUE(s.dwCurrentState == SERVICE_STOP_PENDING || s.dwCurrentState == SERVICE_STOPPED);
  EXPECT_EQ(WaitForSingleObject(process, k_our_wait), WAIT_OBJECT_0);
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(process);
  EXPECT_EQ(status_of(h).dwCurrentState, SERVICE_STOPPED);
  EXPECT_EQ(status_of(h).dwWin32ExitCode, 0u);
  EXPECT_EQ(pid_of(h), 0u);

  // It can be started again, and stopped through its own control.
  ASSERT_TRUE(StartServiceW(h, 0, nullptr)) << GetLastError();
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  EXPECT_NE(pid_of(h), 0u);
  ASSERT_TRUE(ControlService(h, 255, &s)) << GetLastError();
  EXPECT_TRUE(reaches(h, SERVICE_STOPPED));
}

TEST_F(Services, OurProgramThatRefusesStopAnswers1052) {
  SC_HANDLE h = create_ours(L"Stubborn", L"nostop");
  ASSERT_TRUE(StartServiceW(h, 0, nullptr));
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  SERVICE_STATUS s{};
  EXPECT_FALSE(ControlService(h, SERVICE_CONTROL_STOP, &s));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
  EXPECT_EQ(s.dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(s.dwControlsAccepted, 0u);
  ASSERT_TRUE(ControlService(h, 255, &s));
  EXPECT_TRUE(reaches(h, SERVICE_STOPPED));
}

TEST_F(Services, AProgramThatNeverConnectsTimesOut) {
  SC_HANDLE h = create_ours(L"Console", L"console");
  EXPECT_FALSE(StartServiceW(h, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_REQUEST_TIMEOUT);
  EXPECT_EQ(status_of(h).dwCurrentState, SERVICE_STOPPED);

  // Nor can a process the manager did not start connect.
  wchar_t name[] = L"x";
  const SERVICE_TABLE_ENTRYW table[] = {{name, [](DWORD, LPWSTR*) {}}, {nullptr, nullptr}};
  EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
  EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
}

TEST_F(Services, FailureActionsRestartACrashedService) {
  SC_HANDLE h = create_ours(L"Crashy", L"crash");
  SC_ACTION actions[] = {{SC_ACTION_RESTART, 0}, {SC_ACTION_NONE, 0}};
  SERVICE_FAILURE_ACTIONSW fa{86400, nullptr, nullptr, 2, actions};
  ASSERT_TRUE(ChangeServiceConfig2W(h, SERVICE_CONFIG_FAILURE_ACTIONS, &fa)) << GetLastError();
  const std::vector<BYTE> expected = {0x80, 0x51, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                      1,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<BYTE> image(64);
  DWORD size = static_cast<DWORD>(image.size());
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Crashy", L"FailureActions",
                         RRF_RT_REG_BINARY, nullptr, image.data(), &size),
            ERROR_SUCCESS);
  image.resize(size);
  EXPECT_EQ(image, expected);
  DWORD needed = 0;
  EXPECT_FALSE(QueryServiceConfig2W(h, SERVICE_CONFIG_FAILURE_ACTIONS, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(QueryServiceConfig2W(h, SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(), needed, &needed));
  const auto* read = reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(buffer.data());
  EXPECT_EQ(read->dwResetPeriod, 86400u);
  ASSERT_EQ(read->cActions, 2u);
  EXPECT_EQ(read->lpsaActions[0].Type, SC_ACTION_RESTART);
  EXPECT_EQ(read->lpsaActions[1].Type, SC_ACTION_NONE);

  ASSERT_TRUE(StartServiceW(h, 0, nullptr));
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  const DWORD first = pid_of(h);
  SERVICE_STATUS s{};
  EXPECT_FALSE(ControlService(h, 200, &s));  // the process ends in the handler
  // The first failure restarts it; the second takes no action and leaves it stopped with the abort code.
  ASSERT_TRUE(reaches(h, SERVICE_RUNNING));
  const DWORD second = pid_of(h);
  EXPECT_NE(second, first);
  EXPECT_FALSE(ControlService(h, 200, &s));
  ASSERT_TRUE(reaches(h, SERVICE_STOPPED));
  EXPECT_EQ(status_of(h).dwWin32ExitCode, static_cast<DWORD>(ERROR_PROCESS_ABORTED));
}

TEST_F(Services, StatusQueriesAreCounted) {
  SC_HANDLE h = create(L"Counted");
  EXPECT_EQ(plx::platform::service_status_queries(L"counted"), 0u);
  status_of(h);
  status_of(h);
  pid_of(h);
  EXPECT_EQ(plx::platform::service_status_queries(L"COUNTED"), 3u);
  EXPECT_EQ(plx::platform::service_status_queries(L"nothing"), 0u);
}

TEST_F(ServicesUnelevated, GetsOnlyTheRightsToLook) {
  EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SC_HANDLE manager = OpenSCManagerW(nullptr, SERVICES_ACTIVE_DATABASEW, SC_MANAGER_CONNECT);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(CreateServiceW(manager, L"X", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                           SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"x.exe", nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  DWORD type = SERVICE_KERNEL_DRIVER;
  {
    // A driver the machine's setup put there: its key is not the standard user's to write.
    const plx::platform::detail::system_scope as_system;
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Drv", L"Type", REG_DWORD,
                              &type, sizeof(type)),
              ERROR_SUCCESS);
  }
  EXPECT_EQ(OpenServiceW(manager, L"Drv", SERVICE_STOP), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SC_HANDLE drv = OpenServiceW(manager, L"Drv", MAXIMUM_ALLOWED);  // what the token may have
  ASSERT_NE(drv, nullptr) << GetLastError();
  SERVICE_STATUS s{};
  EXPECT_TRUE(QueryServiceStatus(drv, &s));
  EXPECT_FALSE(ControlService(drv, SERVICE_CONTROL_STOP, &s));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseServiceHandle(drv);
  EXPECT_EQ(OpenSCManagerW(L"OTHER-PC", nullptr, SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(OpenSCManagerW(nullptr, L"ServicesFailed", SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DATABASE_DOES_NOT_EXIST);
  CloseServiceHandle(manager);
  EXPECT_FALSE(CloseServiceHandle(manager));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
