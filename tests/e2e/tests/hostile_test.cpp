// The road against a hostile server: answers that run on endlessly past the file they stand for. Each stops
// at its bound (the size the signed description gives, or the fixed limit of a description), the previous
// copy of a description stays whole, and an update that has another way finishes by it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "packages/tests/test_files.h"
#include "platform/windows.h"
#include "tests/e2e/road_fixture.h"

namespace plx::e2e {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kNotBuilt = 50;
constexpr wchar_t kUpdate[] = L"/instop:update_program";
const std::string kGiB = std::to_string(1ull << 30);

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

}  // namespace
}  // namespace plx::e2e
