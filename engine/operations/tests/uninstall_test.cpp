// The uninstallation after an installation the test makes through the install script's actions: what the
// release put on the machine is gone, the reports come in their order whatever the removal did, the links
// below the program folder are swept without leaving it, business editions leave their restart marker, and
// a fresh installation that undoes itself keeps its own error code.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/ini/ini_values.h"
#include "base/root/objects/shared_objects.h"
#include "engine/operations/tests/extraction_fixture.h"
#include "engine/operations/tests/operation_doubles.h"
#include "engine/progress/progress_callback.h"
#include "engine/operations/tests/recorded_tracking.h"
#include "offers/local_storage.h"
#include "packages/engine/shutdown_blocker.h"
#include "platform/files/file_operations.h"
#include "system/registry/registry_functions.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/stats/mervik_stats.h"
#include "tests/support/junctions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

constexpr const wchar_t* kKey = L"SOFTWARE\\Acme\\Shield";
constexpr const char* kProgramHost = "Program Files/Dorad Software/Dorad";

std::wstring InProgram(const std::wstring& name) { return std::wstring(testing::kProgramFolder) + L"\\" + name; }

using testing::Never;

// Blocks no shutdown (the tests have no engine library) but records the reason asked for.
class UninstallProcess : public testing::RecordsStatistics<> {
 public:
  std::vector<std::int32_t> block_reasons;

 protected:
  std::unique_ptr<ShutdownBlockReason> BlockShutdown(std::int32_t reason_id, std::uint16_t) override {
    block_reasons.push_back(reason_id);
    return nullptr;
  }
};

class Uninstall : public testing::ExtractionRun<UninstallProcess> {
 protected:
  void SetUp() override {
    ExtractionRun::SetUp();
    state().edition = 1;
    state().operation = 2;  // the installation the tests make first
    files::create_directories(testing::kProgramFolder);
    process().progress()->AddListener(&listener_);
  }
  void TearDown() override {
    process().progress()->RemoveListener(&listener_);
    ExtractionRun::TearDown();
  }

  // Installs "Main" and "Plain" of the release (with the part's own actions given) and loads the parts the
  // uninstallation evaluates besides it.
  void Install(std::string install_actions = "",
               std::string uninstall_actions =
                   "<commit-extracted-files order='99'><important>true</important></commit-extracted-files>") {
    install_part_actions_ = std::move(install_actions);
    uninstall_part_actions_ = std::move(uninstall_actions);
    Build();
    ASSERT_EQ(RunInstallScript({L"Main", L"Plain"}), 0u);
    for (const auto& [part, group] : {std::pair{"setup", "SetupCore"}, std::pair{"vps", "VpsCore"}}) {
      ASSERT_EQ(testing::LoadOneGroupPart(process(), part, group), 0);
    }
    state().product_installed = true;
    ini().uninstall_timestamp = 0;
  }

  std::vector<std::pair<std::int32_t, std::uint32_t>> Statistics() {
    return process().operation_results;
  }
  LocalStorage& storage() { return *process().local_storage(); }

  testing::FinishListener listener_;
};

TEST_F(Uninstall, RemovesEveryFileFolderAndValueOfTheRelease) {
  const std::string key = "<root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Acme\\Shield</key>";
  Install("<registry-set-value order='60'>" + key + "<name>Path</name><value-string>%ROPATH%</value-string>"
              "</registry-set-value>",
          "<registry-delete-key order='1'>" + key + "</registry-delete-key>"
          "<delete-path order='90'><path>%ROPATH%</path></delete-path>"
          "<commit-extracted-files order='99'><important>true</important></commit-extracted-files>");
  for (const testing::ReleaseFile& f : files_) ASSERT_TRUE(files::file_exists(Destination(f))) << f.name;
  std::wstring text;
  ASSERT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, kKey, L"Path", text));
  state().operation = 1;  // a run started with another operation ends as an uninstallation

  EXPECT_EQ(process().SgwUninstall(&storage(), nullptr), 3);

  EXPECT_EQ(process().error_code(), 0u);
  for (const testing::ReleaseFile& f : files_) EXPECT_FALSE(files::file_exists(Destination(f))) << f.name;
  EXPECT_FALSE(std::filesystem::exists(machine().host_c(kProgramHost)));
  EXPECT_EQ(Logged("Uninstall: links below '" + platform::to_utf8(testing::kProgramFolder) + "' were not searched"), 0u)
      << "a program folder that is gone has no links to sweep";
  EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, kKey, L"Path", text));
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"24.1", "24.2"}));
  // The first statistics still name the operation the run was started with.
  EXPECT_EQ(Statistics(), (std::vector<std::pair<std::int32_t, std::uint32_t>>{{1, 0xA003}, {6, 0}}));
  EXPECT_EQ(process().block_reasons, std::vector<std::int32_t>{ShutdownBlocker::kUninstallingString});
  EXPECT_EQ(listener_.finished, std::vector<std::int32_t>{1});
  EXPECT_EQ(state().operation, 6);
  EXPECT_FALSE(state().product_installed);
  EXPECT_NE(ini().uninstall_timestamp, 0);
  EXPECT_FALSE(storage().result_failed);
  EXPECT_EQ(storage().result_kind, 2) << "removing an installed product needs a restart";
}

TEST_F(Uninstall, ASilentUninstallRunIsDispatchedToBothSlots) {
  Install();
  ASSERT_TRUE(ini::write_string(std::wstring(testing::kSetupFolder) + L"\\Stats.ini", L"Common",
                                L"SilentUninstallEnabled", L"1"));
  state().ParseCommandLine(L"mervik.exe /instop:uninstall /silent");
  ASSERT_EQ(state().operation, 6);
  state().start_mode = 1;
  EXPECT_EQ(process().DispatchOperation(), 0u);
  for (const testing::ReleaseFile& f : files_) EXPECT_FALSE(files::file_exists(Destination(f))) << f.name;
  EXPECT_EQ(Logged("Product pre-uninstallation has started.", log::level::info), 1u);
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"24.1", "24.2"}));
}

TEST_F(Uninstall, EveryGroupIsExcludedButAnImportantOneThatWasExcluded) {
  Install();
  // "Main" is important only for this run's definitions; "Plain" is not.
  auto& groups = process().group_definitions()->partGroups.at(L"program");
  groups.at(L"Main").important = true;
  groups.at(L"Lost").important = true;
  // The evaluation would leave both available; a condition that failed leaves "Lost" excluded.
  groups.at(L"Lost").condition = std::make_shared<Never>();
  ASSERT_EQ(process().PerformUninstall(), 0u);
  const ObjectMap& excluded = state().disabled_groups.at(L"program");
  EXPECT_TRUE(excluded.IsSelected(L"Main"));
  EXPECT_TRUE(excluded.IsSelected(L"Plain"));
  EXPECT_FALSE(excluded.IsSelected(L"Lost"));
  EXPECT_TRUE(state().disabled_groups.at(L"setup").IsSelected(L"SetupCore"));
}

TEST_F(Uninstall, TheLinkSweepDeletesFileLinksOnlyAndSkipsWhatCannotBeOpened) {
  Install();
  ASSERT_TRUE(files::create_directories(L"C:\\Outside"));
  ASSERT_TRUE(files::create_directories(InProgram(L"keep")));
  sign::write_all(machine().host_c("Outside/target.txt").string(), {'t'});
  sign::write_all(machine().host_c(std::string(kProgramHost) + "/keep/plain.txt").string(), {'p'});
  ASSERT_TRUE(CreateSymbolicLinkW(InProgram(L"keep\\file.lnk").c_str(), L"C:\\Outside\\target.txt", 0));
  ASSERT_TRUE(CreateSymbolicLinkW(L"C:\\Outside\\inner.lnk", L"C:\\Outside\\target.txt", 0));
  ASSERT_TRUE(plx::testing::make_junction(InProgram(L"keep\\linked"), L"C:\\Outside"));
  // A name Windows cannot open (the machine's disk holds it, as a damaged file system may): the sweep
  // cannot test it.
  sign::write_all(machine().host_c(std::string(kProgramHost) + "/keep/held?.txt").string(), {'h'});

  EXPECT_EQ(process().SgwUninstall(&storage(), nullptr), 3);

  EXPECT_EQ(GetFileAttributesW(InProgram(L"keep\\file.lnk").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(files::file_exists(InProgram(L"keep\\plain.txt")));
  EXPECT_NE(GetFileAttributesW(InProgram(L"keep\\linked").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(L"C:\\Outside\\inner.lnk"), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(files::file_exists(L"C:\\Outside\\target.txt"));
  const std::string link = platform::to_utf8(InProgram(L"keep\\file.lnk"));
  EXPECT_EQ(Logged("Uninstall: symlink '" + link + "' was successfully deleted.", log::level::notice), 1u);
  const std::string held_path = platform::to_utf8(InProgram(L"keep\\held?.txt"));
  EXPECT_EQ(Logged("Uninstall: '" + held_path + "' was skipped", log::level::warning), 1u);
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"24.1", "24.2"}));
  EXPECT_EQ(Statistics().size(), 2u);
  EXPECT_EQ(listener_.finished, std::vector<std::int32_t>{1});
}

TEST_F(Uninstall, AFailureBeforeAnyActionIsStillReported) {
  Build();  // the setup and definitions parts are not loaded: the evaluation ends the removal
  EXPECT_EQ(process().SgwUninstall(&storage(), nullptr), 4);
  EXPECT_EQ(process().error_code(), 0xA10Cu);
  for (const testing::ReleaseFile& f : files_) EXPECT_FALSE(files::file_exists(Destination(f)));
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"24.1", "24.3"}));
  EXPECT_EQ(Statistics(), (std::vector<std::pair<std::int32_t, std::uint32_t>>{{2, 0xA003}, {6, 0xA10C}}));
  EXPECT_EQ(listener_.finished, std::vector<std::int32_t>{1});
  EXPECT_TRUE(storage().result_failed);
}

TEST_F(Uninstall, ACancelledRemovalAnswersCancelledAndReportsAFailure) {
  Install();
  // The machine's global shutdown: the hub reports the run cancelled to the actions.
  const HANDLE shutdown = root::OpenSharedEvent(EVENT_ALL_ACCESS, FALSE, 0x4007D, TRUE);
  ASSERT_NE(shutdown, nullptr);
  SetEvent(shutdown);
  const int outcome = process().SgwUninstall(&storage(), nullptr);
  ResetEvent(shutdown);
  CloseHandle(shutdown);
  EXPECT_EQ(outcome, 2);
  EXPECT_EQ(process().error_code(), 0xA104u);
  for (const testing::ReleaseFile& f : files_) EXPECT_TRUE(files::file_exists(Destination(f))) << f.name;
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"24.1", "24.3"}));
  EXPECT_TRUE(storage().result_failed);
  EXPECT_EQ(listener_.finished, std::vector<std::int32_t>{1});
}

TEST_F(Uninstall, ARollbackKeepsTheInstallationsErrorCode) {
  Install();
  process().set_error_code(0xA104);  // the installation was cancelled
  EXPECT_EQ(process().UninstallProduct(true), 0u);
  EXPECT_EQ(process().error_code(), 0xA104u);
  EXPECT_TRUE(storage().result_failed);
  for (const testing::ReleaseFile& f : files_) EXPECT_FALSE(files::file_exists(Destination(f)));
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"24.1", "24.2"}));
}

TEST_F(Uninstall, BusinessEditionsWithARestartPendingLeaveAnEmptyRebootMarker) {
  struct Row {
    int edition;
    int installed;  // the setup state's edition, which decides when the run's is unset
    bool reboot;
    bool existing;
    bool marker;
  };
  const Row rows[] = {
      {14, -1, true, false, true},  {17, -1, true, false, true}, {18, -1, true, false, true},
      {20, -1, true, false, true},  {14, -1, false, false, false}, {1, -1, true, false, false},
      {-1, 14, true, false, true},  {-1, 1, true, false, false},  {-1, -1, true, false, false},
      {14, -1, true, true, true},
  };
  const std::wstring marker = std::wstring(testing::kSetupFolder) + L"\\Reboot.txt";
  const std::filesystem::path host = machine().host_c(std::string(kProgramHost) + "/setup/Reboot.txt");
  ASSERT_TRUE(files::create_directories(testing::kSetupFolder));
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.edition << " " << row.installed << " " << row.reboot << row.existing);
    files::delete_file(marker, 1);
    if (row.existing) sign::write_all(host.string(), {'k'});
    state().edition = row.edition;
    ini().real_edition = row.installed;
    state().reboot_needed = row.reboot;
    process().SgwUninstall(&storage(), nullptr);
    ASSERT_EQ(files::file_exists(marker), row.marker);
    if (row.marker) {
      EXPECT_EQ(std::filesystem::file_size(host), row.existing ? 1u : 0u);
    }
    EXPECT_EQ(storage().result_kind, row.reboot ? 2 : 1);
  }
}

TEST_F(Uninstall, ThePartnerHearsOfTheUninstallationOnlyWithAPsh) {
  Install();
  state().psh = L"abc;IRS";
  testing::RecordedTracking tracking;
  ASSERT_EQ(process().PerformUninstall(), 0u);
  const auto reports = tracking.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].psh, "abc;IRS");
  EXPECT_EQ(reports[0].conv_type, "uninstall");

  tracking.Clear();
  state().psh.clear();
  ASSERT_EQ(process().PerformUninstall(), 0u);
  EXPECT_TRUE(tracking.Reports().empty());
}

class PreUninstall : public Uninstall {
 protected:
  void SetUp() override {
    Uninstall::SetUp();
    storage().SetEventManager(std::make_shared<EventManager>(manager_.manager));
    storage().SetProgramFolder(L"C:\\P");
    storage().SetDataFolder(L"C:\\Data");
  }
  event_manager::testing::RecordedManager manager_;
};

TEST_F(PreUninstall, TheServiceLosesItsSelfDefenseAndTheStartIsAnnounced) {
  testing::ServiceConnection service("P");
  state().edition = 7;
  EXPECT_EQ(process().SgwPreUninstall(&storage(), nullptr), 3);
  EXPECT_TRUE(service.bound()) << "the client library's level, from the storage's program folder";
  EXPECT_EQ(service.self_defense(), std::vector<std::int32_t>{3600});
  // The target product code, not the edition, and -1 while there is none.
  auto delivered = manager_.Events();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0]->GetType(), (event_manager::EventType{1, 1, 15}));
  EXPECT_EQ(event_manager::testing::TextParam(*delivered[0], L"productType"), L"-1");
  EXPECT_TRUE(delivered[0]->GetData().empty());

  // Without the client library's switch, only the switch is skipped.
  service.service().plan("without PxsmRpcDisableSelfDefense\n");
  process().TargetProductCode = 14;
  EXPECT_EQ(process().SgwPreUninstall(&storage(), nullptr), 3);
  EXPECT_EQ(service.self_defense().size(), 1u);
  delivered = manager_.Events();
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(event_manager::testing::TextParam(*delivered[1], L"productType"), L"14");
}

TEST_F(PreUninstall, WithoutTheServiceNothingIsSwitchedOrAnnounced) {
  EXPECT_EQ(process().SgwPreUninstall(&storage(), nullptr), 3);
  EXPECT_TRUE(manager_.Events().empty());
}

TEST_F(PreUninstall, TheSurveyIsAskedForInAStartWithAGuiOnly) {
  struct Row {
    int start_mode;
    std::int32_t element;
    std::int32_t suppressed;
    bool asked;
  };
  const Row rows[] = {{2, 7, 0, true}, {1, 7, 0, false}, {3, 7, 0, false}, {2, 0, 0, false}, {2, 7, 1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start_mode);
    log::testing::calls().clear();
    state().start_mode = row.start_mode;
    storage().uninstall_survey_element = row.element;
    storage().survey_suppressed = row.suppressed;
    EXPECT_EQ(process().SgwPreUninstall(&storage(), nullptr), 3);
    // The run has no transport to the product's UI: the request's failure names it and its argument.
    EXPECT_EQ(Logged("SgnErUiRequest: call to app.setup.RunUninstallSurvey ({\"element_id\":7}) has failed"),
              row.asked ? 1u : 0u);
  }
}

}  // namespace
}  // namespace plx::mervik
