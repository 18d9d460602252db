// The updates of packages against the local update server: which descriptions and packages each operation
// fetches, whose actions run, which parts the package update marks installed, the setup fallback of a
// definition that cannot be evaluated, and the progress range.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/operations/tests/server_release_fixture.h"
#include "engine/progress/progress_callback.h"
#include "engine/state/actions/actions_factory_ex.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik::testing {
namespace {

constexpr int kUpdateSetupPackages = 16, kUpdatePackages = 17, kUpdateSetupPackagesAndVps = 20;
constexpr std::uint32_t kV2 = 0x14020305;
constexpr const char* kFallbackLine = "AE_INVALID_PRODUCT_INFO reached, falling into the fallback";

// The ranges the operation set on the store's progress channel 0.
class RangeRecorder : public ProgressCallback {
 public:
  bool SetRange0(std::uint32_t low, std::uint32_t high) override {
    ranges.push_back(low | (static_cast<std::uint64_t>(high) << 32));
    return ProgressCallback::SetRange0(low, high);
  }
  bool SetDescriptionById(std::uint32_t id) override {
    descriptions.push_back(id);
    return ProgressCallback::SetDescriptionById(id);
  }
  std::vector<std::uint64_t> ranges;
  std::vector<std::uint32_t> descriptions;
};

class UpdatePackages : public ServerRelease {
 protected:
  void SetUp() override {
    ServerRelease::SetUp();
    storage().progress = &progress_;
  }
  int Run(int operation) {
    state().operation = operation;
    return process().SgwUpdatePackages(&storage(), nullptr);
  }
  bool Fetched(const std::string& package) const {
    for (const std::string& path : Requested()) {
      if (path.rfind("/repo/" + package + "-", 0) == 0) return true;
    }
    return false;
  }
  static std::int32_t InstalledVersion(MervikProcess& process, const wchar_t* part) {
    PartVersion version;
    return process.setup_state().setup_ini.GetPartInfo(part, version) ? version.version : -1;
  }

  RangeRecorder progress_;
};

struct OperationRow {
  const char* name;
  int operation;
  const char* line;
  bool vps_description;
  std::vector<std::string> fetched, not_fetched;
  std::vector<const wchar_t*> acted, not_acted;
};

class EachOperation : public UpdatePackages, public ::testing::WithParamInterface<OperationRow> {};

TEST_P(EachOperation, FetchesItsPartsAndRunsItsActions) {
  const OperationRow& c = GetParam();
  ServeAll(kV2);
  EXPECT_EQ(Run(c.operation), 3);
  EXPECT_EQ(process().error_code(), 0u);
  EXPECT_FALSE(storage().result_failed);
  EXPECT_EQ(Logged(c.line), 1u);
  EXPECT_TRUE(WasRequested("/repo/prod-pgm.vpx"));
  EXPECT_EQ(WasRequested("/repo/prod-vps.vpx"), c.vps_description);
  for (const std::string& package : c.fetched) EXPECT_TRUE(Fetched(package)) << package;
  for (const std::string& package : c.not_fetched) EXPECT_FALSE(Fetched(package)) << package;
  for (const wchar_t* part : c.acted) {
    EXPECT_TRUE(ValueWritten(part)) << platform::to_utf8(part);
    EXPECT_TRUE(Exists(std::wstring(kProgram) + L"\\" + part + L".txt")) << platform::to_utf8(part);
  }
  for (const wchar_t* part : c.not_acted) {
    EXPECT_FALSE(ValueWritten(part)) << platform::to_utf8(part);
    EXPECT_FALSE(Exists(std::wstring(kProgram) + L"\\" + part + L".txt")) << platform::to_utf8(part);
  }
  EXPECT_EQ(progress_.ranges, std::vector<std::uint64_t>{30u * c.fetched.size()}) << "30 units per group";
  EXPECT_EQ(Logged(kFallbackLine), 0u);
  // "Saving package, this may take a while..." after the setup-package operations only.
  const bool saving = std::count(progress_.descriptions.begin(), progress_.descriptions.end(), 10038u) == 1;
  EXPECT_EQ(saving, c.operation != kUpdatePackages);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EachOperation,
    ::testing::Values(
        OperationRow{"update_packages", kUpdatePackages, "Update packages has started.", true,
                     {"setup_files", "program_files", "vps_files", "Vusk2_files"}, {}, {L"setup"},
                     {L"program", L"vps"}},
        OperationRow{"update_setup_packages", kUpdateSetupPackages, "Update Setup packages has started.", false,
                     {"setup_files"}, {"program_files", "vps_files", "Vusk2_files"}, {L"setup"},
                     {L"program", L"vps"}},
        OperationRow{"update_setup_packages_and_vps", kUpdateSetupPackagesAndVps,
                     "Update Setup packages and Vps has started.", true, {"setup_files", "vps_files", "Vusk2_files"},
                     {"program_files"}, {L"setup", L"vps"}, {L"program"}}),
    [](const ::testing::TestParamInfo<OperationRow>& info) { return std::string(info.param.name); });

TEST_F(UpdatePackages, TheDefinitionsAreMarkedInstalledBeforeAnyActionRuns) {
  // The setup part's first install action fails and stops the action step.
  const std::string failing =
      "<create-directory order='1'><important>true</important><path>Q:\\nowhere</path></create-directory>";
  Serve({Part("setup", kV2, Script("setup", {}, failing)), Part("program", kV2, Script("program"))},
        {Part("vps", kV2, Script("vps")), Part("Vusk2", kV2, "")});
  EXPECT_EQ(Run(kUpdateSetupPackagesAndVps), 4);
  EXPECT_NE(process().error_code(), 0u);
  EXPECT_TRUE(storage().result_failed);
  EXPECT_FALSE(ValueWritten(L"vps")) << "no action of the definitions ran";
  ASSERT_TRUE(process().SaveProductState(false));
  SetupIni saved;
  saved.SetSetupFolder(kSetup, false);
  ASSERT_TRUE(saved.Read());
  PartVersion version;
  for (const wchar_t* part : {L"vps", L"Vusk2"}) {
    ASSERT_TRUE(saved.GetPartInfo(part, version)) << platform::to_utf8(part);
    EXPECT_EQ(static_cast<std::uint32_t>(version.version), kV2) << platform::to_utf8(part);
  }
  EXPECT_NE(InstalledVersion(process(), L"setup"), static_cast<std::int32_t>(kV2))
      << "the setup part is not marked by the package update";
}

struct FallbackRow {
  const char* name;
  int operation;
  bool setup_malformed;
  bool refuse_extraction;
  int outcome;
  std::uint32_t error;
  bool fallback, extracted;
};

class Fallback : public UpdatePackages, public ::testing::WithParamInterface<FallbackRow> {};

TEST_P(Fallback, AnUnevaluableDefinitionHandsTheSetupOffToNewBinaries) {
  const FallbackRow& c = GetParam();
  const std::vector<std::string> files = {"mervik.exe", "mervik.dll", "HTMLayout.dll", "plxOfferTool.exe",
                                          "Ruvex.exe",  "Dumvor.exe", "haltrun.exe"};
  const std::vector<std::string> codes = {"dolbrack_x64_qis", "mervik_x64_qis", "setvane_x64_qis",
                                          "offertool_x64_qis", "ruvex_x64_qis", "dumvor_x64_qis",
                                          "haltrun_x64_qis"};
  std::vector<ScriptGroup> binaries;
  for (std::size_t i = 0; i < files.size(); ++i) {
    binaries.push_back({codes[i], {{"%SETUPPATH%\\New_%VER_SETUP_HEX%\\" + files[i], "new " + files[i]}}, ""});
  }
  state().native_platform = 2;
  // The definitions part's description is not well-formed: its groups cannot be evaluated.
  const std::string malformed = "<products><part-defs>";
  Serve({Part("setup", kV2, c.setup_malformed ? malformed : Script("setup", binaries), binaries),
         Part("program", kV2, Script("program"))},
        {Part("vps", kV2, malformed), Part("Vusk2", kV2, "")});
  if (c.refuse_extraction) {
    struct Refusing : ActionsFactoryEx {
      Refusing() { Unregister(L"extract-file"); }
    };
    state().mActionsFactory = std::make_shared<Refusing>();
  }
  EXPECT_EQ(Run(c.operation), c.outcome);
  EXPECT_EQ(process().error_code(), c.error);
  EXPECT_EQ(Logged(kFallbackLine), c.fallback ? 1u : 0u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::wstring path = std::wstring(kSetup) + L"\\New_14020305\\" + platform::from_utf8(files[i]);
    EXPECT_EQ(Exists(path), c.extracted) << files[i];
    if (c.extracted) {
      EXPECT_EQ(ReadHost(path), "new " + files[i]);
    }
  }
  if (c.fallback) {
    EXPECT_EQ(process().progress_text(2), L"New_14020305");
  }
  EXPECT_FALSE(ValueWritten(L"setup")) << "the setup part's own actions were never collected";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Fallback,
    ::testing::Values(
        FallbackRow{"setup_packages_and_vps", kUpdateSetupPackagesAndVps, false, false, 3, 0, true, true},
        FallbackRow{"factory_cannot_extract", kUpdateSetupPackagesAndVps, false, true, 4, 0xA10C, true, false},
        // The setup part's own groups are unknown: its files cannot be extracted, and that is no success.
        FallbackRow{"setup_groups_unknown", kUpdateSetupPackages, true, false, 4, 2, true, false},
        FallbackRow{"update_packages_has_none", kUpdatePackages, false, false, 4, 0xA10C, false, false}),
    [](const ::testing::TestParamInfo<FallbackRow>& info) { return std::string(info.param.name); });

TEST_F(UpdatePackages, NoSelectedGroupGivesTheRangeZero) {
  // The setup part's one group is neither installed nor wanted.
  std::string script = Script("setup");
  const std::string group = "<group name='qis_setup'>";
  script.replace(script.find(group), group.size(), group + "<dependency><boolean value='false'/></dependency>");
  Serve({Part("setup", kV2, script), Part("program", kV2, Script("program"))},
        {Part("vps", kV2, Script("vps")), Part("Vusk2", kV2, "")});
  process().setup_state().setup_ini.parts[L"setup"].groups[L"qis_setup"] = 0;
  EXPECT_EQ(Run(kUpdateSetupPackages), 3);
  EXPECT_EQ(progress_.ranges, std::vector<std::uint64_t>{0});
  EXPECT_FALSE(Fetched("setup_files"));
}

}  // namespace
}  // namespace plx::mervik::testing
