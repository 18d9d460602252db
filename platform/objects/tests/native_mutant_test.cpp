// The machine's "\PendingRenameMutex" and the native calls that reach kernel objects by their NT names.
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/modules/modules.h"
#include "platform/base/native.h"
#include "platform/objects/objects.h"
#include "platform/machine/time/time.h"
#include "tests/support/host_peer.h"
#include "tests/support/machine_fixture.h"

namespace {

// Builds the attributes for an absolute NT name, with no root directory, and asks for SYNCHRONIZE
// alone; the tests below wait on and release the mutant through such a handle. The UNICODE_STRING
// points into text, so text has to stay alive until the call returns. The handle is cleared first,
// so a caller can tell from it whether there is something to close.
NTSTATUS open_mutant(const wchar_t* text, HANDLE& handle) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, text);
  OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
  handle = nullptr;
  return NtOpenMutant(&handle, SYNCHRONIZE, &attributes);
}

// Returns the peer's exit code, or -1 when it did not exit by itself, for instance because a
// signal ended it. A crash therefore matches neither 0 nor 20.
int peer_exit(const std::vector<std::string>& args) {
  const int status = plx::testing::wait_host_peer(plx::testing::start_host_peer("obj_peer", args));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(pending_rename_mutant, IsThereFromTheFirstStartOfWindows8AndLaterAndAgainAfterARestart) {
  // The rows lie on both sides of the border between 6.1 and 6.2, where the mutant first appears.
  const struct {
    DWORD major, minor, build;
    bool present;
  } cases[] = {{6, 1, 7601, false}, {6, 2, 9200, true}, {10, 0, 19045, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    // The machine lives for one pass of the loop, so a version never meets objects left by the one
    // before it.
    const plx::testing::temp_machine machine(plx::testing::windows_version(c.major, c.minor, c.build));
    // A process of the machine that never made it finds it (or not), and so does the next boot's first one.
    EXPECT_EQ(peer_exit({"open-native-mutant", "\\PendingRenameMutex"}), c.present ? 0 : 20);
    // Asserted, because the second look proves nothing unless the restart took place.
    ASSERT_EQ(plx::testing::run_machine_tool("restart"), 0);
    EXPECT_EQ(peer_exit({"open-native-mutant", "\\PendingRenameMutex"}), c.present ? 0 : 20);
  }
}

class native_mutant : public plx::testing::scaled_machine_test {};

TEST_F(native_mutant, TheFiveEntryPointsAreExportedByNtdll) {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  ASSERT_NE(ntdll, nullptr);
  for (const char* name : {"NtOpenMutant", "NtReleaseMutant", "NtWaitForSingleObject", "NtClose",
                           "RtlInitUnicodeString"}) {
    EXPECT_NE(GetProcAddress(ntdll, name), nullptr) << name;
  }
  UNICODE_STRING text;
  RtlInitUnicodeString(&text, L"\\PendingRenameMutex");
  // The name has 19 characters with its backslash. Length counts bytes without the terminator,
  // MaximumLength counts it too, hence 20.
  EXPECT_EQ(text.Length, 19 * sizeof(wchar_t));
  EXPECT_EQ(text.MaximumLength, 20 * sizeof(wchar_t));
}

TEST_F(native_mutant, NamesMapToTheirNamespaces) {
  const HANDLE global = CreateMutexW(nullptr, FALSE, L"Global\\native-mutant");
  // Exists so that a row can ask for a mutant under a name that an event holds and get the type
  // mismatch rather than "not found".
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, L"Global\\native-event");
  ASSERT_TRUE(global && event);
  const struct {
    const wchar_t* name;
    NTSTATUS status;
  } cases[] = {
      {L"\\BaseNamedObjects\\native-mutant", STATUS_SUCCESS},
      {L"\\BaseNamedObjects\\missing", STATUS_OBJECT_NAME_NOT_FOUND},
      {L"\\BaseNamedObjects\\native-event", STATUS_OBJECT_TYPE_MISMATCH},
      {L"\\native-mutant", STATUS_OBJECT_NAME_NOT_FOUND},  // the root holds only what the system made
      {L"\\Other\\native-mutant", STATUS_OBJECT_PATH_NOT_FOUND},
      {L"PendingRenameMutex", STATUS_OBJECT_PATH_SYNTAX_BAD},
  };
  for (const auto& c : cases) {
    HANDLE handle = nullptr;
    // The cast makes the stream print the pointer's value, since a narrow stream has no text
    // output for wide strings.
    EXPECT_EQ(open_mutant(c.name, handle), c.status) << static_cast<const void*>(c.name);
    if (handle) {
      EXPECT_EQ(NtClose(handle), STATUS_SUCCESS);
    }
  }
  // A Win32 name never reaches the root of the namespace.
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, L"\\PendingRenameMutex"), nullptr);
  CloseHandle(global);
  CloseHandle(event);
}

TEST_F(native_mutant, WaitsTimeOutInMachineTimeAndAKilledHolderAbandonsIt) {
  // Made before the peer starts, so the name it is given already exists when it looks for it.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"mutant-ready");
  const pid_t holder = plx::testing::start_host_peer("obj_peer", {"hold-native-mutant", "\\PendingRenameMutex", "mutant-ready"});
  ASSERT_GT(holder, 0);
  ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
  HANDLE mutant = nullptr;
  ASSERT_EQ(open_mutant(L"\\PendingRenameMutex", mutant), STATUS_SUCCESS);
  LARGE_INTEGER timeout{};
  // A negative value is a relative timeout in units of 100 ns: 5000 ms times 10000 units is five
  // seconds, measured by the machine's clock as GetTickCount64 reads it.
  timeout.QuadPart = -5000LL * 10000;
  const ULONGLONG before = GetTickCount64();
  EXPECT_EQ(NtWaitForSingleObject(mutant, FALSE, &timeout), STATUS_TIMEOUT);
  EXPECT_GE(GetTickCount64() - before, 5000u);
  LONG previous = 7;
  EXPECT_EQ(NtReleaseMutant(mutant, &previous), STATUS_MUTANT_NOT_OWNED);

  ::kill(holder, SIGKILL);
  plx::testing::wait_host_peer(holder);
  // A null timeout waits without end. The abandoned status still makes this thread the owner,
  // which the recursive wait below builds on.
  EXPECT_EQ(NtWaitForSingleObject(mutant, FALSE, nullptr), STATUS_ABANDONED_WAIT_0);
  timeout.QuadPart = 0;
  EXPECT_EQ(NtWaitForSingleObject(mutant, FALSE, &timeout), STATUS_WAIT_0);  // recursive
  // The count of a mutant is 1 when free and falls by one with each acquisition. The abandoned
  // wait brought it to 0 and the recursive one to -1, so the two releases report -1 and then 0 as
  // the previous count.
  EXPECT_EQ(NtReleaseMutant(mutant, &previous), STATUS_SUCCESS);
  EXPECT_EQ(previous, -1);
  EXPECT_EQ(NtReleaseMutant(mutant, &previous), STATUS_SUCCESS);
  EXPECT_EQ(previous, 0);
  EXPECT_EQ(NtClose(mutant), STATUS_SUCCESS);
  EXPECT_EQ(NtClose(mutant), STATUS_INVALID_HANDLE);
  // Its creator and every process that opened it are gone or let go: it is still there.
  ASSERT_EQ(open_mutant(L"\\PendingRenameMutex", mutant), STATUS_SUCCESS);
  // The timeout is still zero, so this is a poll. It yields plain success, as the abandonment was
  // already reported to the earlier wait.
  EXPECT_EQ(NtWaitForSingleObject(mutant, FALSE, &timeout), STATUS_WAIT_0);
  EXPECT_EQ(NtReleaseMutant(mutant, nullptr), STATUS_SUCCESS);
  NtClose(mutant);
  CloseHandle(ready);
}

}  // namespace
