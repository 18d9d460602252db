// The browser extension actions on a machine with a logged-on user (three Firefox profiles) and a user whose
// hive is not loaded: the Chrome key in the 32-bit view, the packages and extension lists of the profiles,
// the browser version check, and the profile folders refused outside the user's profile.
#include <gtest/gtest.h>

#include <string>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include <json/json.h>

#include "platform/modules/tests/modules/pe_writer.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/actions/browsers/browser_actions.h"
#include "script/actions/browsers/firefox_files.h"
#include "script/tests/action_fixture.h"
#include "script/tests/transaction_files.h"
#include "script/tests/user_machine.h"
#include "system/processes/security/file_security.h"
#include "system/processes/security/user_profiles.h"
#include "system/registry/registry_functions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::repository {
namespace {

using testing::Exists;
using testing::LoadAction;
using testing::Logged;
using testing::Read;

using testing::kAnna;
using testing::kUser;
constexpr const wchar_t* kFirefox = L"C:\\Users\\User\\AppData\\Roaming\\Mozilla\\Firefox\\";
constexpr const wchar_t* kAnnasFirefox = L"C:\\Users\\Anna\\AppData\\Roaming\\Mozilla\\Firefox\\";
const std::string kEntry = R"({"addons": [{"id": "other@x"}, {"id": "addon@dorad", "size": "1"}], "schemaVersion": 31})";

void Put(const std::wstring& path, const std::string& text) {
  files::create_directories(files::get_parent_directory(path));
  testing::Write(path, text);
}

class BrowserActions : public testing::ActionTest {
 protected:
  platform::machine_profile profile() const override { return testing::ProfileWithAnna({}); }
  void SetUp() override {
    ActionTest::SetUp();
    Context().mSymbols.SetSymbol(L"%PRGFILES32%", L"C:\\Program Files (x86)", kSymbolPath);
    Context().mSymbols.SetSymbol(L"%PRGFILES64%", L"C:\\Program Files", kSymbolPath);
    Put(L"C:\\Pkg\\addon.xpi", "package v2");
    // User: three profiles, the first without the add-on's entry, the third with an empty list.
    SetAppData(kUser, L"C:\\Users\\User\\AppData\\Roaming");
    Put(std::wstring(kFirefox) + L"profiles.ini",
        "[General]\r\nStartWithLastProfile=1\r\n[Profile0]\r\nPath=Profiles\\a\r\n[Profile1]\r\nPath=Profiles\\b\r\n"
        "[Profile2]\r\nPath=Profiles\\c\r\n[Profile4]\r\nPath=Profiles\\d\r\n");
    Put(std::wstring(kFirefox) + L"Profiles\\a\\extensions.json", R"({"addons": []})");
    Put(std::wstring(kFirefox) + L"Profiles\\b\\extensions.json", kEntry);
    Put(std::wstring(kFirefox) + L"Profiles\\c\\extensions.json", "");
    files::create_directories(std::wstring(kFirefox) + L"Profiles\\d");
    // Anna, not logged on, has a profile too.
    SetAppData(kAnna, L"C:\\Users\\Anna\\AppData\\Roaming");
    Put(std::wstring(kAnnasFirefox) + L"profiles.ini", "[Profile0]\r\nPath=p\r\n");
    files::create_directories(std::wstring(kAnnasFirefox) + L"p");
  }
  static void SetAppData(const wchar_t* sid, const std::wstring& value) {
    testing::SetShellFolder(sid, L"AppData", value);
  }
  void FirefoxAt(const std::string& program_files, std::uint16_t major) {
    rc::version_info info;
    info.file_version[0] = major;
    const auto image = plx::testing::build_pe(
        {{rc::resource_id::of(rc::k_rt_version), rc::resource_id::of(1), 0x0409, rc::build_version_block(info)}}, true);
    plx::testing::write_file(machine().host_c(program_files + "/Mozilla Firefox/firefox.exe"), image.bytes);
  }
  std::int32_t Run(const std::string& xml) { return LoadAction(xml, Context())->Execute(Context()); }
  static std::wstring Package(const wchar_t* profile) { return std::wstring(kFirefox) + L"Profiles\\" + profile + L"\\extensions\\addon.xpi"; }
  static std::string List(const wchar_t* profile) {
    return Read(std::wstring(kFirefox) + L"Profiles\\" + profile + L"\\extensions.json");
  }
  const std::string kInstall =
      "<install-firefox-extension><identifier>addon@dorad</identifier><update-url>https://u.example/x</update-url>"
      "<extension-path>C:\\Pkg\\addon.xpi</extension-path></install-firefox-extension>";
  const std::string kUninstall =
      "<uninstall-firefox-extension><identifier>addon@dorad</identifier><extension-path>C:\\Pkg\\addon.xpi"
      "</extension-path></uninstall-firefox-extension>";
};

TEST_F(BrowserActions, ChromeRegistersInThe32BitView) {
  Put(L"C:\\Pkg\\version.txt", "1.2.3\r\n");
  EXPECT_EQ(Run("<install-chrome-extension><identifier>abc</identifier><extension-path>C:\\Pkg\\a.crx</extension-path>"
                "<extension-version-path>C:\\Pkg\\version.txt</extension-version-path></install-chrome-extension>"),
            0);
  const wchar_t* key = L"SOFTWARE\\WOW6432Node\\Google\\Chrome\\Extensions\\abc";
  std::wstring value;
  EXPECT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, key, L"update_url", value));
  EXPECT_EQ(value, L"https://clients2.google.com/service/update2/crx");
  EXPECT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, key, L"Path", value));
  EXPECT_EQ(value, L"C:\\Pkg\\a.crx");
  EXPECT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, key, L"Version", value));
  EXPECT_EQ(value, L"1.2.3\r\n") << "the line break is kept";
  EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Google\\Chrome\\Extensions\\abc", L"update_url",
                                    value, KEY_WOW64_64KEY));
  // Only the update address without the other children; an unreadable version file is the result.
  EXPECT_EQ(Run("<install-chrome-extension><identifier>def</identifier></install-chrome-extension>"), 0);
  const wchar_t* bare = L"SOFTWARE\\WOW6432Node\\Google\\Chrome\\Extensions\\def";
  EXPECT_TRUE(registry::get_string(HKEY_LOCAL_MACHINE, bare, L"update_url", value));
  EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, bare, L"Path", value));
  EXPECT_FALSE(registry::get_string(HKEY_LOCAL_MACHINE, bare, L"Version", value));
  EXPECT_EQ(Run("<install-chrome-extension><identifier>g</identifier><extension-version-path>C:\\Pkg\\none.txt"
                "</extension-version-path></install-chrome-extension>"),
            2);
}

TEST_F(BrowserActions, FirefoxPackagesGoIntoEveryProfileOfLoggedOnUsers) {
  FirefoxAt("Program Files (x86)", 48);
  EXPECT_EQ(Run(kInstall), 0);
  for (const wchar_t* profile : {L"a", L"b", L"c"}) EXPECT_EQ(Read(Package(profile)), "package v2") << profile;
  EXPECT_FALSE(Exists(std::wstring(kFirefox) + L"Profiles\\d\\extensions")) << "Profile3 is missing: the list ends";
  EXPECT_FALSE(Exists(std::wstring(kAnnasFirefox) + L"p\\extensions")) << "a user whose hive is not loaded";
  EXPECT_EQ(List(L"a"), R"({"addons": []})");
  EXPECT_EQ(List(L"c"), "");
  Json::Value list;
  ASSERT_TRUE(Json::Reader().parse(List(L"b"), list));
  const Json::Value& entry = list["addons"][1];
  EXPECT_EQ(entry["location"].asString(), "app-profile");
  EXPECT_EQ(entry["updateURL"].asString(), "https://u.example/x");
  EXPECT_EQ(entry["descriptor"].asString(), platform::to_utf8(Package(L"b")));
  EXPECT_EQ(entry["size"].asString(), "10");
  EXPECT_FALSE(list["addons"][0].isMember("location"));
  EXPECT_EQ(list["schemaVersion"].asInt(), 31);
  EXPECT_EQ(List(L"b").back(), '\n');
  EXPECT_FALSE(Exists(std::wstring(kFirefox) + L"Profiles\\b\\extensions.json.tmp"));
  // An unchanged package is not copied again; the entry is refreshed all the same.
  Put(std::wstring(kFirefox) + L"Profiles\\b\\extensions.json", kEntry);
  EXPECT_EQ(Run(kInstall), 0);
  EXPECT_EQ(Logged(L"install-firefox-extension: plugin '" + Package(L"a") + L"' is already installed.",
                   log::level::notice),
            1);
  EXPECT_NE(List(L"b").find("app-profile"), std::string::npos);
  // The uninstall removes the packages and leaves the lists.
  const std::string refreshed = List(L"b");
  EXPECT_EQ(Run(kUninstall), 0);
  for (const wchar_t* profile : {L"a", L"b", L"c"}) EXPECT_FALSE(Exists(Package(profile))) << profile;
  EXPECT_EQ(List(L"b"), refreshed);
  EXPECT_EQ(Run(kUninstall), 0) << "nothing to remove";
  EXPECT_EQ(Logged(L"uninstall-firefox-extension: plugin '" + Package(L"a") + L"' does not exist.", log::level::notice),
            1);
}

TEST_F(BrowserActions, FirefoxOlderThan48ChangesNothingAndThe64BitFolderIsTheFallback) {
  FirefoxAt("Program Files (x86)", 47);
  FirefoxAt("Program Files", 60);
  EXPECT_EQ(Run(kInstall), 2);
  EXPECT_EQ(Run(kUninstall), 2);
  EXPECT_EQ(Logged(L"install-firefox-extension: cannot install the plugin for Firefox of version < 48!",
                   log::level::warning),
            1);
  EXPECT_FALSE(Exists(Package(L"a")));
  EXPECT_EQ(List(L"b"), kEntry);
  std::filesystem::remove(machine().host_c("Program Files (x86)/Mozilla Firefox/firefox.exe"));
  EXPECT_EQ(Run(kInstall), 0);
  EXPECT_TRUE(Exists(Package(L"a")));
}

TEST_F(BrowserActions, FoldersOutsideTheUsersProfileAndFoldersTheUserCannotWriteAreRefused) {
  FirefoxAt("Program Files (x86)", 52);
  // A profile path that leaves the user's profile, and one the user may not add to.
  Put(std::wstring(kFirefox) + L"profiles.ini",
      "[Profile0]\r\nPath=..\\..\\..\\..\\..\\..\\Outside\r\n[Profile1]\r\nPath=Profiles\\a\r\n"
      "[Profile2]\r\nPath=Profiles\\b\r\n");
  files::create_directories(L"C:\\Outside");
  ASSERT_TRUE(systools::SetFileSecurityFromSddl(std::wstring(kFirefox) + L"Profiles\\a", L"D:P(A;;FA;;;SY)", false));
  EXPECT_EQ(Run(kInstall), 5) << "the refused copy's error";
  EXPECT_FALSE(Exists(L"C:\\Outside\\extensions"));
  EXPECT_EQ(Logged(L"install-firefox-extension: the Firefox profile '" + std::wstring(kFirefox) +
                       L"..\\..\\..\\..\\..\\..\\Outside' of the user '" + kUser +
                       L"' is not inside the profile 'C:\\Users\\User'.",
                   log::level::warning),
            1);
  EXPECT_FALSE(Exists(Package(L"a")));
  EXPECT_EQ(Read(Package(L"b")), "package v2") << "the next profile still gets its package";
  EXPECT_NE(List(L"b").find("app-profile"), std::string::npos);
  // An application data folder outside the profile: the user is passed over.
  SetAppData(kUser, L"C:\\Elsewhere");
  Put(L"C:\\Elsewhere\\Mozilla\\Firefox\\profiles.ini", "[Profile0]\r\nPath=p\r\n");
  files::create_directories(L"C:\\Elsewhere\\Mozilla\\Firefox\\p");
  EXPECT_EQ(Run(kInstall), 0);
  EXPECT_FALSE(Exists(L"C:\\Elsewhere\\Mozilla\\Firefox\\p\\extensions"));
}

TEST_F(BrowserActions, SavedActionsLoadAgainAndCompareByIdentifier) {
  for (const std::string& xml :
       {kInstall, kUninstall,
        std::string("<install-firefox-extension><identifier>i</identifier><extension-path>p</extension-path>"
                    "</install-firefox-extension>"),
        std::string("<install-chrome-extension/>")}) {
    SCOPED_TRACE(xml);
    const std::string saved = testing::SavedAction(*LoadAction(xml, Context()));
    EXPECT_EQ(testing::SavedAction(*LoadAction(saved, Context())), saved);
  }
  EXPECT_EQ(testing::SavedAction(*LoadAction("<install-firefox-extension><identifier>i</identifier>"
                                             "<extension-path>p</extension-path></install-firefox-extension>",
                                             Context()))
                .find("update-url"),
            std::string::npos);
  struct Refused {
    std::string xml, text;
  } refused[] = {
      {"<install-firefox-extension><extension-path>p</extension-path></install-firefox-extension>",
       "ActionInstallFirefoxExtension: 'identifier' subelement is not defined!"},
      {"<install-firefox-extension><identifier>i</identifier></install-firefox-extension>",
       "ActionInstallFirefoxExtension: 'extension-path' subelement is not defined!"},
      {"<uninstall-firefox-extension><extension-path>p</extension-path></uninstall-firefox-extension>",
       "ActionUninstallFirefoxExtension: 'identifier' subelement is not defined!"},
  };
  for (const Refused& r : refused) {
    try {
      LoadAction(r.xml, Context());
      ADD_FAILURE() << r.xml;
    } catch (const exceptions::error& e) {
      EXPECT_EQ(std::string(e.what()), r.text);
    }
  }
  auto install = LoadAction(kInstall, Context());
  EXPECT_TRUE(install->IsEqual(LoadAction("<install-firefox-extension><identifier>ADDON@dorad</identifier>"
                                          "<extension-path>other.xpi</extension-path></install-firefox-extension>",
                                          Context()),
                               Context()));
  EXPECT_FALSE(install->IsEqual(LoadAction(kUninstall, Context()), Context()));
  // PostUpdate defers the install.
  EXPECT_EQ(Run("<install-firefox-extension><identifier>i</identifier><extension-path>p</extension-path>"
                "<action-start-type>PostUpdate</action-start-type></install-firefox-extension>"),
            0);
  EXPECT_EQ(Context().mPostUpdateList.size(), 1u);
}

TEST(FirefoxFiles, TheListRewriteTouchesOnlyTheEntryAndIsStable) {
  const std::string list = "// written by the browser\n{\"addons\": [{\"id\": 7}, {\"id\": \"a@d\", \"x\": [1, 2]}, "
                           "{\"id\": \"a@d\"}], \"n\": 1.5 /* kept */}";
  const auto first = firefox::RewriteExtensionList(list, "a@d", "", "C:\\p\\a.xpi", -1);
  ASSERT_TRUE(first);
  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(*first, document));
  EXPECT_EQ(document["addons"][0].getMemberNames(), std::vector<std::string>{"id"});
  EXPECT_EQ(document["addons"][1]["x"].size(), 2u);
  EXPECT_EQ(document["addons"][1]["size"].asString(), "-1");
  EXPECT_EQ(document["addons"][1]["updateURL"].asString(), "");
  EXPECT_FALSE(document["addons"][2].isMember("location")) << "only the first entry of the id";
  EXPECT_NE(first->find("kept"), std::string::npos) << "comments stay";
  EXPECT_EQ(firefox::RewriteExtensionList(*first, "a@d", "", "C:\\p\\a.xpi", -1), first);
  for (const char* unchanged : {"", "[]", "{\"addons\": {}}", "{\"addons\": [{\"id\": \"A@D\"}]}", "{", "{\"addons\": ["
                                "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                                "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                                "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["}) {
    EXPECT_FALSE(firefox::RewriteExtensionList(unchanged, "a@d", "", "p", 0)) << unchanged;
  }
  const std::string ini = "[Profile1]\nPath=b\n[Profile0]\nPath=a\n[Profile2]\n[Profile4]\nPath=d\n";
  EXPECT_EQ(firefox::ProfilePaths(std::vector<std::uint8_t>(ini.begin(), ini.end())),
            (std::vector<std::wstring>{L"a", L"b", L""}));
}

}  // namespace
}  // namespace plx::repository
