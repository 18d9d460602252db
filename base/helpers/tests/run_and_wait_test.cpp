// Starting programs of the machine and waiting for them, with and without a callback.
#include "base/helpers/run_and_wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/errors.h"
#include "platform/processes/processes.h"
#include "tests/support/machine_fixture.h"

namespace plx::systools {
namespace {

class run_and_wait : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Dorad Test/peer.exe"));
  }
  const std::wstring program = L"C:\\Program Files\\Dorad Test\\peer.exe";
};

// Ends every running peer.exe with `code`; the wait loop's callback uses it to stop a waiting peer.
void end_peers(DWORD code) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (std::wstring(entry.szExeFile) != L"peer.exe") continue;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    if (process) {
      TerminateProcess(process, code);
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
}

TEST_F(run_and_wait, quotes_the_program_once) {
  EXPECT_EQ(L"\"C:\\a b\\p.exe\" x y", detail::quoted_command_line(L"C:\\a b\\p.exe", L"x y"));
  EXPECT_EQ(L"\"C:\\a b\\p.exe\" x", detail::quoted_command_line(L"\"C:\\a b\\p.exe\"", L"x"));
  EXPECT_EQ(L" x", detail::quoted_command_line(L"", L"x"));
}

TEST_F(run_and_wait, returns_the_exit_code_or_the_start_error) {
  DWORD code = 0;
  ASSERT_TRUE(RunAndWait(program, L"exit C0DE0001", &code));
  EXPECT_EQ(0xC0DE0001u, code);
  EXPECT_TRUE(RunAndWait(program, L"exit 3", nullptr));

  EXPECT_FALSE(RunAndWait(L"C:\\Program Files\\Dorad Test\\missing.exe", L"", &code));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), code);
  EXPECT_FALSE(RunAndWaitWithCallback(L"C:\\missing.exe", L"", &code, [] {}));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), code);
}

TEST_F(run_and_wait, calls_back_while_the_program_runs) {
  int calls = 0;
  DWORD code = 0;
  ASSERT_TRUE(RunAndWaitWithCallback(program, L"wait", &code, [&] {
    if (++calls == 3) end_peers(0x2A);
  }));
  EXPECT_EQ(3, calls);
  EXPECT_EQ(0x2Au, code);

  calls = 0;
  ASSERT_TRUE(RunAndWaitWithCallback(program, L"exit 7", &code, [&] { ++calls; }));
  EXPECT_EQ(7u, code);

  EXPECT_THROW(RunAndWaitWithCallback(program, L"wait", &code, std::function<void()>()), std::bad_function_call);
  end_peers(0);
}

}  // namespace
}  // namespace plx::systools
