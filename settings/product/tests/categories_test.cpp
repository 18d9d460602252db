// The settings conversion's tables and the folders of its location kinds, for the main brand (whose product
// has no LumicEnabled flag): the file list texts, the 30 categories, the default copies, and the per-user
// folder under the identity it must be computed as.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "settings/product/convert/categories.h"
#include "settings/product/convert/config_folders.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/session_users.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace conv = plx::projects::dorad::settings_convert;
using conv::ConfigInfo;
using conv::ConfigInfos;

TEST(SettingsCategories, AFileListTextSplitsAtColonsWithItsLocationKinds) {
  const struct {
    const wchar_t* text;
    ConfigInfos configs;
  } cases[] = {
      {L"a.USRDIR:b.ini::c.", {{L"a", L"USRDIR"}, {L"b.ini", L""}, {L"c.", L""}}},
      {L"x.usrdir", {{L"x.usrdir", L""}}},  // the kinds are case-sensitive
      {L"Setup\\s.ori.PRGDIR:", {{L"Setup\\s.ori", L"PRGDIR"}}},
      {L".USRDIR", {{L"", L"USRDIR"}}},
      {L"", {}},
      {L":::", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(conv::ParseConfigList(c.text), c.configs) << c.text;
}

TEST(SettingsCategories, TheThirtyCategoriesCarryTheirNamesAndFiles) {
  const struct {
    std::uint32_t bit;
    const wchar_t* name;
    ConfigInfos configs;
  } rows[] = {
      {0x1, L"Scan_Tasks", {{L"rider5.ini", L""}}},
      {0x2, L"FileSystemShield", {{L"FileSystemShield.ini", L""}}},
      {0x4, L"EmailShield", {{L"EmailShield.ini", L""}}},
      {0x8, L"WebShield", {{L"WebShield.ini", L""}}},
      {0x10, L"P2PShield", {{L"P2PShield.ini", L""}}},
      {0x20, L"IMShield", {{L"IMShield.ini", L""}}},
      {0x40, L"NetworkShield", {{L"NetworkShield.ini", L""}}},
      {0x80, L"ScriptShield", {{L"ScriptShield.ini", L""}}},
      {0x100, L"BehaviorShield", {{L"BehaviorShield.ini", L""}}},
      {0x200,
       L"AntiSpamShield",
       {{L"AntiSpamShield.ini", L""}, {L"Spamconf\\approvedsenders", L""}, {L"Spamconf\\blockedsenders", L""}}},
      {0x400, L"ZizavureDezedi", {{L"ZizavureDezedi.ini", L""}}},
      {0x800, L"SharepointShield", {{L"SharepointShield.ini", L""}}},
      {0x1000, L"SiteBlocking", {{L"WebShield.ini", L""}}},
      {0x2000, L"Sandbox", {{L"zud_lconfig.xml", L""}}},
      {0x4000,
       L"Firewall",
       {{L"fw\\config.xml", L""},
        {L"fw\\macaddr.db", L""},
        {L"fw\\networks.xml", L""},
        {L"fw\\ports.xml", L""},
        {L"fw\\rules.xml", L""}}},
      {0x8000, L"Passwords", {{L"plxResp.dat", L""}}},
      {0x20000, L"GlobalExclusions", {{L"exclusions.ini", L""}}},
      {0x40000, L"AntiRansomwareShield", {{L"AntiRansomwareShield.ini", L""}}},
      {0x80000, L"BrowserProtectionShield", {{L"BrowserProtection.ini", L""}}},
      {0x100000, L"Proxy", {{L"tmp_proxy.ini", L""}}},
      {0x200000, L"IDP", {{L"IDP.ini", L""}}},
      {0x400000, L"SDS", {{L"\\datascan.json", L"USRDIR"}, {L"\\datascan_processes.json", L"USRDIR"}}},
      {0x800000, L"Morphisec", {}},
      {0x1000000, L"SecureDnsShield", {{L"SecureDnsShield.ini", L""}}},
      {0x2000000, L"DND", {{L"gaming_mode\\ddowignorelist.json", L""}}},
      {0x4000000, L"StreamFilter", {{L"StreamFilter.ini", L""}}},
      {0x8000000, L"RemoteAccessShield", {{L"RemoteAccessShield.ini", L""}}},
      {0x10000000, L"External", {{L"z4_vpn.ini", L""}, {L"z4_cleanup.ini", L""}, {L"z4_du.ini", L""}}},
      {0x20000000, L"Backup", {{L"Backup.ini", L""}}},
      {0x40000000, L"UserCfg", {{L"usercfg.ini", L""}}},
  };
  EXPECT_EQ(conv::GetCategories().size(), std::size(rows));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bit);
    EXPECT_EQ(conv::GetCategoryName(row.bit), row.name);
    EXPECT_EQ(conv::GetCategoryConfigs(row.bit), row.configs);
  }
}

TEST(SettingsCategories, AValueWithoutARowHasNoNameAndLogsForItsFiles) {
  plx::log::testing::calls().clear();
  EXPECT_EQ(conv::GetCategoryName(0x80000000u), L"");
  EXPECT_EQ(conv::GetCategoryName(0x3), L"") << "two bits are no row";
  EXPECT_TRUE(plx::log::testing::calls_snapshot().empty()) << "a name is looked up silently";
  EXPECT_TRUE(conv::GetCategoryConfigs(0x80000000u).empty());
  const auto calls = plx::log::testing::calls_snapshot();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "Failed to find configs for given category (2147483648)");
  EXPECT_EQ(calls[0].site.substr(0, 12), "settingconv|");
}

TEST(SettingsCategories, WithoutLumicTheMainIniIsResetFromTheProgramsSetupFolder) {
  const std::map<ConfigInfo, ConfigInfo> expected = {
      {{L"fw\\config.xml", L""}, {L"fw\\config.ori", L""}},
      {{L"fw\\macaddr.db", L""}, {L"fw\\macaddr.ori", L""}},
      {{L"fw\\networks.xml", L""}, {L"fw\\networks.ori", L""}},
      {{L"fw\\ports.xml", L""}, {L"fw\\ports.ori", L""}},
      {{L"fw\\rules.xml", L""}, {L"fw\\rules.ori", L""}},
      {{L"fw\\templates.xml", L""}, {L"fw\\templates.ori", L""}},
      {{L"rider5.ini", L""}, {L"Setup\\settings.ori", L"PRGDIR"}},
  };
  EXPECT_EQ(conv::GetDefaultCopies(), expected);
  EXPECT_LT((ConfigInfo{L"a", L"USRDIR"}), (ConfigInfo{L"b", L""})) << "the file first";
  EXPECT_LT((ConfigInfo{L"a", L""}), (ConfigInfo{L"a", L"PRGDIR"}));
  EXPECT_LT((ConfigInfo{L"B", L""}), (ConfigInfo{L"a", L""})) << "by UTF-16 units";
}

constexpr char k_bob[] = "S-1-5-21-3623811015-3361044348-30300820-1003";
constexpr char k_carol[] = "S-1-5-21-3623811015-3361044348-30300820-1004";

// The test runs as LocalSystem; Bob is the active session's user, Carol logged on in another session.
class ConfigFolders : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    plx::testing::add_session_user(p, "Bob", k_bob, 1);
    plx::testing::add_session_user(p, "Carol", k_carol, 2);
    p.document["sessions"][1]["state"] = "disconnected";
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    // As the users' logons made them.
    for (const char* user : {"Users/Bob/AppData/Local", "Users/Carol/AppData/Local"}) {
      std::filesystem::create_directories(machine().host_c(user));
    }
  }
};

bool Impersonating() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token)) return false;
  CloseHandle(token);
  return true;
}

TEST_F(ConfigFolders, TheUsersFolderIsTheSessionUsersUnlessTheThreadAlreadyImpersonates) {
  const std::wstring bob = L"C:\\Users\\Bob\\AppData\\Local\\Dorad Software\\Dorad";
  EXPECT_EQ(conv::GetConfigFolder({L"x", L"USRDIR"}), bob);
  EXPECT_FALSE(Impersonating()) << "reverted after it";
  EXPECT_EQ(conv::GetConfigPath({L"\\datascan.json", L"USRDIR"}), bob + L"\\datascan.json");

  HANDLE carol = plx::testing::session_user_token(2);
  ASSERT_TRUE(carol);
  ASSERT_TRUE(ImpersonateLoggedOnUser(carol));
  EXPECT_EQ(conv::GetConfigFolder({L"x", L"USRDIR"}), L"C:\\Users\\Carol\\AppData\\Local\\Dorad Software\\Dorad");
  EXPECT_TRUE(Impersonating()) << "the thread's own impersonation stays";
  RevertToSelf();
  CloseHandle(carol);

  EXPECT_EQ(conv::GetConfigFolder({L"x", L""}), ProductDataFolder());
  EXPECT_EQ(conv::GetConfigFolder({L"x", L"usrdir"}), ProductDataFolder()) << "kinds are exact";
}

// The profile's user, an administrator, runs the test: without the TCB privilege no session token is had.
class ConfigFoldersAsAdministrator : public plx::testing::machine_test {};

TEST_F(ConfigFoldersAsAdministrator, TheUsersFolderIsTheProcesssOwnWhenNoSessionTokenCanBeHad) {
  HANDLE token = nullptr;
  ASSERT_FALSE(WTSQueryUserToken(1, &token)) << "the premise: no session token for this process";
  std::wstring folder;
  EXPECT_NO_THROW(folder = conv::GetConfigFolder({L"x", L"USRDIR"}));
  EXPECT_EQ(folder, ProductLocalAppDataFolder());
  EXPECT_NE(folder.find(L"\\AppData\\Local\\Dorad Software\\Dorad"), std::wstring::npos) << folder;
  EXPECT_FALSE(Impersonating());
}

}  // namespace
