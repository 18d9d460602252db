// A process killed in the middle of registry writes leaves every key and value whole and the store sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "platform/registry/tests/subkey_count.h"
#include "tests/support/machine_fixture.h"

namespace {

class RegistryCrash : public plx::testing::machine_test {};

TEST_F(RegistryCrash, KilledWriterLeavesWholeKeysAndASoundStore) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/writer.exe"), "reg_writer");
  wchar_t command_line[] = L"\"C:\\Program Files\\Test\\writer.exe\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // A minute for a slow start.
  for (int i = 0; i < 12000 && plx::testing::subkey_count(HKEY_CURRENT_USER, L"Software\\Crash") < 50; ++i) {
    Sleep(5);
  }
  ASSERT_TRUE(TerminateProcess(pi.hProcess, 9));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  HKEY crash = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Crash", 0, KEY_READ, &crash));
  DWORD keys = 0;
  DWORD missing = 0;
  for (DWORD index = 0;; ++index) {
    wchar_t name[64];
    DWORD name_length = 64;
    const LSTATUS rc = RegEnumKeyExW(crash, index, name, &name_length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    const DWORD i = static_cast<DWORD>(std::wcstoul(name + 1, nullptr, 10));
    std::vector<BYTE> data(2048);
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    // Creating the key and setting its value are two steps, as on Windows: only the write in progress when
    // the writer died may have its key without the value. A value that exists is whole.
    const LSTATUS got = RegGetValueW(crash, name, L"data", RRF_RT_ANY, &type, data.data(), &size);
    if (got == ERROR_FILE_NOT_FOUND) {
      ++missing;
      continue;
    }
    ASSERT_EQ(ERROR_SUCCESS, got) << i;
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(size, i % 997 + 1) << i;
    for (DWORD b = 0; b < size; ++b) ASSERT_EQ(data[b], static_cast<BYTE>(i & 0xFF)) << i;
    ++keys;
  }
  RegCloseKey(crash);
  EXPECT_GE(keys + missing, 50u);
  EXPECT_LE(missing, 1u);

  // The store itself is sound and still takes writes.
  const std::string command = "sqlite3 '" + (machine().root() / "registry.db").string() + "' 'PRAGMA integrity_check'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  ::pclose(pipe);
  EXPECT_STREQ(line, "ok\n");
  const DWORD one = 1;
  EXPECT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Crash", L"after", REG_DWORD, &one, 4));
}

}  // namespace
