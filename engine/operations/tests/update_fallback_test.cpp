// The update's hand-off to a new setup against the local update server: definitions the running setup cannot
// evaluate (0xA10C from the groups) make the setup's updates fetch the setup packages and extract and commit
// the new setup's binaries of this platform into "New_" and the setup version's digits below the setup
// folder; a factory that cannot make the extraction adds nothing and fails; the definitions update fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/operations/tests/new_setup_files.h"
#include "engine/operations/tests/server_release_fixture.h"
#include "engine/operations/update/update_steps.h"
#include "engine/state/actions/actions_factory_ex.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik::testing {
namespace {

constexpr std::uint32_t kV2 = 0x14020305;
constexpr const char* kFallbackLine = "AE_INVALID_PRODUCT_INFO reached, falling into the fallback";
constexpr std::uint32_t kInvalidProductInfo = 0xA10C;

struct FallbackRow {
  const char* name;
  int operation;
  int platform;
  bool setup_malformed;  // else the definitions part's description is the malformed one
  bool refuse_extraction;
  int outcome;
  std::uint32_t error;
  bool fallback, fetched, extracted;
};

class UpdateFallback : public ServerRelease, public ::testing::WithParamInterface<FallbackRow> {
 protected:
  bool Fetched(const std::string& package) const {
    for (const std::string& path : Requested()) {
      if (path.rfind("/repo/" + package + "-", 0) == 0) return true;
    }
    return false;
  }
  // The new setup's binaries of `platform` (their package names them by the setup folder's file name, so one
  // package holds one platform's), each file's content naming its component: another platform's codes find
  // no group.
  static std::vector<ScriptGroup> Binaries(int platform) {
    std::vector<ScriptGroup> groups;
    const std::vector<std::wstring> codes = NewSetupCodes(platform);
    for (std::size_t i = 0; i < codes.size(); ++i) {
      const std::string file = platform::to_utf8(NewSetupFiles()[i]);
      groups.push_back({platform::to_utf8(codes[i]), {{"%SETUPPATH%\\New_%VER_SETUP_HEX%\\" + file,
                                                        platform::to_utf8(codes[i]) + " " + file}}, ""});
    }
    return groups;
  }
};

TEST_P(UpdateFallback, UnevaluableDefinitionsHandTheSetupOffToItsNewBinaries) {
  const FallbackRow& c = GetParam();
  state().native_platform = c.platform;
  const std::vector<ScriptGroup> binaries = Binaries(c.platform);
  const std::string malformed = "<products><part-defs>";
  Serve({Part("setup", kV2, c.setup_malformed ? malformed : Script("setup", binaries), binaries),
         Part("program", kV2, Script("program"))},
        {Part("vps", kV2, c.setup_malformed ? Script("vps") : malformed), Part("Vusk2", kV2, "")});
  if (c.refuse_extraction) {
    struct Refusing : ActionsFactoryEx {
      Refusing() { Unregister(L"extract-file"); }
    };
    state().mActionsFactory = std::make_shared<Refusing>();
  }
  state().operation = c.operation;
  EXPECT_EQ(process().SgwUpdate(&storage(), nullptr), c.outcome);
  EXPECT_EQ(process().error_code(), c.error);
  EXPECT_EQ(storage().result_failed, c.error != 0);
  EXPECT_EQ(Logged(kFallbackLine, log::level::error), c.fallback ? 1u : 0u);
  EXPECT_EQ(Fetched("setup_files"), c.fetched) << "the setup packages are updated before the hand-off";
  const std::wstring folder = std::wstring(kSetup) + L"\\New_14020305";
  const std::vector<std::wstring> codes = NewSetupCodes(c.platform);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::wstring path = folder + L"\\" + NewSetupFiles()[i];
    SCOPED_TRACE(platform::to_utf8(path));
    ASSERT_EQ(Exists(path), c.extracted);
    if (c.extracted) {
      EXPECT_EQ(ReadHost(path), platform::to_utf8(codes[i]) + " " + platform::to_utf8(NewSetupFiles()[i]));
    }
  }
  if (!c.extracted) {
    EXPECT_FALSE(Exists(folder)) << "no part of a new setup is committed";
  }
  EXPECT_FALSE(ValueWritten(L"setup")) << "the setup part's own actions were never collected";
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateFallback,
    ::testing::Values(
        FallbackRow{"setup_and_vps_x64", update::kSetupAndVps, kPlatformX64, false, false, 3, 0, true, true, true},
        FallbackRow{"setup_and_vps_arm64", update::kSetupAndVps, kPlatformArm64, false, false, 3, 0, true, true,
                    true},
        // The definitions cannot make the extraction either: nothing is selected, fetched or added.
        FallbackRow{"factory_cannot_extract", update::kSetupAndVps, kPlatformX64, false, true, 4,
                    kInvalidProductInfo, true, false, false},
        // The setup part's own description unreadable: its new binaries' groups are unknown, so nothing is
        // fetched or extracted, and that is no success.
        FallbackRow{"setup_own_description", update::kSetup, kPlatformX64, true, false, 4, 2, true, false, false},
        FallbackRow{"definitions_update_fails", update::kVps, kPlatformX64, false, false, 4, kInvalidProductInfo,
                    false, false, false}),
    [](const ::testing::TestParamInfo<FallbackRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plx::mervik::testing
