#include "services/compat/system_checks.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/environment/os_version.h"
#include "offers/local_storage.h"
#include "platform/boot/boot.h"
#include "platform/services/service_manager/services.h"
#include "platform/windows.h"
#include "services/compat/tests/compat_test_support.h"
#include "system/registry/registry_functions.h"
#include "tests/support/case_sensitive_dirs.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::compat::testing {
namespace {

using plx::platform::machine_profile;

constexpr std::uint64_t kTwoGiB = 2147483648ull;

machine_profile Scaled() {
  machine_profile p;
  p.time_scale = 100;
  p.document["services"]["pending_ms"] = 0;
  return p;
}

machine_profile WithFreeBytes(std::uint64_t free) {
  machine_profile p = Scaled();
  p.document["volumes"]["C"]["type"] = "fixed";
  p.document["volumes"]["C"]["total"] = Json::UInt64(64 * kTwoGiB);
  p.document["volumes"]["C"]["free"] = Json::UInt64(free);
  return p;
}

// Stops a service through the service control manager and waits until it has stopped.
void Stop(const wchar_t* name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceW(manager, name, SERVICE_STOP | SERVICE_QUERY_STATUS);
  ASSERT_NE(service, nullptr) << GetLastError();
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
  while (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED) Sleep(10);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

void Delete(const wchar_t* name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceW(manager, name, DELETE);
  ASSERT_NE(service, nullptr) << GetLastError();
  ASSERT_TRUE(DeleteService(service)) << GetLastError();
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  // A service marked for delete goes at the next boot.
  plx::platform::restart_machine();
}

struct Case {
  const char* name;
  machine_profile profile;
  std::function<void(LocalStorage&)> prepare;
  std::vector<std::string> issues;  // "id/severity", sorted
  std::vector<std::string> logged;  // parts of lines that must be there
  std::vector<std::string> not_logged = {};
};

// Runs each case on a fresh machine of its own.
void RunCases(std::int32_t type, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plx::testing::temp_machine machine(c.profile);
    environment::detail::forget_version_record();
    ClearLog();
    LocalStorage storage;
    storage.edition = 1;
    storage.program_folder = L"C:\\Program Files\\Dorad\\Dorad";
    storage.data_folder = L"C:\\ProgramData\\Dorad\\Dorad";
    if (c.prepare) c.prepare(storage);
    const std::vector<CompIssue> issues = RunChecks(storage, type);
    EXPECT_EQ(Ids(issues), c.issues);
    for (const std::string& part : c.logged) EXPECT_TRUE(LoggedLine(part)) << part;
    for (const std::string& part : c.not_logged) EXPECT_FALSE(LoggedLine(part)) << part;
    CompCheckerImpl checker(&storage, false);
    EXPECT_EQ(checker.GetMaxSeverity(), 0);
  }
  environment::detail::forget_version_record();
}

machine_profile Server() {
  machine_profile p = Scaled();
  p.product_type = 3;
  return p;
}

TEST(SystemChecks, Intro) {
  const auto edition = [](std::int32_t e) { return [e](LocalStorage& s) { s.edition = e; }; };
  machine_profile vista = Scaled();
  vista.major_version = 6;
  vista.minor_version = 0;
  vista.build_number = 6002;
  machine_profile denied_bfe = Server();
  denied_bfe.document["faults"]["service_open_denied"].append("BFE");
  RunCases(CompChecker::kIntro,
           {
               {"a new machine", Scaled(), nullptr, {}, {"'Intro' ended, maximum severity is 0"}, {"CI_"}},
               {"BFE stopped", Scaled(), [](LocalStorage&) { Stop(L"BFE"); }, {"1/2"},
                {"CI_BFE - Service 'BFE' is not running"}},
               {"BFE deleted", Scaled(), [](LocalStorage&) { Delete(L"BFE"); }, {"1/2"},
                {"CI_BFE - Service 'BFE' is not installed"}},
               {"BFE stopped on Vista", vista, [](LocalStorage&) { Stop(L"BFE"); }, {}, {}, {"CI_BFE"}},
               {"FltMgr stopped", Scaled(), [](LocalStorage&) { Stop(L"FltMgr"); }, {"3/2"},
                {"CI_FMD - Driver 'FltMgr' is not running"}},
               {"server, consumer edition", Server(), edition(1), {"5/3"}, {"CI_SOS - Installing edition 1"}},
               {"server, all-in-one edition", Server(), edition(22), {"5/3"}, {"CI_SOS - Installing edition 22"}},
               {"server, business edition", Server(), edition(14), {}, {}, {"CI_SOS"}},
               {"workstation, consumer edition", Scaled(), edition(1), {}, {}, {"CI_SOS"}},
               {"probe key denied",
                Scaled(),
                [](LocalStorage&) {
                  ASSERT_TRUE(registry::create_key(HKEY_LOCAL_MACHINE, kProbeKey));
                  ASSERT_EQ(plx::platform::set_registry_access_denied(HKEY_LOCAL_MACHINE, kProbeKey, true), 0);
                },
                {"6/2"},
                {"CI_SKR - Cannot create probe key, code: 5 (0x00000005) [Access is denied.]"}},
               {"probe key left behind",
                Scaled(),
                [](LocalStorage&) {
                  ASSERT_TRUE(registry::create_key(HKEY_LOCAL_MACHINE,
                                                   (std::wstring(kProbeKey) + L"\\Below").c_str()));
                },
                {},
                {},
                {"CI_SKR", "probe key"}},
               // The service that cannot be opened ends no run: the server system is still found.
               {"BFE cannot be opened", denied_bfe, nullptr, {"5/3"},
                {"CI_BFE - Cannot query Service 'BFE'", "CI_SOS - Installing edition 1"}},
           });
}

TEST(SystemChecks, TheProbeKeyIsGoneAfterTheCheck) {
  plx::testing::temp_machine machine(Scaled());
  LocalStorage storage;
  EXPECT_TRUE(RunChecks(storage, CompChecker::kIntro).empty());
  EXPECT_FALSE(registry::value_exists(HKEY_LOCAL_MACHINE, kProbeKey, nullptr));
  EXPECT_EQ(GetLastError(), 0u) << "absent, not unreadable";
}

TEST(SystemChecks, Install) {
  const auto folder = [](const wchar_t* program, const wchar_t* data = L"C:\\ProgramData\\Dorad") {
    return [program, data](LocalStorage& s) {
      s.program_folder = program;
      s.data_folder = data;
    };
  };
  const auto mark = [](const wchar_t* dir) {
    return [dir](LocalStorage&) {
      ASSERT_TRUE(CreateDirectoryW(dir, nullptr));
      ASSERT_TRUE(plx::testing::mark_case_sensitive(dir));
    };
  };
  RunCases(CompChecker::kInstall,
           {
               {"exactly 2 GiB free", WithFreeBytes(kTwoGiB), nullptr, {}, {}, {"CI_LDS"}},
               {"one byte less", WithFreeBytes(kTwoGiB - 1), nullptr, {"2/2"},
                {"CI_LDS - Not enough space for 'C:\\Program Files' (space available 2147483647)"}},
               {"only the drive exists", WithFreeBytes(kTwoGiB - 1), folder(L"C:\\A\\B\\C"), {"2/2"},
                {"Not enough space for 'C:' ("}},
               {"empty folder: the current directory's volume", WithFreeBytes(1),
                [](LocalStorage& s) {
                  s.program_folder.clear();
                  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\Windows"));
                },
                {"2/2"},
                {"Not enough space for '' (space available 1)"}},
               {"installation folder case-sensitive", Scaled(),
                [mark](LocalStorage& s) {
                  mark(L"C:\\Cs")(s);
                  s.program_folder = L"C:\\Cs\\Dorad\\New";
                },
                {"7/2"},
                {}},
               {"data folder case-sensitive", Scaled(),
                [mark](LocalStorage& s) {
                  mark(L"C:\\Cs")(s);
                  s.data_folder = L"C:\\Cs\\Data";
                },
                {"8/2"},
                {}},
               {"both case-sensitive", Scaled(),
                [mark](LocalStorage& s) {
                  mark(L"C:\\Cs")(s);
                  s.program_folder = L"C:\\Cs\\P";
                  s.data_folder = L"C:\\Cs\\D";
                },
                {"7/2"},
                {}},
           });
}

TEST(SystemChecks, TextsAreTheEnglishSetupStringsWhenASourceIsRegistered) {
  machine_profile p = WithFreeBytes(kTwoGiB - (1 << 20));
  p.product_type = 3;
  plx::testing::temp_machine machine(p);
  environment::detail::forget_version_record();
  LocalStorage storage;
  storage.edition = 1;
  storage.program_folder = L"C:\\Cs\\Dorad";
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Cs", nullptr));
  ASSERT_TRUE(plx::testing::mark_case_sensitive(L"C:\\Cs"));

  RegisterEngineServices({}, {});
  std::vector<CompIssue> bare = RunChecks(storage, CompChecker::kInstall);
  ASSERT_EQ(Ids(bare), (std::vector<std::string>{"2/2", "7/2"}));
  for (const CompIssue& issue : bare) {
    EXPECT_EQ(issue.title + issue.hint, L"") << issue.id;
    EXPECT_EQ(issue.details, L"") << issue.id;
  }

  RegisterEnglishStrings();
  std::vector<CompIssue> install = RunChecks(storage, CompChecker::kInstall);
  std::vector<CompIssue> intro = RunChecks(storage, CompChecker::kIntro);
  RegisterEngineServices({}, {});
  ASSERT_EQ(Ids(install), (std::vector<std::string>{"2/2", "7/2"}));
  EXPECT_EQ(install[0].code, L"CI_LDS");
  EXPECT_EQ(install[0].title, L"There is not enough space on your disk ");
  EXPECT_EQ(install[0].details, L"Free space: 2047 MB (Required 2048 MB)");
  EXPECT_EQ(install[0].hint, L"");
  EXPECT_EQ(install[1].code, L"CI_CAC");
  EXPECT_EQ(install[1].title, L"The path is case-sensitive");
  EXPECT_EQ(install[1].details,
            L"Some directory or directories in path 'C:\\Cs\\Dorad' is case-sensitive which is not supported by Dorad");
  EXPECT_EQ(install[1].hint,
            L"Please make all the directiories case-insensitive or change the installation path bellow");
  ASSERT_EQ(Ids(intro), (std::vector<std::string>{"5/3"}));
  EXPECT_EQ(intro[0].title, L"Server OS is not supported");
  EXPECT_EQ(intro[0].hint,
            L"We are sorry but this Dorad product cannot be installed on a server operating system.");
  EXPECT_EQ(intro[0].params, L"");
  environment::detail::forget_version_record();
}

}  // namespace
}  // namespace plx::compat::testing
