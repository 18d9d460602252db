// The road with the faults a user meets: a tampered package in the container and on the server, the server
// stopping in the middle of the diff, and a program file held open by a running process during the update.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/windows.h"
#include "tests/e2e/road_fixture.h"
#include "tests/support/file_holder.h"

namespace plx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kNotBuilt = 50;
constexpr wchar_t kUpdate[] = L"/instop:update_program";

std::size_t Count(const std::vector<std::string>& requests, const std::string& file) {
  return std::size_t(std::count_if(requests.begin(), requests.end(),
                                   [&](const std::string& r) { return r.find("/" + file) != std::string::npos; }));
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

using Faults = Road;

TEST_F(Faults, ATamperedPackageInTheContainerIsRefusedAndNothingOfTheProductStays) {
  StartServer();
  ASSERT_TRUE(MakeRelease());
  FlipMiddleByte(machine().host_c("Sfx/program_core-21.vpx"));
  const DWORD code = Install();
  // The damaged copy is refused; the engine then asks the server for the package, which has only version
  // 2's, so the run may end with the download's "not found" (0xA404) rather than the signature's code.
  EXPECT_TRUE(code == 0xA001 || code == 0xA002 || code == 0xA404) << std::hex << code << "\n" << EngineLog();
  EXPECT_NE(EngineLog().find("IsFullOkay: C:\\Sfx\\program_core-21.vpx - not okay (DSA_FileVerifyWithSigCompare "
                             "failed)"),
            std::string::npos);
  EXPECT_EQ(Differences("uninstall"), "");
  EXPECT_EQ(ProductFiles(), std::vector<std::string>{});
  EXPECT_FALSE(ServiceRunning());
}

TEST_F(Faults, ATamperedReleaseOnTheServerIsRefusedAfterTheRetriesAndVersionOneStays) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
  // The diff and the full package both: neither way to version 2 passes the signature check.
  FlipMiddleByte(Work() / "release/v2/program_core-21-22.vpx");
  FlipMiddleByte(Work() / "release/v2/program_core-22.vpx");
  const DWORD code = Run(kUpdate, true);
  if (code == kNotBuilt) GTEST_SKIP() << "this build does not update yet (exit code 50)";
  EXPECT_NE(code, 0u) << EngineLog();
  const std::vector<std::string> requests = Requests();
  EXPECT_GE(Count(requests, "program_core-21-22.vpx") + Count(requests, "program_core-22.vpx"), 2u)
      << "the download chain tries again\n" << Joined(requests);
  ExpectVersionOne();
}

TEST_F(Faults, TheServerStoppingInTheDiffLeavesVersionOneAndTheNextUpdateEndsAtVersionTwo) {
  const long long kCut = 300;
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne(
      {"--fault", "/~o_o~/stable/program_core-21-22.vpx", "--stop-after", std::to_string(kCut)}));
  ASSERT_GT(fs::file_size(Work() / "release/v2/program_core-21-22.vpx"), std::uintmax_t(2 * kCut))
      << "the cut lies inside the diff";
  const DWORD code = Run(kUpdate, true);
  if (code == kNotBuilt) GTEST_SKIP() << "this build does not update yet (exit code 50)";
  EXPECT_NE(code, 0u) << EngineLog();
  ASSERT_TRUE(server()->wait_for_line("stopped after"));
  EXPECT_EQ(server()->end(0), 0);
  ExpectVersionOne();

  // The server back on its port: the update resumes or starts again.
  StartServer();
  ASSERT_EQ(Run(kUpdate, true), 0u) << EngineLog();
  EXPECT_EQ(Differences("update"), "");
  EXPECT_EQ(SetupIniValue(L"parts.program.current", L"version"), std::to_wstring(0x190307D1));
  const std::vector<std::string> requests = Requests();
  EXPECT_EQ(Count(requests, "program_core-21-22.vpx"), 1u) << Joined(requests);
  // A resume asks from the length kept from the cut answer: more than nothing, at most the cut.
  for (const std::string& request : requests) {
    const std::size_t range = request.find("Range: bytes=");
    if (range == std::string::npos || request.find("program_core-21-22.vpx") == std::string::npos) continue;
    const long long from = std::stoll(request.substr(range + 13));
    EXPECT_GT(from, 0) << request;
    EXPECT_LE(from, kCut) << request;
  }
  EXPECT_EQ(StagingFiles(), std::vector<std::string>{});
}

TEST_F(Faults, AProgramFileHeldOpenIsReplacedAtTheRestart) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne());
  plx::testing::install_peer(machine().host_c("Program Files/Holder/holder.exe"), "file_holder");
  const std::wstring tool = product_places().program + L"\\tool.exe";
  DWORD code = 0;
  {
    plx::testing::file_holder holder(L"C:\\Program Files\\Holder\\holder.exe", tool, GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_EQ(holder.status(), "ready");
    code = Run(kUpdate, true);
    if (code == kNotBuilt) GTEST_SKIP() << "this build does not update yet (exit code 50)";
    EXPECT_NE(code, 0xFFFFFFFFu);
    // The replacement waits for the restart.
    std::wstring pending;
    DWORD size = 0;
    const wchar_t* key = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                           nullptr, &size),
              ERROR_SUCCESS)
        << std::hex << code << "\n" << EngineLog();
    pending.resize(size / sizeof(wchar_t) + 1);
    RegGetValueW(HKEY_LOCAL_MACHINE, key, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                 pending.data(), &size);
    EXPECT_NE(pending.find(tool), std::wstring::npos);
    holder.release();
  }
  // The run succeeded and owes a restart, which it recorded.
  EXPECT_EQ(code, 0u) << EngineLog();
  const std::string log = EngineLog();
  EXPECT_NE(log.rfind("SaveState: reboot is needed."), std::string::npos);
  ASSERT_TRUE(Restart());
  EXPECT_EQ(Differences("update"), "");
  EXPECT_EQ(SetupIniValue(L"parts.program.current", L"version"), std::to_wstring(0x190307D1));
}

}  // namespace
}  // namespace plx::e2e
