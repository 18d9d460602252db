// Loading the installed and the latest parts against the strict update server, with releases of the
// repository builder: what is fetched, what reaches the callbacks and the registries, and the edge cases of
// the product requests, offline installations and update assistants.
#include "packages/engine/tests/engine_fixture.h"

#include "packages/descriptions/pkg_product.h"
#include "script/tests/transaction_files.h"
#include "settings/error_texts/error_texts.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik::testing {
namespace {

using repository::testing::Names;
using repository::testing::Read;

constexpr std::uint32_t kProgramVersion = 0x12000100;

class Loading : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    const std::filesystem::path script = SourceFile("program.xml", "<script part=\"program\"/>");
    repo::release_spec program;
    program.parts.push_back(Part(L"setup", L"stp", 0x10, L"setup_files", 0x10));
    program.parts.push_back(Part(L"program", L"prg", kProgramVersion, L"program_files", 0x21));
    program.parts.back().script = script;
    program.parts.push_back(Part(L"iex", L"iex", 1, L"iex_files", 1));
    program_files = repo::build_release(program);
    repo::release_spec definitions;
    definitions.product_file = L"prod-vps.vpx";
    definitions.parts.push_back(Part(L"vps", L"vps", 0x1700, L"vps_32", 0x1700));
    definitions.parts.push_back(Part(L"vusk2", L"vusk", 0x5, L"vusk_files", 0x5));
    definitions_files = repo::build_release(definitions);
  }
  // The published copy of a servers definition naming the update server, answered once under `path`.
  void ExpectServersRefresh(const std::string& path) {
    for (const auto& file : repo::build_server_definitions(ServersSpec())) {
      if (file.name == L"servers.def.vpx") server().expect(get(path), body(file.bytes));
    }
  }
  void Expect(const std::string& prefix, const std::vector<repo::built_file>& files, const std::wstring& name) {
    server().expect(get(prefix + platform::to_utf8(name)), body(Built(files, name).bytes));
  }
  static PartRequest Request(int program, int vps, std::set<std::wstring> types) {
    PartRequest request;
    request.programProduct = program;
    request.vpsProduct = vps;
    request.partTypes = std::move(types);
    return request;
  }
  std::uint32_t LoadLatest(const PartRequest& request, bool uat = false) {
    std::wstring reason;
    return engine->LoadLatestProdAndParts(request, uat, reason);
  }
  std::vector<repo::built_file> program_files;
  std::vector<repo::built_file> definitions_files;
};

class LatestThroughSwitch : public Loading, public ::testing::WithParamInterface<const char*> {};

TEST_P(LatestThroughSwitch, EveryRequestedFileIsFetchedOnceAndEveryTypeGetsItsLatestRecord) {
  const std::string version_switch = GetParam();
  state->version_switch = platform::from_utf8(version_switch);
  const std::string program_prefix = version_switch.empty() ? "/repo/" : "/repo/~o_o~/" + version_switch + "/";
  WriteServerFiles(kSetup, ServersSpec());
  ExpectServersRefresh(program_prefix + "servers.def.vpx");
  Expect(program_prefix, program_files, L"prod-pgm.vpx");
  Expect(program_prefix, program_files, L"part-stp-10.vpx");
  Expect(program_prefix, program_files, L"part-prg-12000100.vpx");
  Expect("/repo/", definitions_files, L"prod-vps.vpx");
  Expect("/repo/", definitions_files, L"part-vps-1700.vpx");

  ASSERT_EQ(LoadLatest(Request(1, 1, {L"setup", L"program", L"vps"})), 0u) << Lines();
  EXPECT_EQ(Content(L"C:\\Setup\\part-prg-12000100.vpx"), Built(program_files, L"part-prg-12000100.vpx").bytes);

  // Every type but "iex" has its latest record in the engine, also those the request does not name; only
  // the requested ones reach the setup state.
  std::vector<std::wstring> stored;
  for (const auto& [type, record] : callbacks.stored_latest) stored.push_back(type);
  EXPECT_EQ(stored, (std::vector<std::wstring>{L"program", L"setup", L"vps"}));
  EXPECT_EQ(callbacks.stored_latest.at(L"program").version, kProgramVersion);
  EXPECT_EQ(engine->GetPart(L"iex"), nullptr);
  ASSERT_NE(engine->GetPart(L"vusk2"), nullptr);
  EXPECT_TRUE(engine->GetPart(L"vusk2")->latest_packages.empty());
  EXPECT_EQ(engine->GetPart(L"vusk2")->latest.version, 5u);

  // The loaded parts list their packages, each recorded as latest in the source folder.
  EXPECT_EQ(engine->GetPart(L"vps")->latest_packages, std::vector<std::wstring>{L"vps_32"});
  const PackageInfo& package = *engine->packages.at(L"program_files");
  EXPECT_EQ(package.current, 1);
  EXPECT_EQ(package.folder, kSetup);
  EXPECT_EQ(package.latest.versions.at(0).version, 0x21u);
  EXPECT_EQ(callbacks.scripts.count(L"program"), 1u);
  EXPECT_EQ(Text(callbacks.scripts.at(L"program")), "<script part=\"program\"/>");
  EXPECT_EQ(callbacks.scripts.count(L"vps"), 0u);
  EXPECT_EQ(Logged(L"LoadLatestProdAndParts: part file part-vps-1700.vpx was successfully loaded.", log::level::info), 1);
}

INSTANTIATE_TEST_SUITE_P(VersionSwitch, LatestThroughSwitch, ::testing::Values("", "beta"),
                         [](const auto& info) { return std::string(*info.param ? info.param : "none"); });

TEST_F(Loading, ASkippedProductIsReadAsItIsAndAnUnrequestedOneIsNeverTouched) {
  WriteServerFiles(kSetup, ServersSpec());
  ExpectServersRefresh("/repo/servers.def.vpx");
  WriteRelease(kSetup, program_files);
  ASSERT_EQ(LoadLatest(Request(2, 0, {})), 0u) << Lines();
  EXPECT_EQ(Logged(L"LoadLatestProdAndParts: download product VPX 'prod-pgm.vpx' was skipped.", log::level::notice), 1);
  EXPECT_EQ(Logged(L"LoadLatestProdAndParts: product file 'prod-pgm.vpx' was successfully loaded.", log::level::info), 1);
  EXPECT_FALSE(Exists(L"C:\\Setup\\prod-vps.vpx"));
  // The engine knows every type's latest record; the setup state only those of the types asked for.
  EXPECT_TRUE(callbacks.stored_latest.empty());
  ASSERT_NE(engine->GetPart(L"program"), nullptr);
  EXPECT_NE(engine->GetPart(L"program")->latest.version, 0u);
  EXPECT_EQ(engine->GetPart(L"vps"), nullptr);
}

TEST_F(Loading, AnOfflineSelfExtractingInstallationGoesOnPastAMissingPartFile) {
  engine->SetEngineState(PkgEngine::ModeSfxOnly, PkgEngine::ModeLatest, nullptr);
  WriteServerFiles(kSfx, ServersSpec());
  for (const repo::built_file& file : program_files) {
    if (file.name != L"part-prg-12000100.vpx") Put(kSfx + std::wstring(L"\\") + file.name, file.bytes);
  }
  EXPECT_EQ(LoadLatest(Request(1, 0, {L"setup", L"program"})), 0u) << Lines();
  EXPECT_EQ(Logged(L"LoadLatestProdAndParts: part file part-prg-12000100.vpx was not loaded. Status: " +
                       FormatErrorCode(ERROR_FILE_NOT_FOUND),
                   log::level::error),
            1)
      << Lines();
  EXPECT_TRUE(engine->GetPart(L"program")->latest_packages.empty());
  EXPECT_EQ(engine->GetPart(L"setup")->latest_packages, std::vector<std::wstring>{L"setup_files"});
  EXPECT_EQ(engine->packages.at(L"setup_files")->folder, kSfx);
}

TEST_F(Loading, APartFileIsReadOnlyUnderItsRecordsSignatureAndAFailedFetchEndsTheLoad) {
  engine->SetEngineState(PkgEngine::ModeSfxOnly, PkgEngine::ModeLatest, nullptr);
  WriteServerFiles(kSfx, ServersSpec());
  WriteRelease(kSfx, program_files);
  // A validly signed description, but not the one the product names.
  Put(L"C:\\Sfx\\part-prg-12000100.vpx", Built(program_files, L"part-stp-10.vpx").bytes);
  EXPECT_EQ(LoadLatest(Request(1, 0, {L"program"})), 0xA002u) << Lines();
  EXPECT_TRUE(engine->GetPart(L"program")->latest_packages.empty());
  EXPECT_EQ(engine->packages.count(L"setup_files"), 0u);

  // In the update modes it is fetched instead; a fetch that fails on every server ends the load.
  engine->SetEngineState(PkgEngine::ModeSfxUpdate, PkgEngine::ModeLatest, nullptr);
  ExpectServersRefresh("/repo/servers.def.vpx");
  server().expect(get("/repo/prod-pgm.vpx"), body(Built(program_files, L"prod-pgm.vpx").bytes));
  server().expect(get("/repo/part-prg-12000100.vpx", -1), Status(404));
  const std::uint32_t status = LoadLatest(Request(1, 0, {L"program"}));
  EXPECT_NE(status, 0u);
  EXPECT_EQ(Logged(L"LoadLatestProdAndParts: part file part-prg-12000100.vpx could not be downloaded. Status: " +
                       FormatErrorCode(static_cast<std::int32_t>(status)),
                   log::level::error),
            1)
      << Lines();
}

class LoadingWithAssistant : public Loading {
 protected:
  void SetUp() override {
    Loading::SetUp();
    repo::release_spec program;
    program.parts.push_back(Part(L"program", L"prg", 3, L"p3", 3));
    program.parts.push_back(Part(L"program", L"prg", 2, L"p2", 2));
    program.parts.back().function = "CheckTwo";
    program.parts.back().reason = L"two is enough";
    program.parts.push_back(Part(L"program", L"prg", 1, L"p1", 1));
    program.uat = {L"uat-7.vpx", PLX_TEST_UAT_LIBRARY};
    assisted_files = repo::build_release(program);
    engine->SetEngineState(PkgEngine::ModeSfxOnly, PkgEngine::ModeLatest, nullptr);
    WriteServerFiles(kSfx, ServersSpec());
    WriteRelease(kSfx, assisted_files);
  }
  std::vector<repo::built_file> assisted_files;
};

TEST_F(LoadingWithAssistant, AValidAssistantOnDiskChoosesTheVersionWithoutAnyRequest) {
  Put(L"C:\\Sfx\\uat_answers.txt", Bytes("CheckTwo=0\n"));
  std::wstring reason;
  ASSERT_EQ(engine->LoadLatestProdAndParts(Request(1, 0, {L"program"}), true, reason), 0u) << Lines();
  EXPECT_EQ(callbacks.stored_latest.at(L"program").version, 2u);
  EXPECT_EQ(reason, L"two is enough");
  EXPECT_EQ(engine->GetPart(L"program")->latest_packages, std::vector<std::wstring>{L"p2"});
  // The assistant saw the repository id and no installed part (not asked in this mode); its copy is gone.
  EXPECT_EQ(Read(L"C:\\Sfx\\uat_calls.txt"), "update repo=repo-7 type=program installed=ffffffff latest=3\n");
  for (const std::wstring& name : Names(kSfx)) EXPECT_NE(name.substr(name.size() - 4), L".dll") << platform::to_utf8(name);
}

TEST_F(LoadingWithAssistant, AnAssistantWhoseBytesDoNotMatchItsRecordIsRefused) {
  bytes damaged = Built(assisted_files, L"uat-7.vpx").bytes;
  damaged[damaged.size() / 2] ^= 0x01;
  Put(L"C:\\Sfx\\uat-7.vpx", damaged);
  EXPECT_EQ(LoadLatest(Request(1, 0, {L"program"}), true), 0xA001u) << Lines();
  EXPECT_EQ(Logged(L"LoadLatestProdAndParts: UAT file 'uat-7.vpx' has invalid signature.", log::level::error), 1);
  EXPECT_FALSE(Exists(L"C:\\Sfx\\uat_calls.txt"));
  for (const std::wstring& name : Names(kSfx)) EXPECT_NE(name.substr(name.size() - 4), L".dll") << platform::to_utf8(name);
  EXPECT_TRUE(callbacks.stored_latest.empty());
}

class InstalledParts : public Loading {
 protected:
  void SetUp() override {
    Loading::SetUp();
    WriteServerFiles(kSetup, ServersSpec());
    for (const repo::built_file& file : program_files) Put(kSetup + std::wstring(L"\\") + file.name, file.bytes);
    PkgProduct product;
    ASSERT_EQ(product.Load(L"C:\\Setup\\prod-pgm.vpx"), 0u);
    callbacks.installed[L"program"] = *product.parts.at(L"program").begin();
    PkgProduct definitions;
    Put(L"C:\\Setup\\prod-vps.vpx", Built(definitions_files, L"prod-vps.vpx").bytes);
    ASSERT_EQ(definitions.Load(L"C:\\Setup\\prod-vps.vpx"), 0u);
    callbacks.installed[L"vps"] = *definitions.parts.at(L"vps").begin();
  }
};

TEST_F(InstalledParts, RecordsOfTheSetupStateAndTheirPartFilesFillTheInstalledSide) {
  callbacks.part_names = {L"setup", L"program", L"vps"};  // "setup" is listed but not installed
  // The definitions part file is missing: one request fetches it.
  Expect("/repo/", definitions_files, L"part-vps-1700.vpx");
  engine->LoadInstalledParts();

  EXPECT_EQ(Logged(L"LoadInstalledParts: part 'setup' is not installed.", log::level::error), 1);
  EXPECT_EQ(engine->GetPart(L"setup"), nullptr);
  EXPECT_EQ(Logged(L"SetInstalled: Part package part-prg-12000100.vpx is installed.", log::level::info), 1);
  EXPECT_EQ(Logged(L"SetInstalled : Part package part-vps-1700.vpx was guessed as installed.", log::level::warning), 1);
  const PartInfo& program = *engine->GetPart(L"program");
  EXPECT_EQ(program.loaded_installed_version, kProgramVersion);
  EXPECT_EQ(program.folder, kSetup);
  EXPECT_EQ(program.installed_packages, std::vector<std::wstring>{L"program_files"});
  EXPECT_EQ(engine->GetPart(L"vps")->installed_packages, std::vector<std::wstring>{L"vps_32"});
  const PackageInfo& package = *engine->packages.at(L"vps_32");
  EXPECT_EQ(package.current, 0);
  EXPECT_EQ(package.folder, kSetup);
  EXPECT_EQ(package.installed.versions.at(0).version, 0x1700u);
  EXPECT_EQ(Text(callbacks.scripts.at(L"program")), "<script part=\"program\"/>");
  EXPECT_TRUE(engine->IsProgramMajorBelow19(true));
}

TEST_F(InstalledParts, WithoutCallbacksNothingIsLoaded) {
  PkgEngine alone(*state, nullptr, wrapper);
  EXPECT_EQ(alone.LoadInstalledParts(), 87u);
  EXPECT_TRUE(alone.parts.empty());
}

}  // namespace
}  // namespace plx::mervik::testing
