// Debuggers of the machine's processes: the debugged mark a second process sets and takes away, who may set
// it, and an entry of the machine's own code made writable, patched and restored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/memory/image_protection.h"
#include "platform/processes/debug_output.h"
#include "platform/processes/debuggers.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

class Debuggers : public plx::testing::machine_test {
 protected:
  // Starts the debugger peer on `pid`; false when it ended before it attached (its exit code in `code`).
  bool Attach(DWORD pid, PROCESS_INFORMATION& pi, DWORD& code) {
    plx::testing::install_peer(machine().host_c("Test/debugger_peer.exe"), "debugger_peer");
    attached_ = CreateEventW(nullptr, TRUE, FALSE, L"plx-test-attached");
    detach_ = CreateEventW(nullptr, TRUE, FALSE, L"plx-test-detach");
    std::wstring line = L"C:\\Test\\debugger_peer.exe " + std::to_wstring(pid) + L" plx-test-attached plx-test-detach";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HANDLE both[2] = {attached_, pi.hProcess};
    if (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0) return true;
    GetExitCodeProcess(pi.hProcess, &code);
    return false;
  }
  DWORD Detach(PROCESS_INFORMATION& pi) {
    SetEvent(detach_);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }
  void TearDown() override {
    if (attached_) CloseHandle(attached_);
    if (detach_) CloseHandle(detach_);
    plx::testing::machine_test::TearDown();
  }
  HANDLE attached_ = nullptr;
  HANDLE detach_ = nullptr;
};

TEST_F(Debuggers, ASecondProcessMarksThisOneAsDebuggedUntilItDetaches) {
  BOOL present = TRUE;
  ASSERT_TRUE(CheckRemoteDebuggerPresent(GetCurrentProcess(), &present));
  EXPECT_FALSE(present);
  PROCESS_INFORMATION pi{};
  DWORD code = 0;
  ASSERT_TRUE(Attach(GetCurrentProcessId(), pi, code)) << code;
  EXPECT_TRUE(IsDebuggerPresent());
  ASSERT_TRUE(CheckRemoteDebuggerPresent(GetCurrentProcess(), &present));
  EXPECT_TRUE(present);
  EXPECT_EQ(Detach(pi), 0u);
  EXPECT_FALSE(IsDebuggerPresent());
}

TEST_F(Debuggers, OneDebuggerAtATimeNeverItselfAndOnlyItsOwnDebuggerDetaches) {
  PROCESS_INFORMATION pi{};
  DWORD code = 0;
  // The peer debugs this process; this process may debug the peer (the same user) but only once.
  ASSERT_TRUE(Attach(GetCurrentProcessId(), pi, code)) << code;
  EXPECT_TRUE(DebugActiveProcess(pi.dwProcessId));
  BOOL present = FALSE;
  ASSERT_TRUE(CheckRemoteDebuggerPresent(pi.hProcess, &present));
  EXPECT_TRUE(present);
  struct Row {
    const char* name;
    BOOL (*call)(DWORD);
    DWORD pid;
    DWORD error;
  } rows[] = {
      {"a second debugger", &DebugActiveProcess, pi.dwProcessId, ERROR_ACCESS_DENIED},
      {"itself", &DebugActiveProcess, GetCurrentProcessId(), ERROR_INVALID_PARAMETER},
      {"no such process", &DebugActiveProcess, 0x7FFFFFF0, ERROR_INVALID_PARAMETER},
      {"a detach of itself", &DebugActiveProcessStop, GetCurrentProcessId(), ERROR_INVALID_PARAMETER},
  };
  for (const Row& row : rows) {
    SetLastError(0);
    EXPECT_FALSE(row.call(row.pid)) << row.name;
    EXPECT_EQ(GetLastError(), row.error) << row.name;
  }
  EXPECT_TRUE(DebugActiveProcessStop(pi.dwProcessId));
  EXPECT_FALSE(DebugActiveProcessStop(pi.dwProcessId));
  ASSERT_TRUE(CheckRemoteDebuggerPresent(pi.hProcess, &present));
  EXPECT_FALSE(present);
  EXPECT_EQ(Detach(pi), 0u);
}

#if defined(__x86_64__)
TEST_F(Debuggers, AnEntryOfTheMachinesCodeIsPatchedAndRestoredByteForByte) {
  PROCESS_INFORMATION pi{};
  DWORD code = 0;
  ASSERT_TRUE(Attach(GetCurrentProcessId(), pi, code)) << code;
  auto* entry = reinterpret_cast<unsigned char*>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsDebuggerPresent")));
  ASSERT_NE(entry, nullptr);
  const auto call = reinterpret_cast<BOOL (*)()>(reinterpret_cast<void*>(entry));
  EXPECT_TRUE(call());
  unsigned char before[3];
  std::memcpy(before, entry, sizeof before);
  const unsigned char stub[3] = {0x31, 0xC0, 0xC3};  // xor eax, eax; ret

  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(entry, sizeof stub, PAGE_EXECUTE_WRITECOPY, &old));
  EXPECT_EQ(old, PAGE_EXECUTE_READ);
  std::memcpy(entry, stub, sizeof stub);
  DWORD writable = 0;
  ASSERT_TRUE(VirtualProtect(entry, sizeof stub, old, &writable));
  EXPECT_EQ(writable, PAGE_EXECUTE_READWRITE);
  EXPECT_TRUE(FlushInstructionCache(GetCurrentProcess(), entry, sizeof stub));
  EXPECT_FALSE(call());
  BOOL present = FALSE;
  ASSERT_TRUE(CheckRemoteDebuggerPresent(GetCurrentProcess(), &present));
  EXPECT_TRUE(present) << "the mark itself stays";

  ASSERT_TRUE(VirtualProtect(entry, sizeof stub, PAGE_EXECUTE_WRITECOPY, &old));
  std::memcpy(entry, before, sizeof before);
  ASSERT_TRUE(VirtualProtect(entry, sizeof stub, old, &writable));
  EXPECT_EQ(std::memcmp(entry, before, sizeof before), 0);
  EXPECT_TRUE(call());
  EXPECT_EQ(Detach(pi), 0u);
}
#endif

TEST(ImageProtection, OnlyPagesOfLoadedModulesWithAKnownProtection) {
  auto* code = reinterpret_cast<void*>(&IsDebuggerPresent);
  std::string heap(64, 'x');
  DWORD old = 0;
  struct Row {
    const char* name;
    void* address;
    SIZE_T size;
    DWORD protect;
    DWORD* old;
    DWORD error;
  } rows[] = {
      {"no answer", code, 1, PAGE_EXECUTE_READ, nullptr, ERROR_NOACCESS},
      {"an empty range", code, 0, PAGE_EXECUTE_READ, &old, ERROR_INVALID_PARAMETER},
      {"an unknown protection", code, 1, 0x1234, &old, ERROR_INVALID_PARAMETER},
      {"the heap", heap.data(), heap.size(), PAGE_READWRITE, &old, ERROR_INVALID_ADDRESS},
      {"a range wrapping around", code, ~SIZE_T{0}, PAGE_EXECUTE_READ, &old, ERROR_INVALID_ADDRESS},
  };
  for (const Row& row : rows) {
    SetLastError(0);
    EXPECT_FALSE(VirtualProtect(row.address, row.size, row.protect, row.old)) << row.name;
    EXPECT_EQ(GetLastError(), row.error) << row.name;
  }
  ASSERT_TRUE(VirtualProtect(code, 1, PAGE_EXECUTE_READ, &old));
  EXPECT_EQ(old, PAGE_EXECUTE_READ);
}

}  // namespace
