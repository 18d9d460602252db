// The process launcher: 32-bit exit codes, timeouts, captured output above one read chunk, suspended starts,
// bounded waits while output is drained, concurrent launchers, and the failures it reports.
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "platform/files/files.h"
#include "system/processes/launch/process_launcher.h"
#include "system/processes/processes.h"
#include "system/processes/tests/process_fixture.h"

namespace plx::systools {
namespace {

using testing::k_peer;

class ProcessLauncherTest : public testing::process_machine_test {
 protected:
  void SetUp() override {
    process_machine_test::SetUp();
    testing::install_peer(machine().host_c("Program Files/Test/output_peer.exe"), "output_peer");
  }
  static std::wstring peer(const std::wstring& arguments) { return L"\"" + std::wstring(k_peer) + L"\" " + arguments; }
  static std::wstring output_peer(const std::wstring& arguments) {
    return L"\"C:\\Program Files\\Test\\output_peer.exe\" " + arguments;
  }
};

TEST_F(ProcessLauncherTest, ExitCodesAndTimeouts) {
  EXPECT_EQ(RunProcessAndWait(peer(L"exit 3"), false, INFINITE), 3u);
  EXPECT_EQ(RunProcessAndWait(peer(L"exit C0000135"), false, INFINITE), 0xC0000135u) << "all 32 bits";
  EXPECT_EQ(RunProcessAndWait(peer(L"exit 0"), false, 0), static_cast<DWORD>(STILL_ACTIVE)) << "timeout 0 waits not";

  ProcessInfo running;
  {
    ProcessLauncher launcher(peer(L"wait"), false, 50, &running);
    EXPECT_EQ(launcher.Start(), static_cast<DWORD>(STILL_ACTIVE));
  }
  ASSERT_NE(running.process, nullptr);
  EXPECT_EQ(WaitForSingleObject(running.process, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the program keeps running";
  TerminateProcess(running.process, 1);
}

TEST_F(ProcessLauncherTest, CapturesOutputBeyondOneChunk) {
  std::vector<char> output;
  ProcessLauncher launcher(output_peer(L"bytes 250000 7"));
  launcher.CreatePipes(output);
  EXPECT_EQ(launcher.Start(), 7u);
  ASSERT_EQ(output.size(), 250000u);
  for (std::size_t i = 0; i < output.size(); ++i) {
    ASSERT_EQ(output[i], static_cast<char>('a' + i % 4096 % 26)) << "at " << i;
  }
}

TEST_F(ProcessLauncherTest, AGrandchildHoldingThePipeDoesNotHoldTheWait) {
  std::vector<char> output;
  ProcessLauncher launcher(output_peer(L"orphan \"" + std::wstring(k_peer) + L"\" 5"));
  launcher.CreatePipes(output);
  EXPECT_EQ(launcher.Start(), 5u);
  EXPECT_EQ(std::string(output.begin(), output.end()), "started\n");
}

TEST_F(ProcessLauncherTest, AChildKilledWhileItsOutputIsDrained) {
  std::vector<char> output;
  ProcessLauncher launcher(output_peer(L"flood"));
  launcher.CreatePipes(output);
  std::thread killer([] {
    // The flood runs until it is killed; kill it once the snapshot shows it.
    for (;;) {
      const auto found = EnumerateProcessesWithDetails(L"output_peer.exe");
      if (!found.empty()) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, found[0].process_id);
        if (h) {
          TerminateProcess(h, 0xDEAD);
          CloseHandle(h);
          return;
        }
      }
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(launcher.Start(), 0xDEADu);
  killer.join();
}

TEST_F(ProcessLauncherTest, WaitIsBoundedByItsTimeoutWhileDraining) {
  std::vector<char> output;
  ProcessInfo child;
  ProcessLauncher launcher(output_peer(L"flood"), false, 0, &child);
  launcher.CreatePipes(output);
  EXPECT_EQ(launcher.Start(), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(launcher.Wait(100), static_cast<DWORD>(STILL_ACTIVE)) << "a writer that never stops cannot hold it";
  TerminateProcess(child.process, 0x51);
  EXPECT_EQ(launcher.Wait(INFINITE), 0x51u);
}

TEST_F(ProcessLauncherTest, SuspendedStartRunsOnlyAfterResume) {
  // The peer's "touch" writes a host path.
  const std::filesystem::path marker = machine().host_c("ran.txt");
  ProcessInfo child;
  ProcessLauncher launcher(peer(L"touch \"" + marker.wstring() + L"\""), std::wstring(L"C:\\"), false, &child);
  EXPECT_EQ(launcher.Start(), static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(child.process, 100), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(std::filesystem::exists(marker));
  ASSERT_NE(ResumeThread(child.thread), static_cast<DWORD>(-1));
  ASSERT_EQ(WaitForSingleObject(child.process, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(ProcessLauncherTest, TwoLaunchersAtOnceGetTheirOwnOutput) {
  std::vector<char> first, second;
  DWORD first_code = 0, second_code = 0;
  std::thread other([&] {
    ProcessLauncher launcher(output_peer(L"bytes 150000 1"));
    launcher.CreatePipes(second);
    second_code = launcher.Start();
  });
  ProcessLauncher launcher(output_peer(L"bytes 120000 2"));
  launcher.CreatePipes(first);
  first_code = launcher.Start();
  other.join();
  EXPECT_EQ(first_code, 2u);
  EXPECT_EQ(second_code, 1u);
  EXPECT_EQ(first.size(), 120000u);
  EXPECT_EQ(second.size(), 150000u);
}

TEST_F(ProcessLauncherTest, FailuresAndTheProtectionQuery) {
  EXPECT_FALSE(ProcessLauncher::IsProtectedProcessLight()) << "the machine runs no protected processes";
  ProcessInfo untouched;
  try {
    ProcessLauncher launcher(L"\"C:\\Windows\\nothing.exe\" x", false, INFINITE, &untouched);
    launcher.Start();
    FAIL() << "a missing program starts nothing";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(e.what(), "Unable to create process '\"C:\\Windows\\nothing.exe\" x'!");
  }
  EXPECT_EQ(untouched.process, nullptr);
}

}  // namespace
}  // namespace plx::systools
