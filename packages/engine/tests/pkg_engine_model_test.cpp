// The engine object: its modes and folders, the business-edition and program-version predicates, the count
// of selected packages and the check of ".sum" files.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/files/directories/directories.h"
#include "framework/strings/hex.h"
#include "packages/engine/pkg_engine.h"
#include "packages/files/package_md5.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "packages/setup_state/setup_ini/setup_ini_backup.h"
#include "platform/base/wide.h"
#include "packages/setup_state/tests/state_fixture.h"
#include "packages/setup_state/tests/state_samples.h"
#include "script/tests/script_log.h"
#include "script/tests/transaction_files.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using repository::testing::Logged;
using repository::testing::Write;

class EngineModel : public testing::state_test {
 protected:
  void SetUp() override {
    state_test::SetUp();
    repository::testing::StartRecording();
    run = std::make_unique<MervikState>();
    engine = std::make_unique<PkgEngine>(*run, nullptr, nullptr);
  }
  void TearDown() override {
    engine.reset();
    run.reset();
    state_test::TearDown();
  }
  PartInfo& SetInstalled(const std::wstring& type, std::uint32_t version) {
    PartInfo* part = engine->FindOrCreatePart(type);
    part->installed.version = part->loaded_installed_version = version;
    return *part;
  }
  void SaveIdentityEdition(std::int32_t edition) {
    SetupIni saved = testing::sample_state(1);
    saved.edition = edition;
    ASSERT_TRUE(saved.Save());
    ASSERT_TRUE(BackupSetupIni(testing::kSetupIni));
    detail::ResetStateCache();
    InstallationIdentity identity;
    ASSERT_TRUE(identity.Load());
    ASSERT_EQ(identity.edition, edition);
  }
  std::unique_ptr<MervikState> run;
  std::unique_ptr<PkgEngine> engine;
};

TEST_F(EngineModel, ModesChooseTheSourceFolderAndFoldersAreKeptOnlyWhenUsable) {
  EXPECT_EQ(engine->mode, PkgEngine::ModeUpdate);
  EXPECT_EQ(engine->source, PkgEngine::ModeLatest);
  EXPECT_EQ(engine->GetSourceDir(), L"");

  engine->SetSetupDir(L"C:\\Dorad\\Setup\\Deep");
  EXPECT_TRUE(files::directory_exists(L"C:\\Dorad\\Setup\\Deep"));
  engine->SetSetupDir(nullptr);
  engine->SetSetupDir(L"");
  EXPECT_EQ(engine->setupFolder, L"C:\\Dorad\\Setup\\Deep");
  engine->SetSfxDir(L"C:\\NoSuchFolder");
  EXPECT_EQ(engine->sfxFolder, L"");
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Sfx", nullptr));
  engine->SetSfxDir(L"C:\\Sfx");
  EXPECT_EQ(engine->GetSfxDir(), L"C:\\Sfx");
  EXPECT_EQ(Logged(L"SetSetupDir('C:\\Dorad\\Setup\\Deep')", log::level::debug), 1);
  EXPECT_EQ(Logged(L"SetSfxDir('C:\\Sfx')", log::level::debug), 1);

  struct Case {
    int mode;
    const wchar_t* folder;
    const wchar_t* modeName;
  };
  const Case cases[] = {{PkgEngine::ModeUpdate, L"C:\\Dorad\\Setup\\Deep", L"ModeUpdate"},
                        {PkgEngine::ModeSfxOnly, L"C:\\Sfx", L"ModeSfxOnly"},
                        {PkgEngine::ModeSfxUpdate, L"C:\\Sfx", L"ModeSfxUpdate"},
                        {7, L"", L""}};
  engine->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeLatest, L"acme");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    engine->SetEngineState(c.mode, PkgEngine::ModeInstalled, nullptr);
    EXPECT_EQ(engine->GetSourceDir(), c.folder);
    EXPECT_EQ(engine->productCode, L"acme");
    EXPECT_EQ(Logged(std::wstring(L"SetEngineState(") + c.modeName + L",ModeInstalled,acme)", log::level::debug), 1);
  }
  engine->SetEngineState(PkgEngine::ModeUpdate, 5, L"");
  EXPECT_EQ(engine->productCode, L"acme");
  EXPECT_EQ(Logged(L"SetEngineState(ModeUpdate,,acme)", log::level::debug), 1);
}

TEST_F(EngineModel, BusinessEditionsComeFromTheRunOrTheInstallationIdentity) {
  struct Case {
    int run_edition;
    std::int32_t identity_edition;  // -2: no setup state
    bool business;
  };
  const Case cases[] = {
      {14, -2, true},  {20, -2, true}, {-1, -2, false}, {15, 18, true}, {-1, 17, true},
      {15, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.run_edition << " / " << c.identity_edition);
    if (c.identity_edition != -2) SaveIdentityEdition(c.identity_edition);
    run->edition = c.run_edition;
    EXPECT_EQ(engine->IsBusinessEdition(), c.business);
  }
}

TEST_F(EngineModel, ProgramVersionPredicatesReadTheLoadedInstalledVersion) {
  EXPECT_FALSE(engine->IsProgramBuildAtMost1995());
  EXPECT_FALSE(engine->IsProgramMajorBelow19(false));
  struct Case {
    std::uint32_t version;
    int mode;
    bool build1995, major11, major11InUpdate, below19, below19InUpdate;
  };
  const Case cases[] = {
      {0x0A0307CB, PkgEngine::ModeUpdate, true, true, true, true, true},          // 10.3.1995
      {0x0A0307CC, PkgEngine::ModeUpdate, false, true, true, true, true},         // build 1996
      {0x0A000001, PkgEngine::ModeSfxUpdate, true, true, false, true, false},     // only in ModeUpdate
      {0x0C000001, PkgEngine::ModeUpdate, true, false, false, true, true},        // major 12
      {0x80120005, PkgEngine::ModeUpdate, true, false, false, true, true},        // bit 31: major 18
      {0x80130005, PkgEngine::ModeUpdate, true, false, false, false, false},      // bit 31: major 19
      {kUnknownPackedVersion, PkgEngine::ModeUpdate, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.version << " mode " << c.mode);
    SetInstalled(L"program", c.version);
    engine->mode = c.mode;
    EXPECT_EQ(engine->IsProgramBuildAtMost1995(), c.build1995);
    EXPECT_EQ(engine->IsProgramMajorAtMost11(false), c.major11);
    EXPECT_EQ(engine->IsProgramMajorAtMost11(true), c.major11InUpdate);
    EXPECT_EQ(engine->IsProgramMajorBelow19(false), c.below19);
    EXPECT_EQ(engine->IsProgramMajorBelow19(true), c.below19InUpdate);
  }
}

TEST_F(EngineModel, SelectedGroupsCountPackagesWithARecordOfTheRequestedParts) {
  PartInfo* program = engine->FindOrCreatePart(L"program");
  program->latest_packages = {L"a", L"b", L"c", L"unknown"};
  program->installed_packages = {L"a"};
  program->latest_cursor = 2;
  PartInfo* vps = engine->FindOrCreatePart(L"vps");
  vps->latest_packages = {L"d"};
  for (const wchar_t* name : {L"a", L"b", L"c", L"d"}) engine->FindOrCreatePackage(name);

  SelectionMap selection;
  ObjectMap only_b(false);
  only_b.Select(L"b");
  selection.emplace(L"program", only_b);
  ObjectMap none_but_all(true);
  none_but_all.Deselect(L"a");

  struct Case {
    const char* what;
    std::set<std::wstring> types;
    const SelectionMap* selection;
    int source;
    int count;
  };
  SelectionMap all_but_a;
  all_but_a.emplace(L"program", none_but_all);
  const SelectionMap empty;
  const Case cases[] = {
      {"no selection", {L"program", L"vps"}, nullptr, PkgEngine::ModeLatest, 4},
      {"empty selection", {L"program", L"vps"}, &empty, PkgEngine::ModeLatest, 4},
      {"one selected", {L"program", L"vps"}, &selection, PkgEngine::ModeLatest, 2},
      {"all but one", {L"program"}, &all_but_a, PkgEngine::ModeLatest, 2},
      {"installed list", {L"program"}, nullptr, PkgEngine::ModeInstalled, 1},
      {"unrequested part", {L"setup"}, nullptr, PkgEngine::ModeLatest, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine->source = c.source;
    PartRequest request;
    request.partTypes = c.types;
    EXPECT_EQ(engine->CountSelectedGroups(c.selection, request), c.count);
  }
  EXPECT_EQ(program->latest_cursor, 0u);
}

class SumFiles : public EngineModel {
 protected:
  void SetUp() override {
    EngineModel::SetUp();
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Data", nullptr));
    Write(kFile, "patched file");
    std::uint8_t md5[16];
    ASSERT_EQ(Md5File(md5, kFile), 0u);
    digest = strings::to_narrow_utf8(strings::BytesToHexW(md5, 16, false, {}));
    engine->SetEngineState(PkgEngine::ModeUpdate, PkgEngine::ModeLatest, L"acme");
  }
  void WriteSum(const std::string& build, const std::string& product, const std::string& md5) {
    Write(std::wstring(kFile) + L".sum",
          "[PermaPatch]\r\nBuild=" + build + "\r\nProduct=" + product + "\r\nMD5=" + md5 + "\r\n");
  }
  static constexpr const wchar_t* kFile = L"C:\\Data\\file.dll";
  std::string digest;
};

TEST_F(SumFiles, APatchAppliesToTheInstalledBuildAndProductWithTheFilesDigest) {
  struct Case {
    const char* what;
    std::uint32_t program;  // 0: no part
    std::uint32_t vps;
    std::string build, product, md5;
    bool applies;
  };
  const std::string wrong = std::string(31, '0') + "1";
  const Case cases[] = {
      {"program build matches", 0x0A030123, 0x1700, "291", "acme", digest, true},
      {"definitions version matches in hex", 0x0A030999, 0x1700, "1700", "ACME", digest, true},
      {"neither matches", 0x0A030123, 0x1700, "17", "acme", digest, false},
      {"no program part", 0, 0x1700, "17", "acme", digest, true},
      {"no definitions part", 0x0A030123, 0, "17", "acme", digest, true},
      {"other product", 0x0A030123, 0x1700, "291", "other", digest, false},
      {"wrong digest", 0x0A030123, 0x1700, "291", "acme", wrong, false},
      {"upper-case digest and more text", 0x0A030123, 0x1700, "291", "acme",
       strings::to_narrow_utf8(platform::upcase(platform::from_utf8(digest))) + "ffff", true},
      {"short digest", 0x0A030123, 0x1700, "291", "acme", digest.substr(0, 31), false},
      {"no digest", 0x0A030123, 0x1700, "291", "acme", "", false},
      {"not hexadecimal", 0x0A030123, 0x1700, "291", "acme", "g" + digest.substr(1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine->parts.clear();
    if (c.program) SetInstalled(L"program", c.program);
    if (c.vps) SetInstalled(L"vps", c.vps);
    WriteSum(c.build, c.product, c.md5);
    EXPECT_EQ(engine->ReadSumFile(kFile), c.applies);
  }
  EXPECT_FALSE(engine->ReadSumFile(L""));
  EXPECT_FALSE(engine->ReadSumFile(static_cast<const wchar_t*>(nullptr)));
}

TEST_F(SumFiles, ABuildThatIsNoNumberRaisesTheConversionErrors) {
  SetInstalled(L"program", 0x0A030123);
  struct Case {
    std::string build;
    std::string error;
  };
  for (const Case& c : {Case{"zz", "invalid stoul argument"}, Case{"123456789012345678901234567890", "stoul argument out of range"}}) {
    WriteSum(c.build, "acme", digest);
    try {
      engine->ReadSumFile(kFile);
      ADD_FAILURE() << "no error for " << c.build;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(e.what(), c.error);
      EXPECT_EQ(c.error == "invalid stoul argument", dynamic_cast<const std::invalid_argument*>(&e) != nullptr);
    }
  }
}

}  // namespace
}  // namespace plx::mervik
