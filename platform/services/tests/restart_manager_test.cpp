#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/modules/modules.h"
#include "platform/processes/processes.h"
#include "platform/services/restart_manager.h"
#include "tests/support/file_holder.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr const wchar_t* k_holder = L"C:\\Tools\\holder.exe";

class RestartManager : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Tools/holder.exe"), "file_holder");
    session_ = start();
  }
  void TearDown() override {
    RmEndSession(session_);
    machine_test::TearDown();
  }

  static DWORD start() {
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY] = {};
    EXPECT_EQ(RmStartSession(&session, 0, key), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(key).size(), 32u);
    return session;
  }

  void add(const wchar_t* file) {
    LPCWSTR files[] = {file};
    ASSERT_EQ(RmRegisterResources(session_, 1, files, 0, nullptr, 0, nullptr), ERROR_SUCCESS);
  }

  std::vector<RM_PROCESS_INFO> list() {
    std::vector<RM_PROCESS_INFO> records(8);
    UINT needed = 0;
    UINT count = static_cast<UINT>(records.size());
    DWORD reasons = 99;
    EXPECT_EQ(RmGetList(session_, &needed, &count, records.data(), &reasons), ERROR_SUCCESS);
    EXPECT_EQ(count, needed);
    EXPECT_EQ(reasons, static_cast<DWORD>(RmRebootReasonNone));
    records.resize(count);
    return records;
  }

  DWORD session_ = 0;
};

std::uint64_t creation_time(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  EXPECT_NE(process, nullptr);
  FILETIME created{}, exited{}, kernel{}, user{};
  EXPECT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
  CloseHandle(process);
  return (std::uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

TEST_F(RestartManager, AFileNobodyHoldsHasNoProcesses) {
  HANDLE h = CreateFileW(L"C:\\free.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  add(L"C:\\free.txt");
  add(L"C:\\missing.txt");
  EXPECT_TRUE(list().empty());
}

TEST_F(RestartManager, TwoChildrenHoldingOneFileAreBothNamed) {
  plx::testing::file_holder first(k_holder, L"C:\\shared.dat", GENERIC_READ, k_share_all);
  ASSERT_EQ(first.status(), "ready");
  plx::testing::file_holder second(k_holder, L"c:\\SHARED.dat", GENERIC_READ | GENERIC_WRITE, k_share_all);
  ASSERT_EQ(second.status(), "ready");
  add(L"C:\\Shared.dat");
  const auto records = list();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Process.dwProcessId, first.pid());
  EXPECT_EQ(records[1].Process.dwProcessId, second.pid());
  for (std::size_t i = 0; i < 2; ++i) {
    const RM_PROCESS_INFO& r = records[i];
    EXPECT_STREQ(r.strAppName, L"holder.exe");
    EXPECT_STREQ(r.strServiceShortName, L"");
    EXPECT_EQ(r.AppStatus, static_cast<ULONG>(RmStatusRunning));
    const std::uint64_t start =
        (std::uint64_t(r.Process.ProcessStartTime.dwHighDateTime) << 32) | r.Process.ProcessStartTime.dwLowDateTime;
    EXPECT_EQ(start, creation_time(r.Process.dwProcessId));
  }

  // Too small a list: the needed count and nothing written.
  UINT needed = 0;
  UINT count = 1;
  DWORD reasons = 0;
  RM_PROCESS_INFO one{};
  EXPECT_EQ(RmGetList(session_, &needed, &count, &one, &reasons), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 2u);
  EXPECT_EQ(count, 0u);
  count = 0;
  EXPECT_EQ(RmGetList(session_, &needed, &count, nullptr, &reasons), ERROR_MORE_DATA);

  // A holder that has ended holds nothing.
  first.release();
  const auto after = list();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].Process.dwProcessId, second.pid());
}

TEST_F(RestartManager, ThisProcessCountsAndEachProcessOnce) {
  HANDLE a = CreateFileW(L"C:\\own.dat", GENERIC_READ | GENERIC_WRITE, k_share_all, nullptr, CREATE_NEW, 0, nullptr);
  HANDLE b = CreateFileW(L"C:\\own.dat", GENERIC_READ, k_share_all, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  add(L"C:\\own.dat");
  add(L"C:\\own.dat");
  const auto records = list();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Process.dwProcessId, GetCurrentProcessId());
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_TRUE(list().empty());
}

TEST_F(RestartManager, RefusesWhatItDoesNotKnow) {
  UINT needed = 0, count = 0;
  DWORD reasons = 0;
  EXPECT_EQ(RmGetList(session_ + 100, &needed, &count, nullptr, &reasons), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RmGetList(session_, nullptr, &count, nullptr, &reasons), ERROR_INVALID_PARAMETER);
  RM_UNIQUE_PROCESS app{};
  EXPECT_EQ(RmRegisterResources(session_, 0, nullptr, 1, &app, 0, nullptr), ERROR_NOT_SUPPORTED);
  LPCWSTR none[] = {nullptr};
  EXPECT_EQ(RmRegisterResources(session_, 1, none, 0, nullptr, 0, nullptr), ERROR_INVALID_PARAMETER);
  DWORD other = 0;
  WCHAR key[CCH_RM_SESSION_KEY];
  EXPECT_EQ(RmStartSession(&other, 1, key), ERROR_INVALID_PARAMETER);
  const DWORD ended = start();
  EXPECT_NE(ended, session_);
  EXPECT_EQ(RmEndSession(ended), ERROR_SUCCESS);
  EXPECT_EQ(RmEndSession(ended), ERROR_INVALID_HANDLE);
}

TEST_F(RestartManager, TheModuleIsLoadedOnDemand) {
  EXPECT_EQ(GetModuleHandleW(L"rstrtmgr.dll"), nullptr);
  HMODULE module = LoadLibraryW(L"RstrtMgr.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetModuleHandleW(L"RSTRTMGR"), module);
  for (const char* name : {"RmStartSession", "RmEndSession", "RmRegisterResources", "RmGetList"}) {
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  }
  EXPECT_TRUE(FreeLibrary(module));
}

class RestartManagerOnXp : public plx::testing::machine_test {
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(5, 1, 2600); }
};

TEST_F(RestartManagerOnXp, TheModuleIsMissing) {
  EXPECT_EQ(LoadLibraryW(L"RstrtMgr.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
