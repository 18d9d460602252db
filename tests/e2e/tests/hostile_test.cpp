// The road against a hostile server: answers that run on endlessly past the file they stand for, or crawl.
// Each stops at its bound (the size the signed description gives, or the fixed limit of a description) or its
// deadline, the previous copy of a description stays whole, an update that has another way finishes by it,
// and the shutdown blocker ends with the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "packages/tests/test_files.h"
#include "platform/machine/power/power.h"
#include "platform/windows.h"
#include "system/registry/registry_functions.h"
#include "tests/e2e/road_fixture.h"

namespace plx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kNotBuilt = 50;
constexpr wchar_t kUpdate[] = L"/instop:update_program";
const std::string kGiB = std::to_string(1ull << 30);
constexpr wchar_t kProductKey[] = L"SOFTWARE\\Dorad Software\\Dorad";
constexpr wchar_t kBlockerClass[] = L"doradShutdownBlockReasonClass";

class Hostile : public Road {
 protected:
  // Nothing a download left beside its target, and no file of the setup folder grown past a few MiB.
  void ExpectSetupFolderBounded() const {
    const fs::path setup = machine().host_c("Program Files/Dorad Software/Dorad/setup");
    for (const auto& entry : fs::recursive_directory_iterator(setup)) {
      // The setup part's programs are links to the build's.
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      EXPECT_NE(entry.path().extension(), ".part") << entry.path();
      EXPECT_LT(entry.file_size(), std::uintmax_t(16) << 20) << entry.path();
    }
  }
};

TEST_F(Hostile, AnEndlessDiffStopsAtItsSizeAndTheFullPackageFinishesTheUpdate) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne({"--fault", "/~o_o~/stable/program_core-21-22.vpx", "--filler-to", kGiB}));
  const auto diff_size = fs::file_size(Work() / "release/v2/program_core-21-22.vpx");
  const DWORD code = Run(kUpdate, true);
  if (code == kNotBuilt) GTEST_SKIP() << "this build does not update yet (exit code 50)";
  ASSERT_EQ(code, 0u) << EngineLog();
  EXPECT_NE(EngineLog().find("program_core-21-22.vpx' was stopped at its bound of " + std::to_string(diff_size) +
                             " bytes"),
            std::string::npos)
      << EngineLog();
  EXPECT_EQ(SetupIniValue(L"parts.program.current", L"version"), std::to_wstring(0x190307D1));
  ExpectSetupFolderBounded();
}

// Without a diff to take, the update fetches the whole package, which runs on endlessly: it stops at the size its
// signed description gives, and the update fails with version 1 whole.
TEST_F(Hostile, AnEndlessPackageStopsAtItsSizeAndTheUpdateFailsWithVersionOneWhole) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne({"--fault", "/~o_o~/stable/program_core-22.vpx", "--filler-to", kGiB}));
  ASSERT_TRUE(fs::remove(Work() / "release/v2/program_core-21-22.vpx"));
  const auto package_size = fs::file_size(Work() / "release/v2/program_core-22.vpx");
  const DWORD code = Run(kUpdate, true);
  if (code == kNotBuilt) GTEST_SKIP() << "this build does not update yet (exit code 50)";
  EXPECT_NE(code, 0u) << EngineLog();
  // The bound is what the package unpacks to plus what packing may add: near its size, far below the filler.
  const std::string log = EngineLog();
  const std::string stopped = "program_core-22.vpx' was stopped at its bound of ";
  const std::size_t at = log.find(stopped);
  ASSERT_NE(at, std::string::npos) << log;
  const unsigned long long bound = std::stoull(log.substr(at + stopped.size(), 20));
  EXPECT_GE(bound, package_size);
  EXPECT_LT(bound, 4 * package_size + (64u << 10));
  ExpectVersionOne();
  ExpectSetupFolderBounded();
}

TEST_F(Hostile, AnEndlessDescriptionStopsAtTheLimitAndThePreviousCopyStaysWhole) {
  ASSERT_NO_FATAL_FAILURE(InstallVersionOne({"--fault", "/~o_o~/stable/prod-pgm.vpx", "--filler-to", kGiB}));
  const std::wstring description = product_places().setup + L"\\prod-pgm.vpx";
  const std::vector<std::uint8_t> before = mervik::test::FileBytes(description);
  ASSERT_FALSE(before.empty()) << "version 1 keeps its product description";
  const DWORD code = Run(kUpdate, true);
  if (code == kNotBuilt) GTEST_SKIP() << "this build does not update yet (exit code 50)";
  EXPECT_NE(code, 0u) << EngineLog();
  EXPECT_NE(EngineLog().find("prod-pgm.vpx' was stopped at its bound of " + std::to_string(4u << 20) + " bytes"),
            std::string::npos)
      << EngineLog();
  EXPECT_EQ(mervik::test::FileBytes(description), before);
  ExpectVersionOne();
  ExpectSetupFolderBounded();
}

// 20 bytes a second, above libcurl's own floor: every transfer ends at its deadline (its margin, as no crawl
// reaches the floor rate the product's key sets), the update fails with version 1 whole, and the shutdown
// blocker, which refused the end of the session while the run crawled, ends with the run.
TEST_F(Hostile, ACrawlingDescriptionEndsAtItsDeadlineAndTheShutdownBlockerWithIt) {
  ASSERT_NO_FATAL_FAILURE(
      InstallVersionOne({"--fault", "/~o_o~/stable/prod-pgm.vpx", "--filler-to", kGiB, "--rate", "20"}));
  const DWORD floor_rate = 1u << 30;
  const DWORD margin_ms = 15000;
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, kProductKey, L"Mervik_DownloadFloorRate", &floor_rate,
                                sizeof floor_rate, REG_DWORD));
  ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, kProductKey, L"Mervik_DownloadMargin", &margin_ms,
                                sizeof margin_ms, REG_DWORD));
  ASSERT_TRUE(SetProcessShutdownParameters(0x100, 0));

  std::atomic<bool> ended{false};
  DWORD code = 0;
  std::thread run([&] {
    code = Run(kUpdate, true);
    ended = true;
  });
  // The first transfer alone crawls for its whole margin: the blocker is up well before it ends.
  HWND blocker = nullptr;
  while (!ended && !(blocker = FindWindowW(kBlockerClass, nullptr)))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  bool refused = false;
  if (blocker && ExitWindowsEx(EWX_LOGOFF, 0)) refused = platform::recorded_power_requests().back().blocked;
  run.join();

  if (code == kNotBuilt) GTEST_SKIP() << "this build does not update yet (exit code 50)";
  ASSERT_NE(blocker, nullptr) << "no shutdown blocker while the update crawled\n" << EngineLog();
  EXPECT_TRUE(refused) << "the blocker let the session end during the update";
  EXPECT_NE(code, 0u) << EngineLog();
  const std::string log = EngineLog();
  bool timed_out = false;
  for (std::size_t at = 0, end; !timed_out && at < log.size(); at = end + 1) {
    end = std::min(log.find('\n', at), log.size());
    const std::string_view line(log.data() + at, end - at);
    timed_out = line.find("/prod-pgm.vpx' from") != line.npos && line.find("(12028, Timeout was reached)") != line.npos;
  }
  EXPECT_TRUE(timed_out) << "no transfer of the description ended at its deadline\n" << log;
  EXPECT_EQ(FindWindowW(kBlockerClass, nullptr), nullptr) << "the blocker outlived the run";
  ASSERT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
  EXPECT_FALSE(platform::recorded_power_requests().back().blocked);
  ExpectVersionOne();
  ExpectSetupFolderBounded();
}

}  // namespace
}  // namespace plx::e2e
