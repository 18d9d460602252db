#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "base/ini/ini_values.h"
#include "engine/operations/config/clear_edition.h"
#include "engine/operations/tests/operations_fixture.h"
#include "engine/process/groups/group_definitions.h"
#include "framework/exceptions/exceptions.h"
#include "offers/product_manager.h"
#include "packages/descriptions/package_info.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "services/compat/comp_checker_impl.h"

namespace plx::mervik::testing {
namespace {

class Initialize : public OperationsTest {};

// The setup state of an installed product: editions, identity and a psh value.
void InstalledState(SetupIni& ini) {
  ini.edition = 1;
  ini.real_edition = 12;
  ini.sub_edition = L"state-sub";
  ini.cookie = L"state-cookie";
  ini.build_id = L"state-build";
  ini.psh = L"state-psh";
}

struct InitCase {
  const char* name;
  int start_mode;
  int operation;
  std::wstring command_line;
  bool installed_state;  // the setup state holds an installed product
  bool delayed;          // the setup state's delayed-installation flag
  bool program_loaded;   // the package engine has the program part
  std::int32_t edition;
  std::wstring sub_edition;
  std::int32_t install_type;
  std::int32_t delayed_phase;
  std::wstring setup_folder;
  std::wstring cookie, build_id, psh;
};

TEST_F(Initialize, EditionsIdentityInstallTypeAndPhaseFollowTheStartAndTheSetupState) {
  const std::vector<InitCase> cases = {
      {"clear start without state", 14, 6, L"", false, false, false, 12, L"", 5, 0, kSfx, L"", L"", L""},
      {"clear start with state", 15, 6, L"", true, false, false, 12, L"state-sub", 5, 0, kSfx, L"state-cookie",
       L"state-build", L"state-psh"},
      {"update_program with edition", 1, 10, L"/edition:19 /sub_edition:cmd-sub", true, false, false, 19, L"cmd-sub", 2,
       0, kSetup, L"state-cookie", L"state-build", L"state-psh"},
      {"repair with edition", 1, 5, L"/edition:19 /sub_edition:cmd-sub", true, false, false, 12, L"state-sub", 4, 0,
       kSetup, L"state-cookie", L"state-build", L"state-psh"},
      {"cookie without build_id", 1, 1, L"/cookie:cmd-cookie", true, false, false, 12, L"state-sub", 1, 0, kSetup,
       L"cmd-cookie", L"state-build", L"state-psh"},
      {"install without psh", 2, 2, L"", true, false, false, -1, L"", 1, 0, kSfx, L"state-cookie", L"state-build",
       L""},
      {"install with psh", 2, 2, L"/psh:cmd-psh", true, false, false, -1, L"", 1, 0, kSfx, L"state-cookie",
       L"state-build", L"cmd-psh"},
      {"finishing without the delayed flag", 16, 18, L"", true, false, true, 12, L"state-sub", 1, 2, kSetup,
       L"state-cookie", L"state-build", L"state-psh"},
      {"self-extracting start with the delayed flag", 3, 2, L"/edition:24", true, true, false, 24, L"", 1, 1, kSfx,
       L"state-cookie", L"state-build", L""},
      {"self-extracting start without state", 2, 2, L"", false, true, false, -1, L"", 1,
       1, kSfx, L"", L"", L""},
      {"definitions update", 12, 7, L"", true, false, false, 12, L"state-sub", 2, 0, kSetup, L"state-cookie",
       L"state-build", L"state-psh"},
      {"plain start with the program loaded", 1, 1, L"", true, false, true, 12, L"state-sub", 2, 0, kSetup,
       L"state-cookie", L"state-build", L"state-psh"},
      {"plain start without the program", 1, 1, L"", true, false, false, 12, L"state-sub", 1, 0, kSetup,
       L"state-cookie", L"state-build", L"state-psh"},
      {"change groups", 5, 1, L"", true, false, true, 12, L"state-sub", 3, 0, kSetup, L"state-cookie",
       L"state-build", L"state-psh"},
      {"uninstall", 1, 6, L"", true, false, true, 12, L"state-sub", 5, 0, kSetup, L"state-cookie", L"state-build",
       L"state-psh"},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewProcess();
    if (c.installed_state) InstalledState(ini());
    ini().delayed_needed = c.delayed;
    if (c.program_loaded) process().pkg_engine()->FindOrCreatePart(L"program");
    Start(c.start_mode, c.operation, c.command_line);

    process().Initialize(nullptr);

    EXPECT_EQ(storage().edition, c.edition);
    EXPECT_EQ(storage().sub_edition, c.sub_edition);
    EXPECT_EQ(storage().install_type, c.install_type);
    EXPECT_EQ(storage().delayed_phase, c.delayed_phase);
    EXPECT_EQ(storage().GetSetupFolder(), c.setup_folder);
    EXPECT_EQ(state().cookie, c.cookie);
    EXPECT_EQ(state().build_id, c.build_id);
    EXPECT_EQ(state().psh, c.psh);
    EXPECT_EQ(storage().cookie, c.cookie);
    const bool clear = c.start_mode == 14 || c.start_mode == 15;
    EXPECT_EQ(storage().product_name_override, clear ? L"Clear" : L"");
    EXPECT_EQ(storage().product_title_override, clear ? branding::GetThisVavovoravName() + L" Clear" : L"");
  }
}

TEST(ClearEdition, TheSecondBrandAssumesSixteenEveryOtherTwelve) {
  EXPECT_EQ(DefaultClearEdition(branding::Brand::xal), 16);
  EXPECT_EQ(DefaultClearEdition(branding::Brand::dorad), 12);
  EXPECT_EQ(DefaultClearEdition(branding::Brand::tolvar), 12);
  EXPECT_EQ(DefaultClearEdition(branding::GetThisBrand()), 12) << "the tests run as the first brand";
}

TEST_F(Initialize, FoldersIdentityMachineAndRepositoryGoToTheLocalStorage) {
  InstalledState(ini());
  ini().guid = L"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  ini().guid_created = 1700000000;
  ASSERT_TRUE(ini::write_string(std::wstring(kSetup) + L"\\servers.def", L"servers", L"repoid", L"repo-77"));
  Start(4, 1, L"/debug /stored_settings:C:\\S.dat");
  state().mLanguage = 1031;

  process().Initialize(nullptr);

  EXPECT_EQ(storage().language, 1031);
  EXPECT_EQ(storage().program_folder, kProgram);
  EXPECT_EQ(storage().data_folder, state().mSymbols.ExpandPath(L"%RWPATH%"));
  EXPECT_TRUE(storage().control_panel_start);
  EXPECT_EQ(storage().installation_guid, ini().guid);
  EXPECT_EQ(storage().installation_guid_created, 1700000000);
  EXPECT_EQ(storage().repository_id, L"repo-77");
  EXPECT_EQ(storage().stored_settings, L"C:\\S.dat");
  EXPECT_TRUE(storage().debug);
  EXPECT_TRUE(ini().debug) << "the setup state takes the run's debug flag";
  ASSERT_EQ(storage().machine_id.size(), 64u);
  for (const wchar_t c : storage().machine_id) {
    EXPECT_TRUE(std::iswdigit(c) || (c >= L'A' && c <= L'F')) << static_cast<int>(c);
  }
  EXPECT_EQ(storage().current_edition, 12);
  EXPECT_EQ(process().current_edition(), 12);
  EXPECT_EQ(state().edition_at_start, 12);
  EXPECT_EQ(storage().progress, process().progress());
  const auto* checker = dynamic_cast<const CompCheckerImpl*>(storage().compatibility_checker.get());
  ASSERT_TRUE(checker);
  EXPECT_EQ(checker->storage(), &storage());
  EXPECT_FALSE(checker->z4_migration());
}

TEST_F(Initialize, NoServersDefLeavesTheRepositoryIdEmpty) {
  Start(1, 1);
  storage().repository_id = L"before";
  process().Initialize(nullptr);
  EXPECT_EQ(storage().repository_id, L"");
}

TEST_F(Initialize, PartVersionsComeFromThePackageEngineUnlessTheProductIsManaged) {
  PartInfo* program = process().pkg_engine()->FindOrCreatePart(L"program");
  program->installed.version = 0x11020100;
  program->latest.version = 0x11030200;
  PartInfo* definitions = process().pkg_engine()->FindOrCreatePart(L"vps");
  definitions->installed.version = 0x00004E20;
  definitions->latest.version = 0x00004E21;
  Start(1, 1);
  process().Initialize(nullptr);
  EXPECT_EQ(storage().current_program_version, 0x11020100u);
  EXPECT_EQ(storage().latest_program_version, 0x11030200u);
  EXPECT_EQ(storage().current_definitions_version, 0x00004E20u);
  EXPECT_EQ(storage().latest_definitions_version, 0x00004E21u);

  NewProcess();
  process().pkg_engine()->FindOrCreatePart(L"program")->latest.version = 0x11030200;
  Start(1, 1);
  state().managed = true;
  process().Initialize(nullptr);
  EXPECT_EQ(storage().latest_program_version, 0xFFFFFFFFu);
}

TEST_F(Initialize, ADelayedInstallationsFirstRecordGivesTheStartAndProgressTypes) {
  ini().delayed_needed = true;
  DelayedPhase first;
  first.setup_start_type = SetupStartType::ShellIcon;
  first.setup_progress_type = SetupProgressType::Nag;
  ini().SetDelayedPhase(1, first);
  Start(16, 18);
  process().Initialize(nullptr);
  EXPECT_EQ(storage().start_type, 4);
  EXPECT_EQ(storage().progress_type, 3);

  // Without the flag the record is not read.
  ini().delayed_needed = false;
  process().Initialize(nullptr);
  EXPECT_EQ(storage().start_type, state().setup_start_type);
  EXPECT_EQ(storage().progress_type, state().progress_type);
}

TEST_F(Initialize, TheDefinitionsComponentTreesAreCopied) {
  auto definitions = std::make_unique<GroupDefinitions>();
  definitions->selectionTrees[L"program"].name = L"root";
  GroupDefinitions* kept = definitions.get();
  process().SetGroupDefinitions(std::move(definitions));
  Start(1, 1);
  process().Initialize(nullptr);
  ASSERT_TRUE(storage().selection_trees);
  ASSERT_EQ(storage().selection_trees->count(L"program"), 1u);
  EXPECT_EQ(storage().selection_trees->at(L"program").name, L"root");
  kept->selectionTrees[L"program"].name = L"changed";
  EXPECT_EQ(storage().selection_trees->at(L"program").name, L"root") << "a copy, not the definitions' own";
}

TEST_F(Initialize, TheOffersArePreparedWithTheConfiguredStatesAndAReplacedCheckerIsReleased) {
  ASSERT_TRUE(ini::write_string(std::wstring(kSetup) + L"\\config.def", L"Offers.Kelvane", L"DefaultState", L"0"));
  Start(1, 1, L"/Z4migration");
  process().Initialize(nullptr);
  ASSERT_TRUE(storage().offer_manager);
  EXPECT_EQ(storage().offer_manager->products().size(), 3u);
  EXPECT_EQ(storage().offer_manager->GetProduct(offering::Kelvane::kId)->state, 0);
  EXPECT_EQ(storage().offer_manager->GetProduct(offering::GoogleToolbar::kId)->state, 1);
  const auto* checker = dynamic_cast<const CompCheckerImpl*>(storage().compatibility_checker.get());
  ASSERT_TRUE(checker);
  EXPECT_TRUE(checker->z4_migration());
  const std::weak_ptr<CompChecker> first = storage().compatibility_checker;
  process().Initialize(nullptr);
  EXPECT_TRUE(first.expired());
}

// The store logs a configuration it cannot read and keeps its defaults: the initialisation goes on.
TEST_F(Initialize, AConfigurationThatCannotBeReadLeavesTheStoresDefaultsAndTheInitialisationGoesOn) {
  ASSERT_TRUE(DeleteFileW((std::wstring(kSetup) + L"\\config.def").c_str()));
  InstalledState(ini());
  Start(1, 5);
  EXPECT_NO_THROW(process().Initialize(nullptr));
  EXPECT_EQ(storage().install_type, 4);
  EXPECT_EQ(storage().current_edition, 12);
  EXPECT_TRUE(storage().offer_manager) << "the offers come after the configuration";
  EXPECT_TRUE(storage().compatibility_checker);
}

}  // namespace
}  // namespace plx::mervik::testing
