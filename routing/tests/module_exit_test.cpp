#include <gtest/gtest.h>

#include <string>

#include "platform/files/file_operations.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "tests/support/machine_fixture.h"

namespace {

class ModuleExit : public plx::testing::machine_test {};

// The registration outlives the task library's singletons: the bus's task container, destroyed with it in the
// program's exit, must still wait for the handler without throwing from its destructor.
TEST_F(ModuleExit, AProgramReturningFromMainStillFinishesItsAsynchronousHandlers) {
  plx::testing::install_peer(machine().host_c("Program Files/Dorad Test/peer.exe"), "slow_handler_peer");
  CreateDirectoryW(L"C:\\Temp", nullptr);
  std::wstring line = L"\"C:\\Program Files\\Dorad Test\\peer.exe\" C:\\Temp\\marker.txt";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u);
  EXPECT_NE(GetFileAttributesW(L"C:\\Temp\\marker.txt"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
