// The launch queue's modes against a simulated desktop shell (an explorer.exe of the user's session), the
// shell execution it uses, and the plain start with its log lines.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "base/signing/file_signature.h"
#include "base/signing/verified_file.h"
#include "platform/files/file_paths.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/shell/shell_objects.h"
#include "platform/windows.h"
#include "system/processes/processes.h"
#include "system/processes/tests/process_fixture.h"
#include "system/processes/security/tokens.h"
#include "system/shell/launch_queue.h"
#include "system/shell/shell_exec.h"
#include "tools/sign/footer_signer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace System {
namespace {

using plx::testing::k_peer;
constexpr const wchar_t* k_shell = L"C:\\Windows\\explorer.exe";

Json::Value session(DWORD id, const char* user) {
  Json::Value s;
  s["id"] = id;
  s["user"] = user;
  return s;
}

// The engine as LocalSystem; the profile's user (an administrator under UAC) in session 1 and Anna in
// session 2, with shells started on demand.
class LaunchQueueTest : public plx::testing::process_machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.elevated = false;
    p.document["run_as"] = "system";
    Json::Value anna;
    anna["name"] = "Anna";
    anna["sid"] = "S-1-5-21-3623811015-3361044348-30300820-1002";
    p.document["accounts"].append(anna);
    p.document["sessions"].append(session(1, "User"));
    p.document["sessions"].append(session(2, "Anna"));
    return p;
  }
  void SetUp() override {
    process_machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Windows/explorer.exe"));
    plx::log::testing::calls().clear();
  }
  void TearDown() override {
    for (const DWORD pid : plx::systools::EnumerateProcessesByPredicate([](const PROCESSENTRY32W& e) {
           return std::wstring(e.szExeFile) == L"peer.exe" || std::wstring(e.szExeFile) == L"explorer.exe";
         })) {
      plx::systools::TerminateProcessTree(pid, 0);
    }
    process_machine_test::TearDown();
  }

  // The shell of a session, under its user's limited token.
  DWORD start_shell(DWORD session_id) {
    HANDLE token = nullptr;
    EXPECT_TRUE(WTSQueryUserToken(session_id, &token));
    plx::systools::CreateProcessOptions options;
    options.command_line = L"\"" + std::wstring(k_shell) + L"\" wait";
    const plx::systools::ProcessInfo shell = plx::systools::CreateProcessWithToken(options, token);
    CloseHandle(token);
    return shell.process_id;
  }

  static std::vector<DWORD> peers() {
    return plx::systools::EnumerateProcessesByPredicate(
        [](const PROCESSENTRY32W& e) { return std::wstring(e.szExeFile) == L"peer.exe"; });
  }

  static TOKEN_ELEVATION_TYPE elevation_of(DWORD pid) {
    plx::systools::process_handle token = plx::systools::OpenProcessTokenById(pid);
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenElevationType, &type, sizeof(type), &size);
    return type;
  }

  static std::size_t logged(const std::string& prefix) {
    const auto calls = plx::log::testing::calls_snapshot();
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) {
      return c.text.rfind(prefix, 0) == 0;
    }));
  }
};

TEST_F(LaunchQueueTest, TheShellStartsANonWaitingEntryOnceAndUnElevated) {
  const DWORD shell = start_shell(1);
  LaunchQueue queue;
  queue.Add(k_peer, L"wait", false, LaunchMode::NonElevated);
  EXPECT_TRUE(queue.Run());
  EXPECT_TRUE(queue.entries().empty());
  const std::vector<DWORD> started = peers();
  ASSERT_EQ(started.size(), 1u) << "no second start after the shell started it";
  plx::systools::process_handle h = plx::systools::OpenProcessHandle(started[0], PROCESS_QUERY_LIMITED_INFORMATION);
  EXPECT_EQ(plx::systools::GetParentProcessId(h.get()), shell);
  EXPECT_EQ(elevation_of(started[0]), TokenElevationTypeLimited);
  EXPECT_EQ(logged("ExecNonElevated"), 0u);
}

TEST_F(LaunchQueueTest, AWaitingEntryStartsUnderEveryShellWithoutTheDesktopShell) {
  start_shell(1);
  start_shell(2);
  LaunchQueue queue;
  queue.Add(k_peer, L"exit 7", true, LaunchMode::NonElevated);
  DWORD code = 0;
  EXPECT_TRUE(queue.Run(&code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(logged("ExecNonElevated: '\"C:\\Program Files\\Test\\peer.exe\" exit 7' executed."), 2u);
}

TEST_F(LaunchQueueTest, WithoutAShellTheNonElevatedModeNeverRunsElevated) {
  LaunchQueue queue;
  queue.Add(k_peer, L"wait", false, LaunchMode::NonElevated);
  EXPECT_FALSE(queue.Run()) << "the failed start is reported";
  EXPECT_TRUE(peers().empty()) << "no elevated start in its place";
  EXPECT_EQ(logged("LaunchQueue: '\"C:\\Program Files\\Test\\peer.exe\" wait' was not started non-elevated"), 1u);
  EXPECT_TRUE(queue.entries().empty());
}

TEST_F(LaunchQueueTest, ForAllUsersStartsOncePerSessionAndNeverPlainly) {
  LaunchQueue queue;
  queue.Add(k_peer, L"wait", false, LaunchMode::ForAllUsers);
  EXPECT_TRUE(queue.Run());
  const std::vector<DWORD> started = peers();
  ASSERT_EQ(started.size(), 2u);
  std::vector<DWORD> sessions;
  for (const DWORD pid : started) {
    DWORD id = 0;
    ASSERT_TRUE(ProcessIdToSessionId(pid, &id));
    sessions.push_back(id);
    EXPECT_NE(plx::systools::GetProcessOwner(pid), L"\\\\NT AUTHORITY\\SYSTEM") << "a user's token";
  }
  std::sort(sessions.begin(), sessions.end());
  EXPECT_EQ(sessions, (std::vector<DWORD>{1, 2}));
}

TEST_F(LaunchQueueTest, UnknownModesTakeThePlainFallbackAndPlainEntriesGoOn) {
  LaunchQueue queue;
  queue.Add(k_peer, L"exit 1", true, LaunchMode::Plain);
  queue.Add(k_peer, L"exit 3", true, static_cast<LaunchMode>(7));
  DWORD code = 0;
  EXPECT_TRUE(queue.Run(&code));
  EXPECT_EQ(code, 3u) << "the last entry waited for";
  EXPECT_EQ(logged("Executing '\"C:\\Program Files\\Test\\peer.exe\" exit 3'."), 1u) << "started once";
  EXPECT_EQ(logged("The process finished with exit code 1"), 1u);
  EXPECT_EQ(logged("The process finished with exit code 3"), 1u);

  EXPECT_EQ(CreateProcessAndWait(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateProcessAndWait(L"\"C:\\Windows\\nothing.exe\""), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(logged("Unable to create process, code 2 (0x00000002) [The system cannot find the file specified.]"), 1u);
}

TEST_F(LaunchQueueTest, AnEntryThatMustBeSignedIsCheckedRightBeforeItsStart) {
  LaunchQueue queue;
  queue.Add(k_peer, L"exit 4", true, LaunchMode::Plain);
  // The peer carries no signature: its entry starts nothing and leaves the exit code as it was.
  queue.Add(k_peer, L"exit 9", true, LaunchMode::Plain, 18);
  DWORD code = 0;
  EXPECT_FALSE(queue.Run(&code));
  EXPECT_EQ(code, 4u);
  EXPECT_EQ(logged("Executing '\"C:\\Program Files\\Test\\peer.exe\" exit 9'."), 0u);
  const auto calls = plx::log::testing::calls_snapshot();
  const std::wstring line = L"Queued program '" + std::wstring(k_peer) + L"' has an invalid signature; not started.";
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.wide == line; }), 1);
}

// Between the check and the start nobody can rewrite the program or put another in its place: the file
// checked is held open until the program has started, and the program started is the one checked.
TEST_F(LaunchQueueTest, ASignedEntryCannotBeSwappedBetweenItsCheckAndItsStart) {
  const std::filesystem::path host = machine().host_c("Program Files/Test/signed.exe");
  {
    std::ifstream in(plx::testing::peer_program("proc_peer"), std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plx::sign::sign_for_key_set(image, 1);
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  std::filesystem::permissions(host, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  // The copy finds the peer's libraries where the peer's own run path points.
  const std::string libraries = (plx::testing::peer_program("proc_peer").parent_path() / "../../bin").string();
  ::setenv("LD_LIBRARY_PATH", libraries.c_str(), 1);
  const std::wstring program = L"C:\\Program Files\\Test\\signed.exe";
  ASSERT_TRUE(plx::root::VerifyFileSignature(program, 2));

  BOOL replaced = TRUE;
  HANDLE writer = nullptr;
  plx::root::SetAfterVerifyHookForTests([&](const std::wstring& path) {
    replaced = MoveFileExW(k_peer, path.c_str(), MOVEFILE_REPLACE_EXISTING);
    writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  });
  LaunchQueue queue;
  queue.Add(program, L"exit 7", true, LaunchMode::Plain, 2);
  DWORD code = 0;
  EXPECT_TRUE(queue.Run(&code));
  plx::root::SetAfterVerifyHookForTests(nullptr);
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(replaced) << "nothing takes the checked program's place";
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "nobody writes to it";
  EXPECT_TRUE(plx::root::VerifyFileSignature(program, 2)) << "it is the file checked";
  // Once started, the program is no longer held.
  HANDLE after = CreateFileW(program.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(after, INVALID_HANDLE_VALUE);
  CloseHandle(after);
}

TEST_F(LaunchQueueTest, ShellExecutionAndTheMachinesFacts) {
  EXPECT_FALSE(ExecViaDesktopShell(k_peer, L"wait", L"", L"")) << "no shell runs";
  EXPECT_EQ(plx::systools::ShellExecuteThroughDesktop(k_peer, L"wait", L"", L""), E_FAIL);
  start_shell(1);
  auto exec = plx::systools::shell_exec::factory().create();
  EXPECT_EQ(exec->execute(k_peer, L"wait", L"", L"open"), S_OK);
  EXPECT_EQ(peers().size(), 1u);
  EXPECT_EQ(exec->execute(k_peer, L"wait", L"", L"runas"), E_NOTIMPL);

  EXPECT_TRUE(IsServiceAccount());
  std::vector<std::pair<std::wstring, DWORD>> drives;
  ASSERT_TRUE(GetLogicalDrivesWithType(drives));
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].first, L"C:\\");
  EXPECT_EQ(drives[0].second, static_cast<DWORD>(DRIVE_FIXED));
}

}  // namespace
}  // namespace System
