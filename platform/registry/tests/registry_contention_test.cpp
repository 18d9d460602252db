// Writers in two processes at once: each call of each is one transaction of the store, and a call that
// writes takes the write lock before it looks, so neither writer's calls fail on the other's and every
// write of both lands.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/windows.h"
#include "platform/registry/tests/subkey_count.h"
#include "tests/support/machine_fixture.h"

namespace {

class RegistryContention : public plx::testing::machine_test {};

constexpr DWORD k_writes = 150;

PROCESS_INFORMATION start_contender(const wchar_t* tag) {
  std::wstring line = L"\"C:\\Program Files\\Test\\contender.exe\" " + std::wstring(tag) + L" " +
                      std::to_wstring(k_writes);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  return pi;
}

TEST_F(RegistryContention, WritersInTwoProcessesBothLand) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/contender.exe"), "reg_contender");
  HKEY shared = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Contention", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &shared, nullptr));
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, L"RegistryContention");
  ASSERT_NE(go, nullptr);
  PROCESS_INFORMATION a = start_contender(L"a");
  PROCESS_INFORMATION b = start_contender(L"b");
  ASSERT_TRUE(a.hProcess && b.hProcess);
  // Both wait for the event, so that their writes run at the same time.
  ASSERT_TRUE(SetEvent(go));
  for (const PROCESS_INFORMATION& pi : {a, b}) {
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 100000));
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(0u, code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(go);

  std::set<std::wstring> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[32];
    DWORD chars = 32;
    DWORD value = 0, size = sizeof value, type = 0;
    const LSTATUS st = RegEnumValueW(shared, index, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                     &size);
    if (st == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, st);
    const std::wstring text = name;
    EXPECT_EQ(std::to_wstring(value), text.substr(2)) << text;
    names.insert(text);
  }
  for (const wchar_t* tag : {L"a", L"b"}) {
    for (DWORD i = 0; i < k_writes; ++i) {
      EXPECT_TRUE(names.count(std::wstring(tag) + L"-" + std::to_wstring(i))) << tag << i;
    }
    EXPECT_EQ(k_writes, plx::testing::subkey_count(shared, tag)) << tag;
  }
  EXPECT_EQ(2 * k_writes, names.size());
  RegCloseKey(shared);
}

}  // namespace
