// Removal of the acquired company's antivirus through a stand-in of its uninstaller that answers each poll.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "engine/process/preparation/kestrin_product.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

constexpr const wchar_t* kTestKey = L"SOFTWARE\\KestrinTest";
// Far beyond any poll; only a missing answer reaches it.
constexpr DWORD kPatienceMs = 36000000;

class KestrinProduct : public plx::testing::scaled_machine_test {
 protected:
  void SetUp() override {
    scaled_machine_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
  }
  void TearDown() override {
    SetKestrinPollHook({});
    scaled_machine_test::TearDown();
  }
  static void SetRoot(const wchar_t* root) {
    ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, kKestrinKey, kKestrinRootValue, root, REG_SZ, KEY_WOW64_64KEY));
  }
  // The uninstaller stand-in at C:\Kestrin\tbq\bin\delrxw5.exe: it deletes "RootPath" at announcement
  // `remove_after` (0: never) and exits after `answers` of them. Each poll of the engine is announced and
  // waits for the answer.
  void InstallUninstaller(DWORD remove_after, DWORD answers) {
    plx::testing::install_peer(machine().host_c("Kestrin/tbq/bin/delrxw5.exe"), "kestrin_uninstaller");
    ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, kTestKey, L"RemoveAfter", &remove_after, 4, REG_DWORD));
    ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, kTestKey, L"Answers", &answers, 4, REG_DWORD));
    poll_ = CreateEventW(nullptr, FALSE, FALSE, L"KestrinPoll");
    answer_ = CreateEventW(nullptr, FALSE, FALSE, L"KestrinAnswer");
    SetKestrinPollHook([this](int poll) {
      polls_.push_back(poll);
      SetEvent(poll_);
      EXPECT_EQ(WaitForSingleObject(answer_, kPatienceMs), WAIT_OBJECT_0) << poll;
    });
  }
  // Waits for the uninstaller's end (a process that ended and was released can no longer be opened) and
  // checks that it answered every poll it was told to.
  static void WaitForUninstaller() {
    DWORD pid = 0;
    ASSERT_TRUE(registry::get_dword(HKEY_LOCAL_MACHINE, kTestKey, L"Pid", pid));
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return;
    EXPECT_EQ(WaitForSingleObject(process, kPatienceMs), WAIT_OBJECT_0);
    DWORD code = 0xFFFFFFFF;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(process);
  }
  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const auto& call : log::testing::calls_snapshot()) {
      lines.push_back(std::to_string(call.level) + " " + (call.text.empty() ? platform::to_utf8(call.wide) : call.text));
    }
    return lines;
  }
  void CloseEvents() {
    if (poll_) CloseHandle(poll_);
    if (answer_) CloseHandle(answer_);
  }

  MervikProcess process_;
  std::vector<int> polls_;
  HANDLE poll_ = nullptr;
  HANDLE answer_ = nullptr;
};

TEST_F(KestrinProduct, NothingToRemoveWithoutARootPath) {
  EXPECT_TRUE(process_.RemoveKestrinProduct());
  SetRoot(L"");
  EXPECT_TRUE(process_.RemoveKestrinProduct());
  // Only the 64-bit view counts.
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, kKestrinKey, kKestrinRootValue, L"C:\\Kestrin", REG_SZ,
                                   KEY_WOW64_32KEY));
  EXPECT_TRUE(process_.RemoveKestrinProduct());
  EXPECT_EQ(Lines(), std::vector<std::string>{});
}

TEST_F(KestrinProduct, AMissingUninstallerIsAFailure) {
  SetRoot(L"C:\\Kestrin");
  EXPECT_FALSE(process_.RemoveKestrinProduct());
  // A folder where the program should be is no program either.
  std::filesystem::create_directories(machine().host_c("Kestrin/tbq/bin/delrxw5.exe"));
  EXPECT_FALSE(process_.RemoveKestrinProduct());
  const std::vector<std::string> once = {"2 Kestrin antivirus is detected",
                                         "2 Kestrin uninstallation file (delrxw5.exe) not exists."};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Lines(), twice);
}

TEST_F(KestrinProduct, AnUninstallerThatCannotStartLeavesWithTheStartError) {
  SetRoot(L"C:\\Kestrin");
  std::filesystem::create_directories(machine().host_c("Kestrin/tbq/bin"));
  std::ofstream(machine().host_c("Kestrin/tbq/bin/delrxw5.exe")) << "not a program";
  EXPECT_THROW(process_.RemoveKestrinProduct(), exceptions::detail::base);
}

TEST_F(KestrinProduct, TheWaitEndsWhenTheRootPathIsGoneAtTheThirdPoll) {
  SetRoot(L"C:\\Kestrin");
  InstallUninstaller(2, 2);
  EXPECT_TRUE(process_.RemoveKestrinProduct());
  WaitForUninstaller();
  CloseEvents();
  EXPECT_EQ(polls_, (std::vector<int>{0, 1}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2 Kestrin antivirus is detected", "2 Kestrin uninstallation is running.",
                                               "2 Kestrin uninstallation is running - step: 0",
                                               "2 Kestrin uninstallation is running - step: 1",
                                               "2 Kestrin uninstallation is finished."}));
  std::wstring command_line;
  ASSERT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, kTestKey, L"CommandLine", command_line));
  EXPECT_EQ(command_line, L"\"C:\\Kestrin\\tbq\\bin\\delrxw5.exe\" /nonoise");
}

TEST_F(KestrinProduct, ARootPathThatStaysEndsAfterTenPolls) {
  SetRoot(L"C:\\Kestrin");
  InstallUninstaller(0, 10);
  EXPECT_FALSE(process_.RemoveKestrinProduct());
  WaitForUninstaller();
  CloseEvents();
  EXPECT_EQ(polls_, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  std::vector<std::string> expected = {"2 Kestrin antivirus is detected", "2 Kestrin uninstallation is running."};
  for (int step = 0; step < 10; ++step) expected.push_back("2 Kestrin uninstallation is running - step: " + std::to_string(step));
  expected.push_back("5 Kestrin uninstallation is not finished.");
  EXPECT_EQ(Lines(), expected);
}

}  // namespace
}  // namespace plx::mervik
