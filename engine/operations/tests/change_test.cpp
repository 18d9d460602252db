// Changes of the installed groups after a silent installation of a release of the repository builder, run
// in this process so that the change result document can be read: the group states another program left in
// "log\InstallGroups.ini" of the data folder add and remove groups, identical states change nothing, a
// missing package ends the change, another edition reinstalls every group, a group of the current language
// keeps its state, and a file in a folder a standard user can write is not read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/helpers/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "engine/operations/tests/operation_doubles.h"
#include "engine/process/mervik_process.h"
#include "engine/process/tests/logged_lines.h"
#include "engine/process/tests/release_run_fixture.h"
#include "packages/setup_state/setup_ini/setup_ini.h"
#include "platform/base/wide.h"
#include "settings/product_paths/product_paths.h"
#include "system/processes/security/file_security.h"
#include "system/registry/registry_functions.h"
#include "tests/support/network_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::bytes;

constexpr const wchar_t* kProgramFolder = L"C:\\Program Files\\Dorad Software\\Dorad";
constexpr const wchar_t* kSetupFolder = L"C:\\Program Files\\Dorad Software\\Dorad\\setup";
constexpr const wchar_t* kReleaseKey = L"SOFTWARE\\DoradRelease";
constexpr std::uint32_t kNothingToChange = 0xA005;
constexpr std::uint32_t kNotOnTheServers = 0xA404;  // HTTP status 4xx of a package download
constexpr const wchar_t* kAdminsOnly = L"O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";
constexpr const wchar_t* kUsersWrite = L"O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;BU)";
const char kRefused[] = "its folder can be written by other users than the administrators.";

std::vector<std::string> Names(const Json::Value& array) {
  std::vector<std::string> names;
  for (const Json::Value& name : array) names.push_back(name.asString());
  return names;
}

class Change : public testing::ReleaseRun {
 protected:
  // Installs the scripted release whose program part has the groups "extra", "other" and "local" (of the
  // English language) besides its own, then makes "extra" one that is not installed.
  void SetUp() override {
    log::testing::calls().clear();
    // The download retries of a missing package pass quickly.
    Make(true, 50);
    repository_url_ = server_.url("/repo");
    extra_groups_[L"program"] = {{"extra"}, {"other"}, {"local", 1033}};
    WriteScriptedSfx(testing::Version(2000));
    ASSERT_EQ(RunProgram(std::wstring(testing::kSilent) + L" /skip_secure_boot_check"), 0u) << EngineLog();
    RecordInstalledFolders();
    SetupIni ini = State();
    ASSERT_EQ(ini.parts[L"program"].groups[L"qis_extra"], 1);
    ini.parts[L"program"].groups[L"qis_extra"] = 0;
    ASSERT_TRUE(ini.Save());
    ASSERT_TRUE(files::delete_file(FileOf("extra"), 1));
    ASSERT_TRUE(registry::delete_value(HKEY_LOCAL_MACHINE, kReleaseKey, L"extra"));
    requests_after_installation_ = server_.requests().size();
  }
  static std::wstring FileOf(const char* group) {
    return std::wstring(kProgramFolder) + L"\\" + platform::from_utf8(group) + L".txt";
  }
  static std::wstring GroupsFile() { return ProductDataFolder() + L"\\log\\InstallGroups.ini"; }
  // The group states file in "log" of the data folder, that folder with the access list `sddl`.
  static void LeaveGroupStates(const std::string& groups, const wchar_t* sddl = kAdminsOnly) {
    const std::wstring folder = ProductDataFolder() + L"\\log";
    ASSERT_TRUE(files::create_directories(folder));
    ASSERT_TRUE(systools::SetFileSecurityFromSddl(folder, sddl, false));
    const std::string text = "[Groups]\r\n" + groups;
    files::set_file_content(GroupsFile(), text.data(), text.size(), files::content_create_always);
  }
  // The group's file holds its bytes and its registry value is there; false when both are gone.
  static bool Present(const char* group) {
    const std::string expected = std::string("the ") + group + " group";
    std::wstring value;
    const bool has_value = registry::get_string(HKEY_LOCAL_MACHINE, kReleaseKey, platform::from_utf8(group).c_str(), value);
    const bool has_file = files::file_exists(FileOf(group));
    EXPECT_EQ(has_value, has_file) << group << ": the file and the value go together";
    if (has_file) {
      EXPECT_EQ(files::get_file_content(FileOf(group)), bytes(expected.begin(), expected.end()));
    }
    if (has_value) {
      EXPECT_EQ(value, platform::from_utf8(expected));
    }
    return has_file && has_value;
  }
  static SetupIni State() {
    SetupIni ini;
    ini.SetSetupFolder(kSetupFolder, false);
    EXPECT_TRUE(ini.Read());
    return ini;
  }
  // One change run in this process, over this program's module as the engine module (the GUI host needs
  // one); its exit code, with its result document in `document_`.
  std::uint32_t RunChange(const std::wstring& options = L"") {
    MervikProcess process;
    const std::uint32_t code =
        process.Run(GetModuleHandleW(nullptr), (L"mervik.exe /instop:change" + options).c_str());
    document_ = process.operation_summary();
    return code;
  }
  static std::size_t Logged(const std::string& text) { return testing::Logged(text); }

  plx::testing::net::update_server server_;
  std::size_t requests_after_installation_ = 0;
  Json::Value document_;
};

TEST_F(Change, TheGroupStatesLeftInTheDataFolderAddOneGroupAndRemoveAnother) {
  LeaveGroupStates("qis_extra=1\r\nqis_other=0\r\n");
  EXPECT_EQ(RunChange(), 0u);
  EXPECT_TRUE(Present("extra"));
  EXPECT_FALSE(Present("other"));
  EXPECT_TRUE(Present("local"));
  EXPECT_TRUE(files::file_exists(FileOf("program")));
  EXPECT_FALSE(files::file_exists(GroupsFile())) << "the states are taken once";
  EXPECT_EQ(Logged("Change group state: 'qis_extra' to 1."), 1u);
  EXPECT_EQ(Logged("Change group state: 'qis_other' to 0."), 1u);
  EXPECT_EQ(Logged("Product change has started."), 1u);
  EXPECT_EQ(Logged("Set event sending '70.30'."), 1u);
  EXPECT_EQ(Logged("Set event sending '70.31'."), 1u);
  EXPECT_EQ(State().parts[L"program"].groups[L"qis_other"], 0);

  EXPECT_EQ(document_["state"].asString(), "finished");
  EXPECT_EQ(document_["operation"].asString(), "change");
  const Json::Value& finished = document_["finished"];
  EXPECT_TRUE(finished["restart_required"].isInt());
  EXPECT_EQ(finished["restart_required"].asInt(), 0);
  EXPECT_EQ(finished["result"].asUInt(), 0u);
  EXPECT_TRUE(finished["silent"].isBool());
  EXPECT_TRUE(finished["silent"].asBool());
  EXPECT_EQ(Names(finished["added"]), std::vector<std::string>{"qis_extra"});
  EXPECT_EQ(Names(finished["removed"]), std::vector<std::string>{"qis_other"});
  EXPECT_EQ(server_.requests().size(), requests_after_installation_) << "the packages were in the setup folder";
}

TEST_F(Change, StatesThatChangeNothingEndWithNothingToChange) {
  LeaveGroupStates("qis_extra=0\r\nqis_other=1\r\n");
  EXPECT_EQ(RunChange(), kNothingToChange);
  const Json::Value& finished = document_["finished"];
  EXPECT_EQ(finished["result"].asUInt(), kNothingToChange);
  EXPECT_TRUE(finished["added"].isArray());
  EXPECT_EQ(finished["added"].size(), 0u);
  EXPECT_TRUE(finished["removed"].isArray());
  EXPECT_EQ(finished["removed"].size(), 0u);
  EXPECT_FALSE(Present("extra"));
  EXPECT_TRUE(Present("other"));
}

TEST_F(Change, AGroupOfTheCurrentLanguageKeepsItsState) {
  LeaveGroupStates("qis_local=0\r\nqis_other=0\r\n");
  EXPECT_EQ(RunChange(), 0u);
  EXPECT_TRUE(Present("local"));
  EXPECT_FALSE(Present("other"));
  EXPECT_EQ(Logged("Change group state: 'qis_local'"), 0u);
  EXPECT_EQ(Names(document_["finished"]["removed"]), std::vector<std::string>{"qis_other"});
}

TEST_F(Change, GroupStatesInAFolderAStandardUserCanWriteAreNotRead) {
  LeaveGroupStates("qis_extra=1\r\nqis_other=0\r\n", kUsersWrite);
  EXPECT_EQ(RunChange(), kNothingToChange);
  EXPECT_EQ(testing::LoggedContaining(kRefused), 1u);
  EXPECT_TRUE(files::file_exists(GroupsFile())) << "left in place";
  EXPECT_EQ(Logged("Change group state:"), 0u);
  EXPECT_FALSE(Present("extra"));
  EXPECT_TRUE(Present("other"));
}

TEST_F(Change, AnotherEditionInTheGuiStoreReinstallsEverySelectedGroup) {
  const std::int32_t installed = State().real_edition;
  const std::int32_t other = installed == 21 ? 22 : 21;
  ASSERT_TRUE(files::delete_file(FileOf("other"), 1));
  EXPECT_EQ(RunChange(L" /edition:" + std::to_wstring(other)), 0u);
  EXPECT_TRUE(files::file_exists(FileOf("other"))) << "the installed group was installed again";
  EXPECT_FALSE(Present("extra"));
  EXPECT_EQ(State().real_edition, other);
  EXPECT_EQ(document_["finished"]["result"].asUInt(), 0u);
}

// The package engine answers a package the servers do not have (404) with the download's status code.
TEST_F(Change, APackageMissingFromTheSetupFolderAndTheServersEndsTheChange) {
  std::filesystem::remove(machine_->host_c("Program Files/Dorad Software/Dorad/setup/extra_files-21.vpx"));
  ASSERT_FALSE(files::file_exists(std::wstring(kSetupFolder) + L"\\extra_files-21.vpx"));
  LeaveGroupStates("qis_extra=1\r\n");
  plx::testing::net::expectation e;
  e.path = "/repo/extra_files-21.vpx";
  e.times = -1;
  plx::testing::net::answer a;
  a.status = 404;
  server_.expect(e, a);
  EXPECT_EQ(RunChange(), kNotOnTheServers);
  EXPECT_FALSE(Present("extra"));
  EXPECT_GT(server_.requests().size(), requests_after_installation_) << "the package was asked for";
  EXPECT_EQ(document_["finished"]["result"].asUInt(), kNotOnTheServers);
}

// A change started for a session of the product's service shows in the service's task view from its start.
TEST_F(Change, ASessionSeesTheChangeInTheServicesTaskView) {
  const testing::ServiceConnection service("Program Files/Dorad Software/Dorad");
  LeaveGroupStates("qis_other=0\r\n");
  EXPECT_EQ(RunChange(L" /session_id:7"), 0u);
  EXPECT_FALSE(Present("other"));
  const auto tasks = service.tasks();
  ASSERT_FALSE(tasks.empty());
  EXPECT_EQ(tasks.front(), std::make_tuple(7, 1, 1));
  EXPECT_EQ(service.progress().front(), 0) << "the task starts at 0";
}

}  // namespace
}  // namespace plx::mervik
