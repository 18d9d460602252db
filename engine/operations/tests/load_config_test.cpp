// The configuration step of the initialisation: where config.def and config.ini come from in each start
// mode, the command line's copies, the remote configuration of self-extracting starts and edition changes,
// the cancel permission, the languages and the A/B test assignment.
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/operations/tests/corvil_fixture.h"
#include "engine/process/dispatch/corvil_downloader.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/logged_lines.h"
#include "base/ini/ini_section.h"
#include "framework/settings/src/property/settings.h"
#include "settings/store_paths/store_paths.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::kSetup;
using testing::Put;
using testing::PutServers;
using testing::Text;

constexpr wchar_t kSfx[] = L"C:\\Sfx";

class LoadConfig : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    files::create_directories(kSetup);
    files::create_directories(kSfx);
    process_ = std::make_unique<MervikProcess>();
    process_->state().InitPathSymbols(L"C:\\P", kSetup, L"");
    ASSERT_EQ(process_->Init(), 0u);
    sync_ = std::make_shared<testing::FakeCorvilSync>();
    sync_->fetched_definitions = "[Mervik]\r\nZ4BlockingStats=9\r\n";
    sync_->fetched_local = "[Corvil]\r\nABTests=fetched\r\n";
    SetCorvilSyncModuleForTests(sync_);
    for (const wchar_t* folder : {kSetup, kSfx}) {
      Put(std::wstring(folder) + L"\\config.def", "[Mervik]\r\nZ4BlockingStats=7\r\nCancelableInstall=1\r\n");
      Put(std::wstring(folder) + L"\\config.ini", "[Corvil]\r\nABTests=old\r\n");
      PutServers(folder, "CorvilUrl=https://cfg.dorad.test/sync\n");
    }
    Put(L"C:\\In\\my.def", "[Mervik]\r\nZ4BlockingStats=3\r\nCancelableInstall=1\r\n");
    Put(L"C:\\In\\my.ini", "[Corvil]\r\nABTests=command\r\n");
  }
  void TearDown() override {
    SetCorvilSyncModuleForTests(nullptr);
    process_->Shutdown();
    process_.reset();
    machine_test::TearDown();
  }

  // A run of `start_mode` with `options` on its command line, its store's setup folder as the mode has it.
  void Start(int start_mode, const std::wstring& options) {
    MervikState& state = process_->state();
    state.start_mode = start_mode;
    state.command_line = CommandLine(L"C:\\Sfx\\mervik.exe " + options);
    state.container_folder = IsSfxStartMode(start_mode) ? kSfx : L"";
    store().SetSetupFolder(IsSfxStartMode(start_mode) ? kSfx : kSetup);
  }
  LocalStorage& store() { return *process_->local_storage(); }

  std::unique_ptr<MervikProcess> process_;
  std::shared_ptr<testing::FakeCorvilSync> sync_;
};

TEST_F(LoadConfig, ASelfExtractingStartTakesTheCommandLinesFilesAndAsksNoRemoteConfiguration) {
  Start(2, L"/configdef:C:\\In\\my.def /configini:C:\\In\\my.ini");
  process_->LoadConfig(-1);
  EXPECT_EQ(sync_->inits, 0);
  EXPECT_EQ(store().z4_blocking_stats, 3);
  EXPECT_EQ(Text(L"C:\\Sfx\\config.def"), Text(L"C:\\In\\my.def"));
  EXPECT_EQ(Text(L"C:\\Sfx\\config.ini"), Text(L"C:\\In\\my.ini"));
  EXPECT_EQ(store().ab_tests, L"command");
}

TEST_F(LoadConfig, CommandLineFilesThatAreTheFoldersOwnStayWhole) {
  const std::string definitions = Text(L"C:\\Sfx\\config.def");
  const std::string local = Text(L"C:\\Sfx\\config.ini");
  Start(2, L"/configdef:c:\\sfx\\CONFIG.DEF /configini:C:\\Sfx\\config.ini");
  process_->LoadConfig(-1);
  EXPECT_EQ(Text(L"C:\\Sfx\\config.def"), definitions);
  EXPECT_EQ(Text(L"C:\\Sfx\\config.ini"), local);
  EXPECT_EQ(store().z4_blocking_stats, 7);
}

TEST_F(LoadConfig, ASelfExtractingStartFetchesAndTheCommandLinesConfigIniWins) {
  for (const bool with_ini : {false, true}) {
    SCOPED_TRACE(with_ini);
    Put(L"C:\\Sfx\\config.ini", "[Corvil]\r\nABTests=old\r\n");
    Start(3, with_ini ? L"/configini:C:\\In\\my.ini" : L"");
    process_->LoadConfig(-1);
    EXPECT_EQ(sync_->updates, with_ini ? 2 : 1);
    EXPECT_EQ(store().z4_blocking_stats, 9);
    EXPECT_EQ(Text(L"C:\\Sfx\\config.def"), *sync_->fetched_definitions);
    EXPECT_EQ(store().ab_tests, with_ini ? L"command" : L"fetched");
    EXPECT_EQ(process_->corvil_downloader(), nullptr) << "released at the end of the step";
  }
}

TEST_F(LoadConfig, OutsideTheSelfExtractingModesTheCommandLinesFilesAreIgnored) {
  Start(1, L"/configdef:C:\\In\\my.def /configini:C:\\In\\my.ini");
  process_->LoadConfig(-1);
  EXPECT_EQ(store().z4_blocking_stats, 7);
  EXPECT_EQ(store().ab_tests, L"old");
  EXPECT_EQ(Text(std::wstring(kSetup) + L"\\config.def").find("=3"), std::string::npos);
  EXPECT_EQ(sync_->inits, 0);
}

// A run started outside the setup folder: the settings' own config.def names no file there, and every
// module's configuration reads then come from the setup folder's, where the run's options come from.
TEST_F(LoadConfig, OutsideTheSelfExtractingModesTheSettingsReadTheSetupFoldersConfigDef) {
  const auto read = [] {
    std::int32_t value = -1;
    if (settings::AcquireSettingsModule()->GetPropertyOrDefaultInt32(
            settings::PropertyPath(L"pxdef://config/Mervik/Z4BlockingStats"), &value) != 0) {
      return -1;
    }
    return value;
  };
  const auto module = settings::AcquireSettingsModule();
  settings::IStorePaths& paths = module->GetStorePaths();
  const settings::PropertyPath store = settings::MakePropertyPath(settings::DefinitionStore, L"config", L"", L"");
  const std::wstring before = paths.ResolveStorePath(store);
  // Where a host started from C:\Elsewhere looks.
  paths.AddStorePath(settings::DefinitionStore, L"config", L"C:\\Elsewhere\\config.def");
  module->InvalidatePropertyCache();
  ASSERT_NE(read(), 7);
  Start(1, L"");
  process_->LoadConfig(-1);
  EXPECT_EQ(read(), 7);
  EXPECT_TRUE(ini::same_name(paths.ResolveStorePath(store), std::wstring(kSetup) + L"\\config.def"));
  paths.AddStorePath(settings::DefinitionStore, L"config", before);
}

TEST_F(LoadConfig, AnEditionChangeFetchesForLaterAndTheSameEditionReadsTheSetupFolder) {
  process_->setup_state().setup_ini.real_edition = 12;
  Start(1, L"");
  process_->LoadConfig(12);
  EXPECT_EQ(sync_->inits, 0);
  EXPECT_EQ(process_->corvil_downloader(), nullptr);
  EXPECT_EQ(store().z4_blocking_stats, 7);

  process_->LoadConfig(14);
  EXPECT_EQ(sync_->updates, 1);
  EXPECT_NE(sync_->parameters_callback, nullptr);
  ASSERT_NE(process_->corvil_downloader(), nullptr);
  EXPECT_EQ(store().z4_blocking_stats, 9) << "the downloader loaded what it fetched";
  EXPECT_NE(Text(std::wstring(kSetup) + L"\\config.def").find("=7"), std::string::npos) << "moved only later";
  EXPECT_TRUE(files::file_exists(process_->corvil_downloader()->temporary_file()));
}

TEST_F(LoadConfig, CancellingIsAllowedOnlyInASelfExtractingStartWithoutAnInstalledProduct) {
  struct Case {
    int start_mode;
    bool installed;
    bool cancelable;
  };
  for (const Case c : {Case{2, false, true}, Case{2, true, false}, Case{1, false, false}}) {
    SCOPED_TRACE(std::to_string(c.start_mode) + (c.installed ? " installed" : ""));
    process_->state().product_installed = c.installed;
    Start(c.start_mode, L"/configdef:C:\\In\\my.def");
    process_->LoadConfig(-1);
    EXPECT_EQ(store().cancelable_install, c.cancelable);
  }
}

// The store logs a config.def it cannot read and keeps its defaults; the loader goes on.
TEST_F(LoadConfig, AConfigDefThatCannotBeReadIsLoggedAndTheDefaultsStay) {
  struct Case {
    int start_mode;
    const wchar_t* options;
    const char* text;
  };
  files::delete_file(std::wstring(kSetup) + L"\\config.def", 1);
  for (const Case c : {Case{2, L"/configdef:C:\\In\\missing.def", "Error reading 'C:\\In\\missing.def'!"},
                       Case{1, L"", "Error reading 'C:\\P\\setup\\config.def'!"}}) {
    SCOPED_TRACE(c.text);
    log::testing::calls().clear();
    Start(c.start_mode, c.options);
    EXPECT_NO_THROW(process_->LoadConfig(-1));
    EXPECT_EQ(plx::mervik::testing::Logged(c.text), 1u);
  }
}

TEST_F(LoadConfig, TheLanguageIsResolvedAmongTheSupportedOnes) {
  struct Case {
    const char* languages;
    std::uint16_t asked;
    std::set<std::uint16_t> supported;
    std::uint16_t chosen;
  };
  const Case cases[] = {{"all", 1049, {}, 1049}, {"1031,1036", 1036, {1031, 1036}, 1036},
                        {"1031,1036", 1049, {1031, 1036}, 1031}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languages);
    Put(std::wstring(kSetup) + L"\\config.def", std::string("[Mervik]\r\nSupportedLanguages=") + c.languages + "\r\n");
    store().supported_languages.clear();
    process_->state().mLanguage = c.asked;
    Start(1, L"");
    process_->LoadConfig(-1);
    EXPECT_EQ(store().supported_languages, c.supported);
    EXPECT_EQ(process_->state().mLanguage, c.chosen);
    EXPECT_EQ(store().language, c.chosen);
  }
}

}  // namespace
}  // namespace plx::mervik
