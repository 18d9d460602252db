// The product installation on a fresh machine short of the package work: the program folder's access list
// by Windows version, a folder occupied by a plain file, a case-sensitive data folder, a descriptor that does
// not convert, the repair entry, the phases of a delayed installation and its groups kept out of the run, the
// outcome for the outro page and the start and end reports (the release run's files come with the end-to-end
// runs of the real program).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/files/directories/directories.h"
#include "engine/operations/tests/operation_doubles.h"
#include "engine/operations/tests/product_run_fixture.h"
#include "engine/progress/progress_callback.h"
#include "settings/product_paths/product_paths.h"
#include "engine/process/groups/group_maps.h"
#include "offers/local_storage.h"
#include "packages/engine/shutdown_blocker.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"
#include "telemetry/stats/mervik_stats.h"
#include "tests/support/case_sensitive_dirs.h"
#include "tests/support/dacl_bytes.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

constexpr std::uint32_t kDefinitionsMissing = 0xA10C;
constexpr std::uint32_t kCaseSensitive = 0xA10D;
constexpr wchar_t kRunOnce[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// The shutdown block recorded (the test program carries no engine library), and the program folder's
// descriptor replaced when a test asks.
class InstallProcess : public testing::RecordsStatistics<> {
 public:
  std::unique_ptr<ShutdownBlockReason> BlockShutdown(std::int32_t reason, std::uint16_t) override {
    blocks.push_back(reason);
    return nullptr;
  }
  std::wstring ProgramFolderSddl() const override { return sddl.empty() ? MervikProcess::ProgramFolderSddl() : sddl; }
  std::vector<std::int32_t> blocks;
  std::wstring sddl;
};

class Installation : public testing::OperationsRun<InstallProcess> {
 protected:
  // A fresh machine: the product's folders are not there yet.
  void SetUp() override {
    OperationsRun::SetUp();
    std::filesystem::remove_all(machine().host_c("Program Files/Dorad Software/Dorad"));
  }
  int Install() { return process().SgwInstall(&store(), nullptr); }
  LocalStorage& store() { return *process().local_storage(); }
  std::wstring Expand(const wchar_t* symbol) { return state().mSymbols.ExpandPath(symbol); }
  static std::wstring RepairEntry() {
    std::wstring value;
    return registry::get_string(HKEY_LOCAL_MACHINE, kRunOnce, L"PxRepair", value) ? value : L"<none>";
  }
  static void MarkCaseSensitive(const std::wstring& directory) {
    ASSERT_TRUE(files::create_directories(directory));
    ASSERT_TRUE(plx::testing::mark_case_sensitive(directory));
  }
};

// Windows keeps its version record for the process, so the machine runs the default profile (Windows 10)
// and the other versions are the table's.
TEST(ProgramFolderAccessList, TheDescriptorFollowsTheWindowsVersion) {
  const wchar_t kBase[] = L"O:BAG:BAD:P(A;CIOI;FA;;;SY)(A;CIOI;FA;;;BA)(A;CIOI;FRFX;;;BU)";
  const std::wstring app_containers = std::wstring(kBase) + L"(A;CIOI;FRFX;;;AC)";
  const std::wstring restricted = app_containers + L"(A;CIOI;FRFX;;;S-1-15-2-2)";
  struct Row {
    DWORD major, minor;
    std::wstring sddl;
  };
  const Row rows[] = {{11, 0, restricted}, {10, 0, restricted}, {6, 3, app_containers},
                      {6, 2, app_containers}, {6, 1, kBase}, {6, 0, kBase}};
  for (const Row& row : rows) {
    EXPECT_EQ(MervikProcess::ProgramFolderSddlFor(row.major, row.minor), row.sddl) << row.major << "." << row.minor;
  }
}

TEST_F(Installation, APlainFileInThePlaceOfTheProgramFolderGivesWayToTheProtectedFolder) {
  const std::wstring program = Expand(L"%ROPATH%");
  ASSERT_TRUE(files::create_directories(program.substr(0, program.rfind(L'\\'))));
  const HANDLE occupying = CreateFileW(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(occupying, INVALID_HANDLE_VALUE);
  CloseHandle(occupying);

  // No definitions are loaded, so the run stops at the action collection, after the folders were made.
  EXPECT_EQ(Install(), 4);
  EXPECT_EQ(process().error_code(), kDefinitionsMissing);
  ASSERT_TRUE(files::directory_exists(program));
  EXPECT_EQ(plx::testing::FileDaclBytes(program.c_str()),
            plx::testing::SddlDaclBytes(MervikProcess::ProgramFolderSddlFor(10, 0).c_str()));
  EXPECT_TRUE(files::directory_exists(Expand(L"%RWPATH%")));
  EXPECT_TRUE(files::directory_exists(Expand(L"%SETUPPATH%")));
  EXPECT_EQ(testing::LoggedContaining("CreatePath("), 0u);
}

TEST_F(Installation, ACaseSensitiveDataFolderEndsTheInstallationBeforeAnythingIsCreated) {
  const std::wstring data = Expand(L"%RWPATH%");
  MarkCaseSensitive(data);

  EXPECT_EQ(Install(), 4);
  EXPECT_EQ(process().error_code(), kCaseSensitive);
  EXPECT_EQ(Logged(platform::to_utf8(L"Install directory '" + data + L"' is case-sensitive which is not supported."),
                   log::level::error),
            1u);
  EXPECT_FALSE(files::directory_exists(Expand(L"%ROPATH%")));
  EXPECT_FALSE(files::directory_exists(Expand(L"%SETUPPATH%")));
  EXPECT_TRUE(store().result_failed);
  EXPECT_EQ(store().result_code, kCaseSensitive);
  EXPECT_EQ(store().result_kind, 1);
  EXPECT_EQ(testing::LoggedContaining("Performing uninstall"), 0u);
  // The block, the start and end reports and the statistics happen on this path too.
  EXPECT_EQ(process().blocks, std::vector<std::int32_t>{10107});
  EXPECT_EQ(JsonEvents(2), (std::vector<std::string>{"70.3", "70.4"}));
  // The start carries the session alone, the end the session's statistics with the installation's result.
  for (const auto& post : json_collector().Posts()) {
    const Json::Value& mervik = post.envelope["mervik"];
    EXPECT_EQ(mervik["session_id"].asString(), platform::to_utf8(state().analytics_client_id));
    if (post.id() == "70.3") {
      EXPECT_EQ(mervik.size(), 1u);
    } else {
      EXPECT_EQ(mervik["status"].asUInt(), kCaseSensitive);
    }
  }
  ASSERT_EQ(process().operation_results.size(), 1u);
  EXPECT_EQ(process().operation_results[0].second, kCaseSensitive);
  EXPECT_EQ(process().event_reports, std::vector<std::string>{"install_progress_start"});
  // Without the product's service the repair stays for the next logon.
  EXPECT_EQ(RepairEntry(), L"\"" + Expand(L"%SETUPPATH%") + L"\\mervik.exe\" /instop:repair /wait");
}

TEST_F(Installation, AProgramFolderDescriptorThatCannotBeConvertedFailsTheInstallation) {
  process().sddl = L"O:BAG:BAD:P(A;CIOI;NOT-A-RIGHT;;;SY)";

  EXPECT_EQ(Install(), 4);
  EXPECT_NE(process().error_code(), 0u);
  EXPECT_NE(process().error_code(), kDefinitionsMissing) << "the package work never starts";
  EXPECT_FALSE(files::directory_exists(Expand(L"%ROPATH%"))) << "never made with default security";
  EXPECT_EQ(testing::LoggedContaining("cannot be converted", log::level::error), 1u);
  EXPECT_EQ(store().result_code, process().error_code());
}

// The repair at the next logon stays unless the product's service runs (a service of another program stays
// start-pending on this machine, so only the staying side is shown here).
TEST_F(Installation, TheRepairEntryStaysWithoutARunningProductService) {
  std::ofstream(machine().host_c("Windows/System32/x.exe"), std::ios::binary) << "MZ";
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered);
    if (registered) {
      SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
      ASSERT_NE(manager, nullptr);
      SC_HANDLE service = CreateServiceW(manager, branding::GetThisLegacyVavovoravName().c_str(), nullptr,
                                         SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                         SERVICE_ERROR_NORMAL, L"C:\\Windows\\System32\\x.exe", nullptr, nullptr,
                                         nullptr, nullptr, nullptr);
      ASSERT_NE(service, nullptr) << GetLastError();
      CloseServiceHandle(service);
      CloseServiceHandle(manager);
      ASSERT_TRUE(systools::ServiceExists(branding::GetThisLegacyVavovoravName()));
    }
    EXPECT_EQ(Install(), 4);
    EXPECT_EQ(RepairEntry(), L"\"" + Expand(L"%SETUPPATH%") + L"\\mervik.exe\" /instop:repair /wait");
  }
}

struct DelayedRow {
  const char* name;
  int start_mode;
  int setup_start_type;
  std::vector<std::wstring> selected;
  std::set<std::wstring> phase1, phase2;
  UiStartType ui;
  SetupStartType stored_start_type;
};

TEST_F(Installation, ADelayedInstallationRecordsItsPhasesAndDeselectsTheirGroupsEverywhere) {
  const DelayedRow rows[] = {
      {"silent, all three", 3, 2, {L"qis_gen_gui", L"qis_gui_cef", L"qis_cmp_kelvane", L"qis_core"},
       {L"qis_gen_gui", L"qis_gui_cef"}, {L"qis_cmp_kelvane"}, UiStartType::Silent, SetupStartType::Silent},
      {"silent, none of them", 3, 2, {L"qis_core"}, {}, {}, UiStartType::Silent, SetupStartType::Silent},
      {"wizard, one of phase 1", 2, 1, {L"qis_gui_cef", L"qis_core"}, {L"qis_gui_cef"}, {}, UiStartType::Welcome,
       SetupStartType::Progress},
  };
  for (const DelayedRow& row : rows) {
    SCOPED_TRACE(row.name);
    log::testing::calls().clear();
    ini().delayed_phases.clear();
    ini().SetDelayedInstallation(true);
    state().start_mode = row.start_mode;
    state().setup_start_type = row.setup_start_type;
    store().start_type = row.setup_start_type;
    store().progress_type = 3;
    for (auto* maps : {&state().selected_groups, &state().initial_selected_groups, &store().selected_groups}) {
      ObjectMap& program = PartMap(*maps, L"program");
      program = ObjectMap(false);
      for (const std::wstring& group : row.selected) program.Select(group);
    }

    Install();

    for (const auto& [phase, groups] : {std::pair{1, row.phase1}, std::pair{2, row.phase2}}) {
      DelayedPhase record;
      ASSERT_TRUE(ini().GetDelayedPhase(static_cast<std::uint8_t>(phase), record)) << phase;
      EXPECT_EQ(record.components, groups) << phase;
      EXPECT_EQ(record.ui_start_type, row.ui) << phase;
      EXPECT_EQ(record.setup_progress_type, SetupProgressType::Nag) << phase;
      EXPECT_EQ(record.setup_start_type, row.stored_start_type) << phase;
    }
    for (const wchar_t* group : {L"qis_gen_gui", L"qis_gui_cef", L"qis_cmp_kelvane"}) {
      for (auto* maps : {&state().selected_groups, &state().initial_selected_groups, &store().selected_groups}) {
        EXPECT_FALSE(PartMap(*maps, L"program").IsSelected(group)) << platform::to_utf8(group);
      }
    }
    EXPECT_TRUE(PartMap(state().selected_groups, L"program").IsSelected(L"qis_core"));
    EXPECT_EQ(testing::LoggedContaining("was delayed into phase 1.5.", log::level::warning), row.phase1.size());
    EXPECT_EQ(testing::LoggedContaining("was delayed into phase 2.", log::level::warning), row.phase2.size());
  }
}

// The hub's main range as the installation sets it.
class RangeRecorder : public ProgressCallback {
 public:
  bool SetRange0(std::uint32_t low, std::uint32_t high) override {
    ranges.push_back((std::uint64_t{high} << 32) | low);
    return ProgressCallback::SetRange0(low, high);
  }
  std::vector<std::uint64_t> ranges;
};

// `count` registry actions of one kind on distinct values, as an action list of `op`.
std::string RegistryActions(const char* op, const char* prefix, int count) {
  const std::string key = "<root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Acme\\Counted</key>";
  std::string list = std::string("<action-list op='") + op + "'>";
  for (int i = 0; i < count; ++i) {
    const std::string name = "<name>" + std::string(prefix) + std::to_string(i) + "</name>";
    list += std::string(op) == "install"
                ? "<registry-set-value order='20'>" + key + name + "<value-string>x</value-string></registry-set-value>"
                : "<registry-delete-value order='20'>" + key + name + "</registry-delete-value>";
  }
  return list + "</action-list>";
}

// Three packages to install (two of the program's groups and the setup's; the definitions part ships none),
// 100 install actions over two groups and 20 uninstall actions of an installed group the selection drops:
// 30 units per package, one per action and 150 fixed, doubled when a finishing run is to follow. The mirror
// takes the installation's percentage pair meanwhile.
TEST_F(Installation, TheProgressRangeCountsPackagesActionsAndTheDelayedHalf) {
  const std::string program =
      "<products><pkg-defs><pkg name='pa'><group name='A'/></pkg><pkg name='pb'><group name='B'/></pkg>"
      "<pkg name='pold'><group name='Old'/></pkg></pkg-defs><part-defs><part type='program'><pkg-list>"
      "<pkg name='pa'/><pkg name='pb'/><pkg name='pold'/></pkg-list></part></part-defs><group-defs>"
      "<group name='A'>" + RegistryActions("install", "a", 60) + "</group>"
      "<group name='B'>" + RegistryActions("install", "b", 40) + "</group>"
      "<group name='Old'>" + RegistryActions("uninstall", "old", 20) + "</group></group-defs></products>";
  process().PkgLoadProductInfo(L"program", std::vector<std::uint8_t>(program.begin(), program.end()));
  ASSERT_NE(process().group_definitions(), nullptr);
  ASSERT_EQ(testing::LoadOneGroupPart(process(), "setup", "SetupCore"), 0);
  ASSERT_EQ(testing::LoadOneGroupPart(process(), "vps", "VpsCore"), 0);
  PkgEngine& engine = process().CreatePkgEngine();
  for (const auto& [part, packages] : std::map<std::wstring, std::vector<std::wstring>>{
           {L"setup", {L"pkg_setup"}}, {L"program", {L"pa", L"pb", L"pold"}}}) {
    engine.FindOrCreatePart(part)->latest_packages = packages;
    for (const std::wstring& package : packages) engine.FindOrCreatePackage(package);
  }
  const std::wstring key = ProductPersistentStorageName();
  RangeRecorder hub;
  hub.AddListener(&process());
  store().progress = &hub;

  for (const bool delayed : {false, true}) {
    SCOPED_TRACE(delayed);
    hub.ranges.clear();
    RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    ini().SetDelayedInstallation(delayed);
    state().operation = 2;  // install
    ini().parts[L"program"].groups = {{L"Old", 1}};
    // The pre-installation's evaluation of the groups.
    ASSERT_EQ(process().InitAllGroups({L"setup", L"program", L"vps"}, false), 0u);
    // The user's choice drops the installed group.
    PartMap(state().disabled_groups, L"program").Select(L"Old");

    Install();  // the package copy finds no servers.def: the range is set before it

    EXPECT_EQ(hub.ranges, std::vector<std::uint64_t>{delayed ? 720u : 360u});
    DWORD main = 0xFFFFFFFF;
    EXPECT_TRUE(registry::get_dword(HKEY_CLASSES_ROOT, key.c_str(), L"MervikProgress_Installation_Main", main));
    EXPECT_EQ(main, 0u);
    EXPECT_FALSE(registry::get_dword(HKEY_CLASSES_ROOT, key.c_str(), L"MervikProgress_UpdateSetup_Main", main));
  }
  store().progress = process().progress();
}

// The delayed groups carry no dependency that would keep them unselected, and the action collection
// evaluates the dependencies again: they must still stay out of the actions and packages of this run. Each
// group has its own package and a distinct number of install actions (core 1, gui 2, cef 4, kelvane 8), so
// the range (actions + 30 × (packages + 5), doubled when delayed) names the groups that were collected.
TEST_F(Installation, TheDelayedGroupsStayOutOfTheActionsAndPackagesOfTheRun) {
  const std::pair<const char*, int> groups[] = {
      {"qis_core", 1}, {"qis_gen_gui", 2}, {"qis_gui_cef", 4}, {"qis_cmp_kelvane", 8}};
  std::string packages, list, definitions;
  for (const auto& [group, actions] : groups) {
    const std::string name = group;
    packages += "<pkg name='p_" + name + "'><group name='" + name + "'/></pkg>";
    list += "<pkg name='p_" + name + "'/>";
    definitions += "<group name='" + name + "'>" + RegistryActions("install", group, actions) + "</group>";
  }
  const std::string program = "<products><pkg-defs>" + packages + "</pkg-defs><part-defs><part type='program'>"
                              "<pkg-list>" + list + "</pkg-list></part></part-defs><group-defs>" + definitions +
                              "</group-defs></products>";
  process().PkgLoadProductInfo(L"program", std::vector<std::uint8_t>(program.begin(), program.end()));
  ASSERT_NE(process().group_definitions(), nullptr);
  ASSERT_EQ(testing::LoadOneGroupPart(process(), "setup", "SetupCore"), 0);
  ASSERT_EQ(testing::LoadOneGroupPart(process(), "vps", "VpsCore"), 0);
  PkgEngine& engine = process().CreatePkgEngine();
  PartInfo* part = engine.FindOrCreatePart(L"program");
  for (const auto& [group, actions] : groups) {
    part->latest_packages.push_back(L"p_" + platform::from_utf8(group));
    engine.FindOrCreatePackage(part->latest_packages.back());
  }
  RangeRecorder hub;
  store().progress = &hub;

  const struct {
    bool delayed;
    std::uint64_t range;
    std::set<std::wstring> selected;  // as the actions were collected
  } rows[] = {
      {false, 15 + 30 * (4 + 5), {L"qis_core", L"qis_gen_gui", L"qis_gui_cef", L"qis_cmp_kelvane"}},
      {true, 2 * (1 + 30 * (1 + 5)), {L"qis_core"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.delayed);
    hub.ranges.clear();
    ini().delayed_phases.clear();
    ini().SetDelayedInstallation(row.delayed);
    state().operation = 2;  // install
    // The pre-installation's evaluation: every group selected by default.
    ASSERT_EQ(process().InitAllGroups({L"setup", L"program", L"vps"}, false), 0u);

    Install();  // the package copy finds no servers.def: the range is set before it

    EXPECT_EQ(hub.ranges, std::vector<std::uint64_t>{row.range});
    std::set<std::wstring> selected;
    for (const auto& [group, actions] : groups) {
      const std::wstring name = platform::from_utf8(group);
      if (PartMap(state().selected_groups, L"program").IsSelected(name)) selected.insert(name);
    }
    EXPECT_EQ(selected, row.selected);
  }
  store().progress = process().progress();
}

}  // namespace
}  // namespace plx::mervik
