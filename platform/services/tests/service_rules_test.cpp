// What the service manager refuses and what it finds at a service's image path: starts of missing images and
// of files that are no program, the checks of CreateServiceW, the rights and the null list of the failure
// actions, and a service process that its own service thread ends.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/services/tests/service_test_support.h"

namespace {

using plx::testing::k_foreign;
using plx::testing::k_our_wait;
using plx::testing::Services;
using plx::testing::write_host_file;

struct image_case {
  const char* label;
  std::vector<std::pair<const char*, const char*>> files;  // drive C path and content
  const wchar_t* image;
  DWORD error;          // of StartServiceW; ERROR_SUCCESS when it starts
  bool runs_a_process;  // one of our programs
};

class ServiceImages : public Services, public ::testing::WithParamInterface<image_case> {};

TEST_P(ServiceImages, StartFindsTheImageAsWindowsDoes) {
  const image_case& c = GetParam();
  for (const auto& [path, content] : c.files) write_host_file(machine().host_c(path), content);
  SC_HANDLE h = create(L"Imaged", c.image);
  const BOOL started = StartServiceW(h, 0, nullptr);
  if (c.error != ERROR_SUCCESS) {
    EXPECT_FALSE(started);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(status_of(h).dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(pid_of(h), 0u);
    return;
  }
  ASSERT_TRUE(started) << GetLastError();
  EXPECT_NE(status_of(h).dwCurrentState, SERVICE_STOPPED);
  if (c.runs_a_process) {
    EXPECT_TRUE(reaches(h, SERVICE_RUNNING));
    EXPECT_NE(pid_of(h), 0u);
  } else {
    EXPECT_EQ(pid_of(h), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceImages,
    ::testing::Values(
        image_case{"QuotedMissing", {}, L"\"C:\\Program Files\\Missing\\app.exe\" -k", ERROR_PATH_NOT_FOUND, false},
        image_case{"UnquotedMissing", {}, L"C:\\Missing\\app.exe", ERROR_PATH_NOT_FOUND, false},
        image_case{"TextFile", {{"Windows/System32/notes.exe", "not a program"}}, L"notes.exe",
                   ERROR_BAD_EXE_FORMAT, false},
        image_case{"EmptyFile", {{"Tools/empty.exe", ""}}, L"\"C:\\Tools\\empty.exe\"", ERROR_BAD_EXE_FORMAT, false},
        image_case{"UnquotedWithBlanks",
                   {{"Program Files/Foreign App/app.exe", "MZ"}},
                   L"C:\\Program Files\\Foreign App\\app.exe -k run",
                   ERROR_SUCCESS,
                   false},
        // The first existing cut-off candidate is the image, though a program lies further on.
        image_case{"FirstCandidateWins",
                   {{"Program.exe", "text"}, {"Program Files/Foreign App/app.exe", "MZ"}},
                   L"C:\\Program Files\\Foreign App\\app.exe",
                   ERROR_BAD_EXE_FORMAT,
                   false},
        image_case{"Expanded", {}, L"%SystemRoot%\\System32\\foreign.exe", ERROR_SUCCESS, false},
        image_case{"OursUnquoted", {}, L"C:\\Program Files\\Test\\svc.exe", ERROR_SUCCESS, true}),
    [](const ::testing::TestParamInfo<image_case>& info) { return std::string(info.param.label); });

TEST_F(Services, BootStartsOnlyAutomaticServicesWhoseImageIsAProgram) {
  write_host_file(machine().host_c("Windows/System32/notes.exe"), "text");
  create(L"AutoForeign", k_foreign, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START);
  create(L"AutoMissing", L"C:\\Missing\\app.exe", SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START);
  create(L"AutoText", L"notes.exe", SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START);
  plx::platform::start_new_boot();
  EXPECT_EQ(state_by_name(L"AutoForeign"), SERVICE_RUNNING);
  EXPECT_EQ(state_by_name(L"AutoMissing"), SERVICE_STOPPED);
  EXPECT_EQ(state_by_name(L"AutoText"), SERVICE_STOPPED);
}

struct create_case {
  const char* label;
  const wchar_t* name;
  std::wstring display;  // empty: none given
  DWORD type;
  const wchar_t* dependencies;
  std::wstring account;  // empty: LocalSystem by default
  DWORD error;           // ERROR_SUCCESS when the service is created
};

std::wstring own_account() {
  return L".\\" + plx::platform::current_machine().profile().user_name;
}

TEST_F(Services, CreateChecksNamesDependenciesAndAccounts) {
  SC_HANDLE existing = CreateServiceW(manager_, L"Existing", L"Existing Display", SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                      k_foreign, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(existing, nullptr) << GetLastError();
  handles_.push_back(existing);
  constexpr DWORD own = SERVICE_WIN32_OWN_PROCESS;
  constexpr DWORD interactive = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
  const std::vector<create_case> cases = {
      {"DisplayIsAnotherName", L"A1", L"EXISTING", own, nullptr, L"", ERROR_DUPLICATE_SERVICE_NAME},
      {"DisplayIsAnotherDisplay", L"A2", L"existing display", own, nullptr, L"", ERROR_DUPLICATE_SERVICE_NAME},
      {"NameIsAnotherDisplay", L"Existing Display", L"", own, nullptr, L"", ERROR_DUPLICATE_SERVICE_NAME},
      {"DependsOnItself", L"Self", L"", own, L"Other\0SELF\0", L"", ERROR_CIRCULAR_DEPENDENCY},
      {"UnknownDomainUser", L"A3", L"", own, nullptr, L"NT AUTHORITY\\Nobody", ERROR_INVALID_SERVICE_ACCOUNT},
      {"UnknownLocalUser", L"A4", L"", own, nullptr, L".\\nobody", ERROR_INVALID_SERVICE_ACCOUNT},
      {"BareUserName", L"A5", L"", own, nullptr, L"nobody", ERROR_INVALID_SERVICE_ACCOUNT},
      {"InteractiveNotLocalSystem", L"A6", L"", interactive, nullptr, L"NT AUTHORITY\\LocalService",
       ERROR_INVALID_PARAMETER},
      {"DisplayTooLong", L"A7", std::wstring(257, L'd'), own, nullptr, L"", ERROR_INVALID_NAME},
      {"DisplayOfMaximumLength", L"B1", std::wstring(256, L'd'), own, nullptr, L"", ERROR_SUCCESS},
      {"LocalUser", L"B3", L"", own, nullptr, own_account(), ERROR_SUCCESS},
      {"LocalService", L"B4", L"", own, nullptr, L"NT AUTHORITY\\LocalService", ERROR_SUCCESS},
      {"NetworkService", L"B5", L"", own, nullptr, L"NT AUTHORITY\\NETWORK SERVICE", ERROR_SUCCESS},
      {"VirtualAccount", L"B6", L"", own, nullptr, L"NT SERVICE\\B6", ERROR_SUCCESS},
      {"InteractiveLocalSystem", L"B7", L"", interactive, nullptr, L"LocalSystem", ERROR_SUCCESS},
  };
  for (const create_case& c : cases) {
    SC_HANDLE h = CreateServiceW(manager_, c.name, c.display.empty() ? nullptr : c.display.c_str(), SERVICE_ALL_ACCESS,
                                 c.type, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, k_foreign, nullptr, nullptr,
                                 c.dependencies, c.account.empty() ? nullptr : c.account.c_str(), nullptr);
    const DWORD error = h ? ERROR_SUCCESS : GetLastError();
    EXPECT_EQ(error, c.error) << c.label;
    if (h) {
      handles_.push_back(h);
    } else {
      EXPECT_FALSE(plx::testing::key_exists(c.name)) << c.label;
    }
  }
}

TEST_F(Services, FailureActionsNeedTheStartRightToRestartAndKeepTheirListWithoutOne) {
  create(L"Failing");
  SC_HANDLE config = OpenServiceW(manager_, L"Failing", SERVICE_CHANGE_CONFIG | SERVICE_QUERY_CONFIG);
  ASSERT_NE(config, nullptr);
  SC_ACTION restart[] = {{SC_ACTION_NONE, 0}, {SC_ACTION_RESTART, 1000}};
  SERVICE_FAILURE_ACTIONSW fa{3600, nullptr, nullptr, 2, restart};
  EXPECT_FALSE(ChangeServiceConfig2W(config, SERVICE_CONFIG_FAILURE_ACTIONS, &fa));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SC_ACTION none[] = {{SC_ACTION_NONE, 0}, {SC_ACTION_RUN_COMMAND, 5}};
  fa.lpsaActions = none;
  ASSERT_TRUE(ChangeServiceConfig2W(config, SERVICE_CONFIG_FAILURE_ACTIONS, &fa)) << GetLastError();

  // Without a list the count and the reset period are ignored and the actions stay.
  wchar_t command[] = L"notify.cmd";
  SERVICE_FAILURE_ACTIONSW no_list{5, nullptr, command, 0, nullptr};
  ASSERT_TRUE(ChangeServiceConfig2W(config, SERVICE_CONFIG_FAILURE_ACTIONS, &no_list)) << GetLastError();
  std::vector<BYTE> buffer(4096);
  DWORD needed = 0;
  ASSERT_TRUE(QueryServiceConfig2W(config, SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(),
                                   static_cast<DWORD>(buffer.size()), &needed));
  const auto* read = reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(buffer.data());
  EXPECT_EQ(read->dwResetPeriod, 3600u);
  ASSERT_EQ(read->cActions, 2u);
  EXPECT_EQ(read->lpsaActions[1].Type, SC_ACTION_RUN_COMMAND);
  EXPECT_EQ(read->lpsaActions[1].Delay, 5u);
  ASSERT_NE(read->lpCommand, nullptr);
  EXPECT_EQ(std::wstring(read->lpCommand), L"notify.cmd");

  // An empty list erases them.
  SERVICE_FAILURE_ACTIONSW empty{0, nullptr, nullptr, 0, none};
  ASSERT_TRUE(ChangeServiceConfig2W(config, SERVICE_CONFIG_FAILURE_ACTIONS, &empty));
  ASSERT_TRUE(QueryServiceConfig2W(config, SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(),
                                   static_cast<DWORD>(buffer.size()), &needed));
  EXPECT_EQ(read->cActions, 0u);
  CloseServiceHandle(config);
}

// The service's own thread calls ExitProcess while the main thread is in the dispatcher: the process ends
// with that code, every time, without the dispatcher touching what the exit tears down.
TEST_F(Services, AServiceThreadEndsItsProcessWhileTheDispatcherRuns) {
  SC_HANDLE h = create_ours(L"Exiting");
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(StartServiceW(h, 0, nullptr)) << "round " << round << ": " << GetLastError();
    ASSERT_TRUE(reaches(h, SERVICE_RUNNING)) << "round " << round;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid_of(h));
    ASSERT_NE(process, nullptr) << "round " << round;
    SERVICE_STATUS s{};
    ControlService(h, 202, &s);  // answered or not: the process may end first
    ASSERT_EQ(WaitForSingleObject(process, k_our_wait), WAIT_OBJECT_0) << "round " << round;
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 9u) << "round " << round;
    CloseHandle(process);
    ASSERT_TRUE(reaches(h, SERVICE_STOPPED)) << "round " << round;
    EXPECT_EQ(status_of(h).dwWin32ExitCode, static_cast<DWORD>(ERROR_PROCESS_ABORTED));
  }
}

}  // namespace

TEST_F(Services, ChangeConfigRewritesTheKeyUntilTheServiceIsLaunchedProtected) {
  create(L"Changing");
  SC_HANDLE config = OpenServiceW(manager_, L"Changing", SERVICE_CHANGE_CONFIG | SERVICE_QUERY_CONFIG);
  ASSERT_NE(config, nullptr);
  ASSERT_TRUE(ChangeServiceConfigW(config, SERVICE_WIN32_SHARE_PROCESS, SERVICE_AUTO_START, SERVICE_NO_CHANGE,
                                   L"\"C:\\New Folder\\x.exe\" -run", L"Base", nullptr, L"A\0+G\0", nullptr, nullptr,
                                   L"Changed Service"))
      << GetLastError();
  EXPECT_EQ(plx::testing::registry_dword(L"Changing", L"Type"), SERVICE_WIN32_SHARE_PROCESS);
  EXPECT_EQ(plx::testing::registry_dword(L"Changing", L"Start"), SERVICE_AUTO_START);
  EXPECT_EQ(plx::testing::registry_dword(L"Changing", L"ErrorControl"), SERVICE_ERROR_NORMAL);
  EXPECT_EQ(plx::testing::registry_text(L"Changing", L"ImagePath"), L"\"C:\\New Folder\\x.exe\" -run|");
  EXPECT_EQ(plx::testing::registry_text(L"Changing", L"Group"), L"Base|");
  EXPECT_EQ(plx::testing::registry_text(L"Changing", L"DependOnService"), L"A||");
  EXPECT_EQ(plx::testing::registry_text(L"Changing", L"DependOnGroup"), L"G||");
  EXPECT_EQ(plx::testing::registry_text(L"Changing", L"DisplayName"), L"Changed Service|");
  // No change of a field keeps it; an empty group takes the service out of its group.
  ASSERT_TRUE(ChangeServiceConfigW(config, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr, L"",
                                   nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(plx::testing::registry_dword(L"Changing", L"Start"), SERVICE_AUTO_START);
  DWORD type = 0;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Changing", L"Group", RRF_RT_ANY,
                         &type, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);

  SERVICE_LAUNCH_PROTECTED_INFO info{0xFF};
  DWORD needed = 0;
  ASSERT_TRUE(QueryServiceConfig2W(config, SERVICE_CONFIG_LAUNCH_PROTECTED, reinterpret_cast<LPBYTE>(&info),
                                   sizeof info, &needed));
  EXPECT_EQ(info.dwLaunchProtected, SERVICE_LAUNCH_PROTECTED_NONE);
  info.dwLaunchProtected = SERVICE_LAUNCH_PROTECTED_ANTIMALWARE_LIGHT;
  ASSERT_TRUE(ChangeServiceConfig2W(config, SERVICE_CONFIG_LAUNCH_PROTECTED, &info)) << GetLastError();
  EXPECT_EQ(plx::testing::registry_dword(L"Changing", L"LaunchProtected"), SERVICE_LAUNCH_PROTECTED_ANTIMALWARE_LIGHT);
  info.dwLaunchProtected = 0;
  ASSERT_TRUE(QueryServiceConfig2W(config, SERVICE_CONFIG_LAUNCH_PROTECTED, reinterpret_cast<LPBYTE>(&info),
                                   sizeof info, &needed));
  EXPECT_EQ(info.dwLaunchProtected, SERVICE_LAUNCH_PROTECTED_ANTIMALWARE_LIGHT);
  EXPECT_FALSE(ChangeServiceConfigW(config, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(plx::testing::registry_dword(L"Changing", L"Start"), SERVICE_AUTO_START);
  CloseServiceHandle(config);
}
