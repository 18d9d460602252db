// A restart of the machine through the `machine restart` tool: boot-execute programs run first, then the
// pending file operations in the order they were recorded; volatile keys and kernel objects are gone after.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

class Restart : public plx::testing::machine_test {
 protected:
  void write(const char* relative, const char* text) { std::ofstream(machine().host_c(relative)) << text; }
  std::string read(const char* relative) {
    std::ifstream in(machine().host_c(relative));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The tool runs in another process; afterwards this process attaches to the new boot.
  std::string restart() {
    std::string output;
    EXPECT_EQ(plx::testing::run_machine_tool("restart", &output), 0) << output;
    plx::platform::attach_machine(machine().root());
    return output;
  }
};

TEST_F(Restart, PendingOperationsRunInOrderAfterBootExecute) {
  write("first.txt", "1");
  write("old.txt", "old");
  write("target.txt", "replaced");
  fs::create_directories(machine().host_c("EmptyDir"));
  // Order matters: the second rename moves what the first one produced.
  ASSERT_TRUE(MoveFileExW(L"C:\\first.txt", L"C:\\second.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExW(L"C:\\second.txt", L"C:\\target.txt",
                          MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  ASSERT_TRUE(MoveFileExW(L"C:\\old.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExW(L"C:\\EmptyDir", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_TRUE(fs::exists(machine().host_c("first.txt")));  // nothing happens before the boot

  plx::testing::install_peer(machine().host_c("Windows/System32/bootmark.exe"), "boot_marker");
  const wchar_t boot_execute[] = L"autocheck autochk *\0bootmark C:\\marker.txt C:\\old.txt\0";
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                           L"BootExecute", REG_MULTI_SZ, boot_execute, sizeof boot_execute));

  const std::string output = restart();
  EXPECT_NE(output.find("bootmark C:\\marker.txt C:\\old.txt => 7"), std::string::npos) << output;
  EXPECT_EQ(read("marker.txt"), "present");  // the boot-execute program ran before the deletes
  EXPECT_FALSE(fs::exists(machine().host_c("first.txt")));
  EXPECT_FALSE(fs::exists(machine().host_c("second.txt")));
  EXPECT_EQ(read("target.txt"), "1");
  EXPECT_FALSE(fs::exists(machine().host_c("old.txt")));
  EXPECT_FALSE(fs::exists(machine().host_c("EmptyDir")));

  DWORD size = 0;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                         L"PendingFileRenameOperations", RRF_RT_ANY, nullptr, nullptr, &size));
}

TEST_F(Restart, FailedOperationsAreReportedAndTheRestGoesOn) {
  write("keep.txt", "k");
  ASSERT_TRUE(MoveFileExW(L"C:\\missing.txt", L"C:\\nowhere.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExW(L"C:\\keep.txt", L"C:\\kept.txt", MOVEFILE_DELAY_UNTIL_REBOOT));
  std::string output;
  EXPECT_EQ(plx::testing::run_machine_tool("restart", &output), 1);
  EXPECT_NE(output.find("missing.txt -> \\??\\C:\\nowhere.txt failed: 2"), std::string::npos) << output;
  EXPECT_TRUE(fs::exists(machine().host_c("kept.txt")));
}

// A delete whose file or folder is already gone has nothing left to do; a delete that cannot be done fails.
TEST_F(Restart, DeletesOfWhatIsAlreadyGoneAreNoFailure) {
  write("doomed.txt", "d");
  fs::create_directories(machine().host_c("Sfx"));
  ASSERT_TRUE(MoveFileExW(L"C:\\doomed.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExW(L"C:\\Sfx", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExW(L"C:\\Never\\there.txt", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(fs::remove(machine().host_c("doomed.txt")));
  ASSERT_TRUE(fs::remove(machine().host_c("Sfx")));
  std::string output;
  EXPECT_EQ(plx::testing::run_machine_tool("restart", &output), 0) << output;
  EXPECT_NE(output.find("doomed.txt deleted (already gone)"), std::string::npos) << output;
  EXPECT_NE(output.find("Sfx deleted (already gone)"), std::string::npos) << output;
  plx::platform::attach_machine(machine().root());

  fs::create_directories(machine().host_c("Full"));
  write("Full/inside.txt", "i");
  ASSERT_TRUE(MoveFileExW(L"C:\\Full", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(plx::testing::run_machine_tool("restart", &output), 1);
  EXPECT_NE(output.find("Full deleted failed: 145"), std::string::npos) << output;
}

TEST_F(Restart, StarredStringsAndWin32PathsAreCarriedOut) {
  write("a.txt", "a");
  write("b.txt", "b");
  write("c.txt", "c");
  write("d.txt", "d");
  write("gone.txt", "x");
  // The starred form of the list, and strings that another program wrote without "\\??\\".
  const wchar_t pending[] =
      L"*1\\??\\C:\\a.txt\0*1!\\??\\C:\\d.txt\0"
      L"*2\\??\\C:\\b.txt\0*1\\??\\C:\\b2.txt\0"
      L"C:\\c.txt\0!C:\\c2.txt\0"
      L"*1\\??\\C:\\gone.txt\0\0";
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                           L"PendingFileRenameOperations", REG_MULTI_SZ, pending, sizeof pending));
  const std::string output = restart();
  EXPECT_EQ(read("d.txt"), "a") << output;
  EXPECT_EQ(read("b2.txt"), "b");
  EXPECT_EQ(read("c2.txt"), "c");
  EXPECT_FALSE(fs::exists(machine().host_c("a.txt")));
  EXPECT_FALSE(fs::exists(machine().host_c("gone.txt")));
}

TEST_F(Restart, VolatileKeysAndKernelObjectsAreGoneAndBootIdChanges) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Stable", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Volatile", 0, nullptr,
                                           REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegCloseKey(key);
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, L"Global\\SurvivesNoBoot");
  ASSERT_NE(event, nullptr);
  const std::string boot = plx::platform::current_machine().boot_id();

  restart();
  EXPECT_NE(plx::platform::current_machine().boot_id(), boot);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Volatile", 0, KEY_READ, &key));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Stable", 0, KEY_READ, &key));
  RegCloseKey(key);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, L"Global\\SurvivesNoBoot"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A process that goes on in the next boot (as these tests do in-process) keeps what it held: a thread of the
// earlier boot blocked on an event of that boot can be woken, its handle stays waitable with the objects of
// the new boot, and new handles never take the kept ones' values.
DWORD WINAPI wait_then_end(LPVOID event) { return WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0 ? 7 : 1; }

TEST_F(Restart, TheProcessKeepsItsThreadsAndObjectsOfTheEarlierBoot) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(go, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, wait_then_end, go, 0, nullptr);
  ASSERT_NE(thread, nullptr);

  restart();
  EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << GetLastError();
  HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, go);
  EXPECT_NE(fresh, thread);
  const HANDLE both_boots[] = {go, fresh};
  EXPECT_EQ(WaitForMultipleObjects(2, both_boots, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << GetLastError();
  ASSERT_TRUE(SetEvent(fresh));
  EXPECT_EQ(WaitForMultipleObjects(2, both_boots, FALSE, 0), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
  ASSERT_TRUE(ResetEvent(fresh));
  // No one lock covers both boots' regions: a wait for all of them is refused, not half done.
  EXPECT_EQ(WaitForMultipleObjects(2, both_boots, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  ASSERT_TRUE(SetEvent(go)) << GetLastError();
  const HANDLE waits[] = {fresh, thread};
  EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0 + 1))
      << GetLastError();
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  for (HANDLE h : {fresh, thread, go}) EXPECT_TRUE(CloseHandle(h));
}

}  // namespace
