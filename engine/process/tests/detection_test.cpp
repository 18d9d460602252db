// Detection of the installed product, with a product installed by the test and read back from the saved
// setup.ini, the run state and the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/logged_lines.h"
#include "engine/process/tests/detection_fixture.h"
#include "offers/local_storage.h"
#include "packages/setup_state/setup_ini/setup_ini_backup.h"
#include "platform/modules/tests/modules/pe_writer.h"
#include "platform/base/wide.h"
#include "products/identity/this_product.h"
#include "script/tests/local_settings.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using namespace testing;

class Detection : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    UseDetectionSettings();
    process_ = std::make_unique<MervikProcess>();
  }
  void TearDown() override {
    process_.reset();
    machine_test::TearDown();
  }
  // A fresh process object, as the next run has.
  MervikProcess& Restart() {
    process_ = std::make_unique<MervikProcess>();
    return *process_;
  }
  // The engine's own warnings (the settings module has its own on a fresh machine).
  std::size_t LoggedWarnings() const {
    std::size_t n = 0;
    for (const auto& call : log::testing::calls_snapshot()) {
      n += call.level == log::level::warning && call.site.rfind("mervik|", 0) == 0;
    }
    return n;
  }
  MervikProcess& process() { return *process_; }
  const SetupIni& ini() { return process_->setup_state().setup_ini; }

 private:
  std::unique_ptr<MervikProcess> process_;
};

TEST_F(Detection, NothingInstalledFindsNothingAndTakesTheGuidOfTheCommandLine) {
  process().state().ParseCommandLine(L"mervik.exe /guid:g-1");
  EXPECT_FALSE(process().DetectInstalledDorad(true));
  EXPECT_EQ(ini().guid, L"g-1");
  EXPECT_GT(ini().guid_created, 0);
  EXPECT_FALSE(files::file_exists(kSetupIni));
}

TEST_F(Detection, AnEmptyStateGetsItsNamesProductIdAndEditionGuessedAndSaved) {
  RegisterProduct();
  EXPECT_TRUE(process().DetectInstalledDorad(false));
  const SetupIni saved = ReadState();
  EXPECT_EQ(saved.parts.at(L"program").current.name, L"prg_qis");
  EXPECT_EQ(saved.parts.at(L"setup").current.name, L"setup_qis");
  EXPECT_EQ(saved.parts.at(L"vps").current.name, L"vps_windows");
  EXPECT_EQ(saved.product_id, L"qis");
  EXPECT_EQ(saved.edition, 1);
  EXPECT_EQ(Logged("DetectInstalledDorad: name of part 'program' was guessed as 'prg_qis'", log::level::warning), 1u);
  EXPECT_EQ(Logged("DetectInstalledDorad: name of part 'vps' was guessed as 'vps_windows'", log::level::warning), 1u);
  EXPECT_EQ(Logged("DetectInstalledDorad: product ID was guessed as 'qis'", log::level::warning), 1u);
  EXPECT_EQ(Logged("DetectInstalledDorad: edition was guessed as '1'", log::level::warning), 1u);
  EXPECT_TRUE(process().few_components());
  // The run takes the guessed edition and records every part.
  EXPECT_EQ(process().state().edition, 1);
  EXPECT_EQ(process().state().part_records.size(), 3u);
  EXPECT_EQ(process().state().part_records.at(L"setup").edition, 1);
  EXPECT_GT(process().state().part_records.at(L"vps").time, 0);
}

TEST_F(Detection, AStateWithNothingToGuessIsNeitherChangedNorSaved) {
  RegisterProduct(L"25.3", 2214);
  WriteState(CompleteState());
  const std::vector<std::uint8_t> before = test::FileBytes(kSetupIni);
  EXPECT_TRUE(process().DetectInstalledDorad(false));
  EXPECT_EQ(test::FileBytes(kSetupIni), before);
  EXPECT_EQ(LoggedWarnings(), 0u);
  EXPECT_FALSE(process().few_components());
  EXPECT_EQ(process().state().part_records.at(L"program").version, 0x19030001u);
}

struct VersionCase {
  const char* name;
  const wchar_t* version_text;
  std::optional<DWORD> setup_build;
  std::vector<std::wstring> part_files;  // in the setup folder
  const char* latest;                    // plxdefs.ini "Latest", or none
  std::uint32_t program;
  std::uint32_t setup;
  std::uint32_t vps;
};

TEST_F(Detection, UnknownVersionsAreGuessedFromTheVersionTextPlxdefsAndPartFiles) {
  const VersionCase cases[] = {
      {"version text with setup build", L"25.3", 300, {}, nullptr, 0x1903012C, 0x1903012C, 0},
      {"version text without setup build", L"25.3", std::nullopt, {}, nullptr, 0, 0, 0},
      {"plxdefs Latest", nullptr, std::nullopt, {}, "1a2b3c", 0, 0, 0x1A2B3C},
      {"plxdefs Latest that is no number", nullptr, std::nullopt, {L"part-vps-00000042.vpx"}, "zz", 0, 0, 0x42},
      {"part files, the higher listed second",
       nullptr,
       std::nullopt,
       {L"part-program-19030100.vpx", L"part-program-19030200.vpx", L"part-program-notanumber.vpx"},
       nullptr,
       0x19030200,
       0,
       0},
      {"part files, the higher listed first",
       nullptr,
       std::nullopt,
       {L"part-setup-fff0000.vpx", L"part-setup-10000000.vpx", L"part-setup-ffffffff.vpx"},
       nullptr,
       0,
       0x10000000,
       0},
      {"part files under the parts' guessed names, as the package engine names them",
       nullptr,
       std::nullopt,
       {L"part-prg_qis-19030300.vpx", L"part-setup_qis-190307d0.vpx", L"part-vps_windows-1700.vpx"},
       nullptr,
       0x19030300,
       0x190307D0,
       0x1700},
      {"the higher of the files under the type and under the name",
       nullptr,
       std::nullopt,
       {L"part-program-19030100.vpx", L"part-prg_qis-19030000.vpx", L"part-setup-19030000.vpx",
        L"part-setup_qis-19030200.vpx"},
       nullptr,
       0x19030100,
       0x19030200,
       0},
      {"the version text before part files", L"25.3", 300, {L"part-program-ffff0000.vpx"}, nullptr, 0x1903012C,
       0x1903012C, 0},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RegisterProduct(c.version_text, c.setup_build);
    for (const std::wstring& name : c.part_files) WriteText(std::wstring(kSetup) + L"\\" + name, "x");
    if (c.latest) WriteText(L"C:\\P\\defs\\plxdefs.ini", std::string("[Definitions]\r\nLatest=") + c.latest + "\r\n");
    ASSERT_TRUE(process().DetectInstalledDorad(false));
    const SetupIni saved = ReadState();
    EXPECT_EQ(static_cast<std::uint32_t>(saved.parts.at(L"program").current.version), c.program);
    EXPECT_EQ(static_cast<std::uint32_t>(saved.parts.at(L"setup").current.version), c.setup);
    EXPECT_EQ(static_cast<std::uint32_t>(saved.parts.at(L"vps").current.version), c.vps);
  }
  // The guesses name their source.
  EXPECT_EQ(Logged("DetectInstalledDorad: current version of part 'program' was guessed as '1903012c'",
                   log::level::warning),
            1u);
}

TEST_F(Detection, TheLogNamesTheDefinitionsGuess) {
  RegisterProduct();
  WriteText(L"C:\\P\\defs\\plxdefs.ini", "[Definitions]\r\nLatest=1a2b3c\r\n");
  ASSERT_TRUE(process().DetectInstalledDorad(false));
  EXPECT_EQ(Logged("DetectInstalledDorad: current version of part 'vps' was guessed as '1a2b3c' from plxdefs.ini",
                   log::level::warning),
            1u);
}

struct EditionCase {
  const char* name;
  std::int32_t edition;
  std::int32_t real_edition;
  const wchar_t* service;  // a file in the program folder, or none
  std::int32_t expected_edition;
  bool guessed;
};

TEST_F(Detection, AnEditionOutsideOneToThirtyThreeIsGuessedFromTheServicePrograms) {
  const EditionCase cases[] = {
      {"no service", -1, -1, nullptr, 1, true},
      {"firewall service", -1, -1, L"QfwServ.exe", 12, true},
      {"business client service", -1, -1, L"kccavsvc.exe", 14, true},
      {"real edition 0 before edition 12", 12, 0, nullptr, 1, true},
      {"edition 34", 34, -1, nullptr, 1, true},
      {"edition 33 stays", 33, -1, L"kccavsvc.exe", 33, false},
      {"real edition 5 stays", 12, 5, nullptr, 12, false},
  };
  for (const EditionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RegisterProduct();
    SetupIni state = CompleteState();
    state.edition = c.edition;
    state.real_edition = c.real_edition;
    WriteState(state);
    if (c.service) WriteText(std::wstring(kProgram) + L"\\" + c.service, "MZ");
    ASSERT_TRUE(process().DetectInstalledDorad(false));
    const SetupIni saved = ReadState();
    EXPECT_EQ(saved.edition, c.expected_edition);
    EXPECT_EQ(saved.real_edition, c.guessed ? -1 : c.real_edition);
    EXPECT_EQ(Logged("DetectInstalledDorad: edition was guessed as '" + std::to_string(c.expected_edition) + "'"),
              c.guessed ? 1u : 0u);
  }
}

TEST_F(Detection, NineProgramGroupsAreFewComponentsAndTenAreNot) {
  for (const int groups : {9, 10}) {
    SCOPED_TRACE(groups);
    TearDown();
    SetUp();
    RegisterProduct();
    WriteState(CompleteState(groups));
    ASSERT_TRUE(process().DetectInstalledDorad(false));
    EXPECT_EQ(process().few_components(), groups == 9);
    EXPECT_EQ(Logged("DetectInstalledDorad: there are few components in product state (no merging with it during "
                     "repair or update)",
                     log::level::warning),
              groups == 9 ? 1u : 0u);
  }
}

TEST_F(Detection, SetupBuild1995AndOlderSelectsTheLegacyLayout) {
  const struct {
    std::optional<DWORD> build;
    bool legacy;
  } cases[] = {{1995, true}, {1000, true}, {1996, false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.build ? std::to_string(*c.build) : "unknown");
    TearDown();
    SetUp();
    RegisterProduct(nullptr, c.build);
    process().DetectInstalledDorad(false);
    EXPECT_EQ(ini().legacy_format, c.legacy);
  }
}

TEST_F(Detection, StartMode15StaysOnlyForTheSetupBuildsThatHandleIt) {
  const struct {
    std::optional<DWORD> build;
    bool debug;
    int mode;
  } cases[] = {{1650, false, 15}, {1600, false, 15}, {1700, false, 14}, {2208, false, 14},
               {2208, true, 15},  {2207, true, 14},  {std::nullopt, true, 15}, {std::nullopt, false, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE((c.build ? std::to_string(*c.build) : "unknown") + (c.debug ? " debug" : ""));
    TearDown();
    SetUp();
    RegisterProduct(nullptr, c.build);
    SetupIni state = CompleteState();
    state.debug = c.debug;
    WriteState(state);
    process().state().start_mode = 15;
    process().DetectInstalledDorad(false);
    EXPECT_EQ(process().state().debug, c.debug);
    EXPECT_EQ(process().state().start_mode, c.mode);
    EXPECT_EQ(log::testing::process_logger()->debugger_level, c.debug ? 0 : 2);
  }
}

// A German user: a language taken from the user would be 1031.
class GermanUserDetection : public Detection {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.language = L"de-DE";
    p.locale = 0x0407;
    return p;
  }
};

TEST_F(GermanUserDetection, LanguageDefaultWithoutASettingEndsAsEnglish) {
  ASSERT_EQ(process().state().mLanguage, 0x0400);
  process().DetectInstalledDorad(false);
  EXPECT_EQ(process().state().mLanguage, 1033);
}

TEST_F(Detection, ACompleteStateRefreshesItsRegistryCopyAndACutShortOneIsRestoredFromIt) {
  RegisterProduct(L"25.3", 2214);
  WriteState(CompleteState());
  const std::vector<std::uint8_t> complete = test::FileBytes(kSetupIni);
  ASSERT_TRUE(process().DetectInstalledDorad(true));
  std::vector<BYTE> copy;
  DWORD type = 0;
  ASSERT_TRUE(registry::query_raw(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), kSetupIniBackupValue, copy,
                                  &type, 0));
  EXPECT_EQ(std::vector<std::uint8_t>(copy.begin(), copy.end()), complete);

  test::WriteFileBytes(kSetupIni, std::vector<std::uint8_t>(complete.begin(), complete.begin() + complete.size() / 3));
  log::testing::calls().clear();
  ASSERT_TRUE(Restart().DetectInstalledDorad(true));
  EXPECT_EQ(Logged("'C:\\P\\setup\\setup.ini' successfully restored from registry"), 1u);
  EXPECT_EQ(Logged("Loading product state"), 2u);  // read again after the restore
  EXPECT_TRUE(IsUsableSetupState(ini()));
  EXPECT_EQ(test::FileBytes(kSetupIni), complete);
  EXPECT_EQ(LoggedWarnings(), 1u);  // only the restore's own line: nothing left to guess
}

TEST_F(Detection, AMissingRegistryCopyLeavesAnIncompleteSetupIniAsItWas) {
  RegisterProduct(L"25.3", 2214);
  SetupIni state = CompleteState();
  state.parts[L"program"].groups.clear();  // incomplete, yet nothing to guess
  WriteState(state);
  const std::vector<std::uint8_t> before = test::FileBytes(kSetupIni);
  EXPECT_TRUE(process().DetectInstalledDorad(true));
  EXPECT_EQ(Logged("Restoring 'C:\\P\\setup\\setup.ini' from registry", log::level::warning), 1u);
  EXPECT_EQ(Logged("Restoring 'C:\\P\\setup\\setup.ini' from registry has failed with code 2!", log::level::error), 1u);
  EXPECT_EQ(test::FileBytes(kSetupIni), before);
}

TEST_F(Detection, APreparedEngineGetsTheSetupAndDataFolders) {
  RegisterProduct(L"25.3", 2214);
  WriteState(CompleteState());
  ASSERT_EQ(process().Init(), 0u);
  PkgEngine& engine = *process().pkg_engine();
  ASSERT_TRUE(process().DetectInstalledDorad(true));
  EXPECT_EQ(engine.mode, PkgEngine::ModeUpdate);
  EXPECT_EQ(engine.source, PkgEngine::ModeLatest);
  EXPECT_EQ(engine.productCode, L"qis");
  EXPECT_EQ(engine.setupFolder, kSetup);
  EXPECT_EQ(engine.dataFolder, kData);
  EXPECT_TRUE(files::directory_exists(kData));
  EXPECT_EQ(Logged("SetDataDir('C:\\D')", log::level::info), 1u);
  // With a download wrapper the proxy steps run: its proxy settings are loaded and logged.
  EXPECT_EQ(Logged("Loading Proxy settings"), 1u);
}

TEST_F(Detection, ALumicBuildReadsLumicIniAndProductInfoAndNeverSaves) {
  const struct {
    const char* name;
    DWORD type;
    DWORD value;
    bool lumic;
  } cases[] = {{"LumicEnabled 1", REG_DWORD, 1, true},
               {"LumicEnabled 2", REG_DWORD, 2, false},
               {"LumicEnabled not a number", REG_SZ, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    RegisterProduct(L"25.3", 2214);
    ASSERT_TRUE(registry::set_raw(HKEY_CLASSES_ROOT, ProductPersistentStorageName().c_str(), L"LumicEnabled",
                                  &c.value, sizeof c.value, c.type));
    repository::SymHlp& symbols = process().state().mSymbols;
    WriteText(symbols.ExpandPath(L"%RWCOMPANYPATH%", L"lumic\\dorad-av\\lumic.ini"),
              "[dorad-av]\r\ninstall_guid=lumic-guid\r\ninstall_guid_created=1700000000\r\n"
              "[dorad-av.product]\r\nEdition=7\r\n");
    WriteText(symbols.ExpandPath(L"%COMMONPRGFILES64%",
                                 (branding::GetThisProduct().company_name + L"\\lumic\\dorad-av\\product-info.xml").c_str()),
              "<product-info><version>26.1.40.2</version></product-info>");
    ASSERT_EQ(process().Init(), 0u);
    LocalStorage& storage = *process().local_storage();
    PkgEngine& engine = *process().pkg_engine();

    EXPECT_TRUE(process().DetectInstalledDorad(true));
    EXPECT_EQ(process().state().lumic_enabled, c.lumic);
    EXPECT_EQ(Logged("DetectInstalledDorad: lumic build - loading product state from it!", log::level::notice),
              c.lumic ? 1u : 0u);
    if (c.lumic) {
      EXPECT_EQ(storage.installed_version, 0x1A010028u);
      EXPECT_EQ(ini().guid, L"lumic-guid");
      EXPECT_EQ(ini().guid_created, 1700000000);
      EXPECT_EQ(ini().edition, 7);
      EXPECT_FALSE(files::file_exists(kSetupIni));
      EXPECT_TRUE(engine.setupFolder.empty());
    } else {
      EXPECT_EQ(storage.installed_version, 0xFFFFFFFFu);
      EXPECT_TRUE(files::file_exists(kSetupIni));  // the guesses of a regular installation are saved
      EXPECT_EQ(engine.setupFolder, kSetup);
    }
  }
}

// A program image whose version resource holds `version`.
void WriteProgram(const std::wstring& path, std::array<std::uint16_t, 4> version) {
  rc::version_info info;
  std::copy(version.begin(), version.end(), info.file_version);
  const auto image = plx::testing::build_pe(
      {{rc::resource_id::of(rc::k_rt_version), rc::resource_id::of(1), 0x0409, rc::build_version_block(info)}}, true);
  test::WriteFileBytes(path, image.bytes);
}

TEST_F(Detection, APendingRenameOfTheServiceProgramGivesTheVersionOfTheRenamedFile) {
  RegisterProduct(L"25.3", 2214);
  WriteState(CompleteState());
  const std::wstring service = std::wstring(kProgram) + L"\\" + branding::GetThisServiceExeName();
  WriteProgram(service, {25, 3, 0, 1});
  WriteProgram(L"C:\\P\\service.new", {25, 3, 0, 7});
  ASSERT_TRUE(MoveFileExW(L"C:\\P\\service.new", service.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  WriteProgram(L"C:\\P\\setup\\mervik.exe", {25, 3, 300, 2});
  ASSERT_TRUE(process().DetectInstalledDorad(false));
  const auto& records = process().state().part_records;
  ASSERT_TRUE(records.at(L"program").file_version);
  EXPECT_EQ(*records.at(L"program").file_version, (std::array<std::uint16_t, 4>{25, 3, 0, 7}));
  ASSERT_TRUE(records.at(L"setup").file_version);
  EXPECT_EQ(*records.at(L"setup").file_version, (std::array<std::uint16_t, 4>{25, 3, 300, 2}));
  EXPECT_FALSE(records.at(L"vps").file_version);
  EXPECT_EQ(records.at(L"program").edition, 12);
  EXPECT_EQ(records.at(L"vps").edition, -1);
}

}  // namespace
}  // namespace plx::mervik
