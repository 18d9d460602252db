// The update check of an installed product against the local update server: the latest versions and time
// stamps reach the GUI store, setup.ini is saved with the latest records, the regular actions of the
// installed parts run (and no other action), and the add-on's per-user key goes from every loaded user hive
// that has it. With the server gone the check fails with -1 versions and 0 time stamps and the regular
// actions still run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/operations/tests/operation_doubles.h"
#include "engine/operations/tests/product_run_fixture.h"
#include "engine/operations/tests/sfx_release.h"
#include "offers/local_storage.h"
#include "system/registry/registry_functions.h"
#include "tests/support/network_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

constexpr std::uint32_t kProgram = 0x13000102, kVps = 0x2300;
constexpr std::uint32_t kProgramTime = 1750000000, kVpsTime = 1760000000;
constexpr wchar_t kUser[] = L"S-1-5-21-3623811015-3361044348-30300820-1001";
constexpr wchar_t kBert[] = L"S-1-5-21-3623811015-3361044348-30300820-1003";
constexpr wchar_t kCarl[] = L"S-1-5-21-3623811015-3361044348-30300820-1004";
constexpr wchar_t kExtSettings[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\";
constexpr wchar_t kAddOn[] = L"{0A4E4748-5FEC-4098-88FA-080F11FF7B92}";
constexpr wchar_t kOtherAddOn[] = L"{11111111-2222-3333-4444-555555555555}";
constexpr wchar_t kActionsKey[] = L"SOFTWARE\\Acme\\Check";

bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

class CheckForUpdates : public testing::OperationsRun<> {
 protected:
  // The profile's user, Bert and Carl logged on: three loaded user hives.
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.time_scale = 100;
    const struct {
      const char* name;
      const wchar_t* sid;
      int session;
    } users[] = {{"Bert", kBert, 2}, {"Carl", kCarl, 3}};
    Json::Value own;
    own["id"] = 1;
    own["user"] = "User";
    p.document["sessions"].append(own);
    for (const auto& user : users) {
      Json::Value account, session;
      account["name"] = user.name;
      account["sid"] = platform::to_utf8(user.sid);
      p.document["accounts"].append(account);
      session["id"] = user.session;
      session["user"] = user.name;
      p.document["sessions"].append(session);
    }
    return p;
  }
  void SetUp() override {
    OperationsRun::SetUp();
    state().operation = 13;
    ini().SetSetupFolder(testing::kSetupFolder, false);
    ini().product_id = L"qis";
    ini().SetGroupState(L"program", L"qis_core", 1);
    process().CreatePkgEngine().SetSetupDir(testing::kSetupFolder);
    testing::PutFiles(testing::kSetupFolder, testing::ServerFiles(server_));
    DefineInstalledParts();
    // The add-on's key (with a subkey) in two hives; the third has only another add-on's.
    for (const wchar_t* sid : {kUser, kBert}) {
      const std::wstring key = sid + std::wstring(kExtSettings) + kAddOn;
      ASSERT_TRUE(registry::set_string(HKEY_USERS, (key + L"\\Cache").c_str(), L"Flags", L"1", REG_SZ));
    }
    other_add_on_ = kCarl + std::wstring(kExtSettings) + kOtherAddOn;
    ASSERT_TRUE(registry::set_string(HKEY_USERS, other_add_on_.c_str(), L"Flags", L"1", REG_SZ));
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(server_);
    OperationsRun::TearDown();
  }

  // The program part's installed group "qis_core" with one regular action and one that runs only when the
  // group is installed; setup and vps with a group each, so that every installed part is evaluated.
  void DefineInstalledParts() {
    const std::string xml =
        "<products><pkg-defs><pkg name='pkg_program'><group name='qis_core'/></pkg></pkg-defs><part-defs>"
        "<part type='program'><pkg-list><pkg name='pkg_program'/></pkg-list></part></part-defs><group-defs>"
        "<group name='qis_core'><action-list op='install'>"
        "<registry-set-value order='1'><root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Acme\\Check</key>"
        "<name>regular</name><value-string>ran</value-string><action-start-type>Regularly</action-start-type>"
        "</registry-set-value>"
        "<registry-set-value order='2'><root-key>HKEY_LOCAL_MACHINE</root-key><key>SOFTWARE\\Acme\\Check</key>"
        "<name>installing</name><value-string>ran</value-string></registry-set-value>"
        "</action-list></group></group-defs></products>";
    process().SetGroupDefinitions(std::make_unique<GroupDefinitions>());
    ASSERT_EQ(process().group_definitions()->Load(L"program", std::vector<std::uint8_t>(xml.begin(), xml.end()),
                                                  state()),
              0);
    ASSERT_EQ(testing::LoadOneGroupPart(process(), "setup", "qis_setup"), 0);
    ASSERT_EQ(testing::LoadOneGroupPart(process(), "vps", "qis_vps"), 0);
  }
  // The latest program and definitions descriptions below "/repo/" of the server.
  void Serve() {
    repo::release_spec program;
    program.parts.push_back(testing::ScriptedPart(machine(), L"program", L"prg", kProgram, 2, "%ROPATH%", "p"));
    program.parts.back().time = kProgramTime;
    repo::release_spec definitions;
    definitions.product_file = L"prod-vps.vpx";
    definitions.parts.push_back(testing::ScriptedPart(machine(), L"vps", L"vps", kVps, 0x23, "%ROPATH%", "v"));
    definitions.parts.back().time = kVpsTime;
    const std::filesystem::path folder = machine().host_c("Served");
    std::filesystem::create_directories(folder);
    for (const auto& release : {program, definitions}) {
      for (const repo::built_file& file : repo::build_release(release)) {
        sign::write_all((folder / file.name).string(), file.bytes);
      }
    }
    for (const repo::built_file& file : testing::ServerFiles(server_)) {
      sign::write_all((folder / file.name).string(), file.bytes);
    }
    server_.serve_folder("/repo/", folder);
  }
  LocalStorage& store() { return *process().local_storage(); }
  static std::wstring Action(const wchar_t* name) {
    std::wstring value;
    return registry::get_string(HKEY_LOCAL_MACHINE, kActionsKey, name, value) ? value : L"<none>";
  }
  // The add-on's key in the three hives, and the other add-on's key in the third.
  void ExpectAddOnKeysRemoved() {
    for (const wchar_t* sid : {kUser, kBert, kCarl}) {
      EXPECT_FALSE(KeyExists(HKEY_USERS, sid + std::wstring(kExtSettings) + kAddOn)) << platform::to_utf8(sid);
    }
    EXPECT_TRUE(KeyExists(HKEY_USERS, other_add_on_));
  }

  plx::testing::net::update_server server_;
  std::wstring other_add_on_;
};

TEST_F(CheckForUpdates, TheLatestVersionsReachTheStoreAndTheRegularActionsRun) {
  Serve();

  EXPECT_EQ(process().CheckForUpdates(), 3) << testing::Lines();
  EXPECT_EQ(process().error_code(), 0u);
  EXPECT_EQ(store().latest_program_version, kProgram);
  EXPECT_EQ(store().latest_program_time, kProgramTime);
  EXPECT_EQ(store().latest_definitions_version, kVps);
  EXPECT_EQ(store().latest_definitions_time, kVpsTime);
  // Saved after the load: the file holds the latest records.
  SetupIni saved;
  saved.SetSetupFolder(testing::kSetupFolder, false);
  ASSERT_TRUE(saved.Read());
  EXPECT_EQ(saved.parts[L"program"].latest.version, static_cast<std::int32_t>(kProgram));
  EXPECT_EQ(saved.parts[L"vps"].latest.version, static_cast<std::int32_t>(kVps));
  EXPECT_EQ(Action(L"regular"), L"ran");
  EXPECT_EQ(Action(L"installing"), L"<none>") << "only the regular actions run";
  ExpectAddOnKeysRemoved();
  EXPECT_EQ(Logged("Checking for updates has started.", log::level::info), 1u);
  EXPECT_EQ(testing::LoggedContaining("CheckForUpdates regular actions"), 0u);
}

TEST_F(CheckForUpdates, WithoutTheServerTheCheckFailsAndTheRegularActionsStillRun) {
  server_.stop();

  EXPECT_EQ(process().CheckForUpdates(), 4);
  EXPECT_NE(process().error_code(), 0u);
  EXPECT_EQ(store().latest_program_version, 0xFFFFFFFFu);
  EXPECT_EQ(store().latest_program_time, 0u);
  EXPECT_EQ(store().latest_definitions_version, 0xFFFFFFFFu);
  EXPECT_EQ(store().latest_definitions_time, 0u);
  EXPECT_TRUE(std::filesystem::exists(ini_host()));
  EXPECT_EQ(Action(L"regular"), L"ran");
  ExpectAddOnKeysRemoved();
}

TEST_F(CheckForUpdates, AFailureOfTheRegularActionsIsOnlyLogged) {
  Serve();
  process().SetGroupDefinitions(nullptr);

  EXPECT_EQ(process().CheckForUpdates(), 3);
  EXPECT_EQ(process().error_code(), 0u);
  EXPECT_EQ(store().latest_program_version, kProgram);
  EXPECT_EQ(Logged("CheckForUpdates regular actions have failed with code 0x0000A10C!", log::level::error), 1u);
}

}  // namespace
}  // namespace plx::mervik
