// The self-extracting setup update over the extraction folder of a v1 container (start mode 11) with v2 on
// the local update server: the setup part inside the folder becomes v2 before anything is installed, the
// installer's own program description is kept with force_online_installer_version, and the setup folder's
// path symbols come back on every way out: success, a package the server fails, an exception of the package
// step, and the fallback for a setup definition that does not load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/operations/tests/product_run_fixture.h"
#include "engine/operations/tests/sfx_release.h"
#include "engine/progress/progress_callback.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "tests/support/network_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

constexpr wchar_t kSfx[] = L"C:\\Sfx";
constexpr std::uint32_t kSetupV1 = 0x13000001, kSetupV2 = 0x13000002;

// The package step throws when a test asks (the progress of a package is its callback).
class SfxProcess : public MervikProcess {
 public:
  bool PkgPackageProgress(const std::wstring& name, int reserved) override {
    if (throw_in_package_step) throw exceptions::error(ERROR_WRITE_FAULT, L"the package step failed");
    return MervikProcess::PkgPackageProgress(name, reserved);
  }
  bool throw_in_package_step = false;
};

class SfxSetupUpdate : public testing::OperationsRun<SfxProcess> {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.time_scale = 100;
    return p;
  }
  void SetUp() override {
    OperationsRun::SetUp();
    state().start_mode = 11;
    state().container_folder = kSfx;
    // As the preparation of a self-extracting start leaves the package engine.
    PkgEngine& engine = process().CreatePkgEngine();
    engine.SetSetupDir(testing::kSetupFolder);
    engine.SetEngineState(PkgEngine::ModeSfxOnly, PkgEngine::ModeLatest, nullptr);
    std::filesystem::create_directories(machine().host_c("Sfx"));
    engine.SetSfxDir(kSfx);
    store().progress = process().progress();
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(server_);
    OperationsRun::TearDown();
  }

  // The program release with the setup part at `setup_version` (its script as given, or the extracting one).
  testing::built_files ProgramRelease(std::uint32_t setup_version, const std::string& script_text = "") {
    repo::release_spec release;
    release.parts.push_back(testing::ScriptedPart(machine(), L"setup", L"stp", setup_version, setup_version & 0xFF,
                                                  "%SETUPPATH%", "setup " + std::to_string(setup_version & 0xFF)));
    if (!script_text.empty()) {
      const std::filesystem::path script = machine().host_c("Src/broken.xml");
      sign::write_all(script.string(), std::vector<std::uint8_t>(script_text.begin(), script_text.end()));
      release.parts.back().script = script;
    }
    return repo::build_release(release);
  }
  // The extraction folder of the v1 container, v2 (or `served`) below "/repo/" of the server.
  void Prepare(const testing::built_files& served) {
    testing::built_files container = ProgramRelease(kSetupV1);
    repo::release_spec definitions;
    definitions.product_file = L"prod-vps.vpx";
    definitions.parts.push_back(testing::ScriptedPart(machine(), L"vps", L"vps", 0x1700, 0x17, "%ROPATH%", "vps"));
    for (repo::built_file& file : repo::build_release(definitions)) container.push_back(std::move(file));
    for (repo::built_file& file : testing::ServerFiles(server_)) container.push_back(std::move(file));
    testing::ExtractContainer(container, kSfx);

    const std::filesystem::path folder = machine().host_c("Served");
    std::filesystem::create_directories(folder);
    for (const repo::built_file& file : served) sign::write_all((folder / file.name).string(), file.bytes);
    for (const repo::built_file& file : testing::ServerFiles(server_)) {
      sign::write_all((folder / file.name).string(), file.bytes);
    }
    server_.serve_folder("/repo/", folder);
  }
  int Update() { return process().SgwSfxSetupUpdate(&store(), nullptr); }
  LocalStorage& store() { return *process().local_storage(); }
  std::wstring SetupPath() { return state().mSymbols.ExpandPath(L"%SETUPPATH%"); }
  std::vector<std::string> Requested() const {
    std::vector<std::string> paths;
    for (const auto& request : server_.requests()) paths.push_back(request.target);
    return paths;
  }
  bool Requested(const std::string& path) const {
    for (const std::string& target : Requested()) {
      if (target == path) return true;
    }
    return false;
  }

  plx::testing::net::update_server server_;
};

TEST_F(SfxSetupUpdate, TheSetupPartInsideTheExtractionFolderBecomesTheLatestBeforeAnythingIsInstalled) {
  Prepare(ProgramRelease(kSetupV2));

  EXPECT_EQ(Update(), 3) << testing::Lines();
  EXPECT_EQ(process().error_code(), 0u);
  EXPECT_EQ(testing::FileText(L"C:\\Sfx\\setup.txt"), "setup 2");
  EXPECT_NE(testing::FileText(L"C:\\Sfx\\part-stp-13000002.vpx"), "<none>");
  EXPECT_TRUE(Requested("/repo/prod-pgm.vpx"));
  EXPECT_TRUE(Requested("/repo/part-stp-13000002.vpx"));
  EXPECT_FALSE(Requested("/repo/prod-vps.vpx")) << "the definitions description is the folder's";
  // Nothing reached the run's own folders.
  EXPECT_EQ(testing::FileText(std::wstring(testing::kSetupFolder) + L"\\setup.txt"), "<none>");
  EXPECT_EQ(SetupPath(), testing::kSetupFolder);
  EXPECT_EQ(state().mSymbols.ExpandPath(L"%CONFIGINIPATH%"), kSfx);
  EXPECT_EQ(state().operation, 8);
  EXPECT_FALSE(store().result_failed);
  EXPECT_EQ(store().result_code, 0u);
  EXPECT_EQ(store().result_kind, 1);
  EXPECT_EQ(Logged("Sfx setup update has started.", log::level::info), 1u);
}

TEST_F(SfxSetupUpdate, WithForceOnlineInstallerVersionTheProgramDescriptionIsNeverRequested) {
  state().command_line.GetOrAdd(L"force_online_installer_version");
  Prepare(ProgramRelease(kSetupV2));

  EXPECT_EQ(Update(), 3) << process().error_code();
  EXPECT_FALSE(Requested("/repo/prod-pgm.vpx"));
  // The folder's own description names v1, which the folder already holds.
  EXPECT_EQ(testing::FileText(L"C:\\Sfx\\setup.txt"), "setup 1");
  EXPECT_EQ(SetupPath(), testing::kSetupFolder);
}

// Every way out of the operation gives the setup folder back to the path symbols.
TEST_F(SfxSetupUpdate, ThePathSymbolsComeBackAfterAFailedPackageAndAfterAnException) {
  const struct {
    const char* name;
    bool package_served;
    bool throws;
  } cases[] = {{"the server fails the package", false, false}, {"the package step throws", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(machine().host_c("Sfx"));
    std::filesystem::remove_all(machine().host_c("Served"));
    testing::built_files served = ProgramRelease(kSetupV2);
    if (!c.package_served) std::erase_if(served, [](const auto& f) { return f.name == L"setup_files-2.vpx"; });
    Prepare(served);
    process().throw_in_package_step = c.throws;

    if (c.throws) {
      EXPECT_THROW(Update(), exceptions::error);
    } else {
      EXPECT_EQ(Update(), 4);
      EXPECT_NE(process().error_code(), 0u);
      EXPECT_TRUE(store().result_failed);
      EXPECT_EQ(store().result_code, process().error_code());
    }
    EXPECT_EQ(SetupPath(), testing::kSetupFolder);
    EXPECT_EQ(state().mSymbols.ExpandPath(L"%ROPATH%"), testing::kProgramFolder);
    EXPECT_NE(testing::FileText(L"C:\\Sfx\\setup.txt"), "setup 2");
  }
}

TEST_F(SfxSetupUpdate, ASetupDefinitionThatDoesNotLoadFallsBackAndStillRestoresThePathSymbols) {
  Prepare(ProgramRelease(kSetupV2, "<products><not-closed>"));

  EXPECT_EQ(Update(), 4);
  EXPECT_EQ(Logged("AE_INVALID_PRODUCT_INFO reached, falling into the fallback", log::level::error), 1u);
  // The hand-off to the new setup of the latest version was prepared; its binaries are not in this release.
  EXPECT_EQ(process().progress_text(2), L"New_13000002");
  EXPECT_NE(process().error_code(), 0u);
  EXPECT_EQ(SetupPath(), testing::kSetupFolder);
  EXPECT_TRUE(store().result_failed);
}

}  // namespace
}  // namespace plx::mervik
