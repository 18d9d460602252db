// The fingerprint another process of the same machine computes is the one this process computes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "system/hardware/midex.h"
#include "tests/support/machine_fixture.h"

namespace plx::utils {
namespace {

class MidexAcrossProcesses : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    ResetMidexCache();
    machine_test::SetUp();
  }
  void TearDown() override {
    ResetMidexCache();
    machine_test::TearDown();
  }
};

TEST_F(MidexAcrossProcesses, APeerProcessComputesTheSameBytes) {
  plx::testing::install_peer(machine().host_c("Program Files/Test/midex.exe"), "midex_peer");
  std::wstring command_line = L"\"C:\\Program Files\\Test\\midex.exe\" C:\\midex.bin";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_EQ(code, 0u);

  std::uint8_t theirs[16] = {};
  HANDLE in = CreateFileW(L"C:\\midex.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(in, theirs, sizeof theirs, &read, nullptr));
  CloseHandle(in);
  ASSERT_EQ(read, 16u);

  std::uint8_t ours[16] = {};
  ASSERT_EQ(ComputeMidex(1, ours, nullptr, nullptr), 0u);
  EXPECT_EQ(0, std::memcmp(ours, theirs, 16));
  const std::uint8_t zero[16] = {};
  EXPECT_NE(0, std::memcmp(ours, zero, 16));
}

}  // namespace
}  // namespace plx::utils
