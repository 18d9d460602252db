// Core branding nodes and application modules over the machine's installed-products registry: the two
// tokens, a missing value read again, both folders computed for every text, locations confined to the
// product's branding folders, the branding library's product ids, and the module that stands for a
// product that is not modular.
#include "remote/kyrn/branding/core_branding_node.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>

#include "base/log/tests/recording_logger.h"
#include "remote/kyrn/branding/app_modules.h"
#include "remote/kyrn/branding/branding_lib.h"
#include "remote/kyrn/json_text.h"
#include "remote/kyrn/paths/folder_confinement.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/tests/fixtures/branding_fixture.h"
#include "remote/kyrn/tests/fixtures/kyrn_fixture.h"
#include "tests/support/machine_fixture.h"

// The Nodes fixture records one product on a test machine, sets a branding server address and
// builds an ObjectInstances registry over both. Tests then parse a small JSON text into a node or
// module through that registry and compare the resolved path, URL or id. Where a value is refused,
// the proof is partly in the recorded log calls, which loops clear before each case. make()
// rebuilds the registry when a test needs another product identity. The folder confinement test
// needs none of this and runs on plain strings.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::kyrn {
namespace {

// The two folders differ only in their root: the installer's data lies under Program Files, the
// application's under ProgramData. A wrong instance type therefore shows up as a wrong root.
constexpr const wchar_t* k_install = L"C:\\Program Files\\Dorad Software\\Dorad Antivirus\\brandingdata\\av";
constexpr const wchar_t* k_product = L"C:\\ProgramData\\Dorad Software\\Dorad Antivirus\\brandingdata\\av";

// The list of calls is shared with whatever thread logs, so it is emptied under its lock. Without
// this step the line counts of one loop round would include those of the round before.
void clear_calls() {
  const std::lock_guard<std::mutex> guard(log::testing::calls_lock());
  log::testing::calls().clear();
}

class Nodes : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    // The threshold belongs to the process-wide logger, so it outlives the fixture; TearDown sets
    // it back to info for the tests that follow.
    log::testing::process_logger()->threshold = log::debug;
    testing::record_product(L"dorad-av", true, "Dorad Antivirus");
    settings.emplace();
    // The value has no scheme, only host, port and a path. It is put in place of the token as it
    // stands, which is why it can also appear in the middle of a URL path.
    ASSERT_EQ(settings->get().SetPropertyString(L"pxdef://config/KYRN/BrandingServer", L"branding.dorad.test:8443/PROD"),
              0);
    make({});
  }
  // The registry holds a pointer to the settings, so it must go before them.
  void TearDown() override {
    instances.reset();
    settings.reset();
    log::testing::process_logger()->threshold = log::info;
    machine_test::TearDown();
  }
  // The settings pointer is filled in here, so a caller sets only the fields its test is about and
  // may pass {}.
  void make(ObjectInstancesConfig config) {
    instances.reset();
    config.settings = &settings->get();
    instances.emplace(config);
  }
  // The default id is the product that SetUp records. Passing another id gives a node whose
  // product this machine has no record of.
  CoreBrandingNodeImpl node(const char* json, ProductInstanceType type, const wchar_t* id = L"dorad-av") {
    return CoreBrandingNodeImpl(*instances, lumic::ParseJsonText(json), type, id);
  }
  // Counts exact texts, not parts of them, so a test can tell one failed read from two.
  static int lines(const std::string& text) {
    int n = 0;
    for (const auto& call : log::testing::calls_snapshot()) n += call.text == text;
    return n;
  }

  std::optional<testing::local_settings> settings;
  std::optional<ObjectInstances> instances;
};

TEST_F(Nodes, TheBrandingDataTokenResolvesByInstanceTypeAndTheServerTokenEverywhere) {
  // The raw string keeps JSON's own escaping: the doubled backslash reaches the parser and becomes
  // one. The server token stands twice in the URL, and both places must be replaced.
  const char* json =
      R"({"fileLocation": "{brandingdatadir}\\policy.def", "downloadUrl": "https://{*URL*}/a/{*URL*}/policy.def"})";
  EXPECT_EQ(node(json, ProductInstanceType::Application).GetFileLocation(), std::wstring(k_product) + L"\\policy.def");
  auto installer = node(json, ProductInstanceType::Installer);
  EXPECT_EQ(installer.GetFileLocation(), std::wstring(k_install) + L"\\policy.def");
  EXPECT_EQ(installer.GetDownloadUrl(),
            L"https://branding.dorad.test:8443/PROD/a/branding.dorad.test:8443/PROD/policy.def");
  // A plain full path inside a folder stays as it is.
  EXPECT_EQ(node(R"({"fileLocation": "C:\\ProgramData\\Dorad Software\\Dorad Antivirus\\BRANDINGDATA\\av\\x.ini"})",
                 ProductInstanceType::Installer)
                .GetFileLocation(),
            L"C:\\ProgramData\\Dorad Software\\Dorad Antivirus\\BRANDINGDATA\\av\\x.ini");
}

TEST_F(Nodes, AMissingValueIsNoneAndIsReadAgainOnTheNextCall) {
  // An empty string, a number in place of a string, and documents that are a string, an array or
  // null all count as a missing value and must not throw.
  for (const char* json : {R"({"downloadUrl": "", "fileLocation": 7})", R"("a text")", "[1]", "null"}) {
    clear_calls();
    auto n = node(json, ProductInstanceType::Application);
    EXPECT_FALSE(n.GetDownloadUrl()) << json;
    // The second call must log again: two lines for downloadUrl show that the first failure was
    // not remembered, against one line for the single fileLocation call.
    EXPECT_FALSE(n.GetDownloadUrl()) << json;
    EXPECT_FALSE(n.GetFileLocation()) << json;
    EXPECT_EQ(lines("Failed to get downloadUrl from core branding node"), 2) << json;
    EXPECT_EQ(lines("Failed to get fileLocation from core branding node"), 1) << json;
  }
}

TEST_F(Nodes, BothTokenValuesAreComputedEvenForAPlainPath) {
  // Neither text holds a token and dorad-zyrd is not recorded here, so the throw can only come
  // from working out the token values before the text needs them.
  auto n = node(R"({"fileLocation": "C:\\Windows\\x.def", "downloadUrl": "https://plain/x"})",
                ProductInstanceType::Application, L"dorad-zyrd");
  EXPECT_THROW(n.GetFileLocation(), plx::exceptions::error);
  EXPECT_THROW(n.GetDownloadUrl(), plx::exceptions::error);
}

TEST_F(Nodes, ALocationOutsideTheBrandingFoldersIsNoLocation) {
  // Backslashes are escaped twice here, once for C++ and once for JSON. Among the cases are a
  // sibling reached through "..", the folder itself with nothing below it, a relative name, a
  // network path, and "avx", which begins with the folder's text without lying in it.
  for (const char* location : {"C:\\\\Windows\\\\x.def", "{brandingdatadir}\\\\..\\\\..\\\\x",
                               "{brandingdatadir}\\\\..\\\\av2\\\\x", "x.def", "{brandingdatadir}",
                               "C:\\\\Program Files\\\\Dorad Software\\\\Dorad Antivirus\\\\brandingdata\\\\avx\\\\p",
                               "\\\\\\\\server\\\\share\\\\brandingdata\\\\av\\\\p"}) {
    clear_calls();
    const std::string json = std::string(R"({"fileLocation": ")") + location + "\"}";
    EXPECT_FALSE(node(json.c_str(), ProductInstanceType::Application).GetFileLocation()) << location;
    int warnings = 0;
    for (const auto& call : log::testing::calls_snapshot()) {
      // Level and text are both checked, so a refusal must give exactly one warning, neither
      // silence nor a repeat.
      warnings += call.level == log::warning && call.text.find("outside its branding data folders") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1) << location;
  }
  // Inside after the ".." is gone.
  EXPECT_EQ(node(R"({"fileLocation": "{brandingdatadir}\\sub\\..\\p.def"})", ProductInstanceType::Application)
                .GetFileLocation(),
            std::wstring(k_product) + L"\\p.def");
}

TEST(FolderConfinement, OnlyFullPathsStrictlyBelowAFullFolderCount) {
  // A relative folder admits nothing, not even the location relative\b\f that begins with it. The
  // folder written with a trailing backslash must still admit C:\Y\f.
  const std::vector<std::wstring> folders = {L"C:\\A\\b", L"relative\\b", L"C:\\Y\\"};
  const struct {
    const wchar_t* location;
    bool inside;
  } rows[] = {{L"C:\\A\\b\\f", true},   {L"c:\\a\\B\\sub\\f", true}, {L"C:\\Y\\f", true},
              {L"C:\\A\\b", false},     {L"C:\\A\\bc\\f", false},    {L"C:\\A\\b\\..\\f", false},
              {L"relative\\b\\f", false}, {L"", false},              {L"\\\\?\\C:\\A\\b\\..\\..\\f", false}};
  for (const auto& row : rows) {
    EXPECT_EQ(IsInsideFolders(row.location, folders), row.inside) << std::string(row.location, row.location + wcslen(row.location));
  }
}

TEST_F(Nodes, ModuleProductIdsFollowTheModuleId) {
  // The module id replaces what follows the hyphen: brand-abc with xyz gives brand-xyz. An empty
  // module id leaves the product id alone, and an id without a hyphen cannot be split, so it
  // throws.
  const struct {
    const wchar_t* product_id;
    const wchar_t* module_id;
    const wchar_t* expected;  // null: "Invalid product id"
  } rows[] = {{L"brand-abc", L"xyz", L"brand-xyz"}, {L"brand-abc", L"", L"brand-abc"}, {L"brandabc", L"xyz", nullptr}};
  for (const auto& row : rows) {
    branding::ThisProductInfo identity;
    identity.product_id = row.product_id;
    identity.module_id = row.module_id;
    identity.brand = branding::Brand::dorad;
    ObjectInstancesConfig config;
    config.identity = &identity;
    make(config);
    IBrandingLib& lib = instances->GetBrandingLib();
    if (row.expected) {
      EXPECT_EQ(lib.GetModuleProductId(), row.expected);
      EXPECT_EQ(lib.GetProductId(), row.expected);
    } else {
      try {
        lib.GetModuleProductId();
        ADD_FAILURE();
      } catch (const plx::exceptions::error& e) {
        EXPECT_EQ(e.code(), 13);
        EXPECT_STREQ(e.what(), "Invalid product id");
      }
    }
  }
  // For the suite the two ids part: GetProductId keeps dorad-suite, while GetModuleProductId swaps
  // in the module and gives dorad-av.
  branding::ThisProductInfo suite;
  suite.product_id = L"dorad-suite";
  suite.module_id = L"av";
  ObjectInstancesConfig config;
  config.identity = &suite;
  make(config);
  EXPECT_EQ(instances->GetBrandingLib().GetProductId(), L"dorad-suite");
  EXPECT_EQ(instances->GetBrandingLib().GetModuleProductId(), L"dorad-av");
}

TEST_F(Nodes, ModulesOfADocumentAndTheModuleOfAProductThatIsNotModular) {
  const Json::Value module = lumic::ParseJsonText(
      R"({"manifest": "AV_MODULE", "category": "av",
          "data": {"coreBranding": {"policy": {"fileLocation": "{brandingdatadir}\\p.def"}}}})");
  LagAppModule lag(*instances, L"dorad-av", module, ProductInstanceType::Installer);
  EXPECT_EQ(lag.GetManifest(), L"AV_MODULE");
  EXPECT_EQ(lag.GetCategory(), L"av");
  EXPECT_EQ(lag.GetPolicyFilePath(), std::wstring(k_install) + L"\\p.def");
  // A module that is a JSON string instead of an object yields empty texts rather than an
  // exception.
  LagAppModule bare(*instances, L"dorad-av", Json::Value("no object"), ProductInstanceType::Installer);
  EXPECT_EQ(bare.GetPolicyFilePath(), L"");
  EXPECT_EQ(bare.GetCategory(), L"");

  // Without a module document the category comes from the product id, dorad-av giving av, and
  // there is no manifest to report.
  NonLagAppModule single(*instances, L"dorad-av");
  EXPECT_EQ(single.GetCategory(), L"av");
  EXPECT_EQ(single.GetManifest(), L"");
  NonLagAppModule suite(*instances, L"dorad-vavovorav");
  EXPECT_EQ(suite.GetCategory(), L"vavovorav");
}

}  // namespace
}  // namespace plx::kyrn
