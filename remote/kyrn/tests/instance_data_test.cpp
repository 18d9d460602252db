// Product-instance data over stored documents (identity with its lower-case fallback, modular or not, core
// branding nodes from hostile members, the policy of a controlled product taken from its controller) and the
// generated view of the suite product over the module folders of its install branding folder.
#include "remote/kyrn/instance/product_instance_data.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "remote/kyrn/instance/generated_instance_data.h"
#include "remote/kyrn/instance/product_instance.h"
#include "remote/kyrn/suite/suite_support.h"
#include "remote/kyrn/json_text.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/tests/fixtures/branding_fixture.h"
#include "remote/kyrn/tests/fixtures/kyrn_fixture.h"
#include "remote/kyrn/tests/fixtures/product_instance_stub.h"
#include "tests/support/machine_fixture.h"

// Checks stored and generated instance data through one registry, which each test gets fresh over
// local settings and two doubles: one for the suite state, one for looking up other products.
// Stored cases wrap literal JSON in a data object and query it. Generated cases first lay out a
// folder tree on disk and let the data object derive its modules from it. Failures are compared by
// code and text, so rewording an error breaks these tests.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::kyrn {
namespace {

// Tests write the two fields directly and the getters read them on each call, so a change made
// after the registry is built still takes effect.
class suite_double final : public ISuiteSupport {
 public:
  SuiteMode mode = SuiteMode::Standalone;
  branding::Product controlled_by = branding::Product::unknown;
  void InitSuiteMode(SuiteMode m, branding::Product by) override { mode = m, controlled_by = by; }
  SuiteMode GetSuiteMode() override { return mode; }
  branding::Product GetControlledBy() override { return controlled_by; }
  void NotifyProductInstanceChanged(const Json::Value&) override {}
  Json::Value GetProductInstanceFromMainProduct() override { return {}; }
};

// Answers every product id with the data it was given, and records the ids asked.
class instance_double final : public testing::product_instance_stub {
 public:
  std::shared_ptr<IProductInstanceDataInternal> data;
  std::vector<std::wstring> asked;
  std::shared_ptr<IProductInstanceDataInternal> GetProductInstanceData(branding::Product, bool, bool) override {
    return data;
  }
  std::shared_ptr<IProductInstanceDataInternal> GetProductInstanceData(const std::wstring& id, bool, bool) override {
    // Only the lookup by string id is recorded. The overload taking a product enumerator and the
    // one for this product leave the list alone, so its size counts lookups by id.
    asked.push_back(id);
    return data;
  }
  std::shared_ptr<IProductInstanceDataInternal> GetThisProductInstanceData(bool, bool) override { return data; }
};

Json::Value parse(const char* text) { return lumic::ParseJsonText(text); }

class InstanceData : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    testing::record_product(L"dorad-av", true, "Dorad Antivirus");
    settings.emplace();
    make();
  }
  // Reverse order of construction: the registry holds a pointer to the settings, so it goes first,
  // and both go before the machine they run on.
  void TearDown() override {
    instances.reset();
    settings.reset();
    machine_test::TearDown();
  }
  // Can be called again inside a test to swap the identity. That destroys the registry on which
  // earlier data objects were built, so create data objects after the last call.
  void make(const branding::ThisProductInfo* identity = nullptr) {
    instances.reset();
    ObjectInstancesConfig config{&settings->get()};
    config.identity = identity;
    config.suite_support = &suite;
    config.product_instance = &product_instance;
    instances.emplace(config);
  }
  // Each call builds a new object on the current registry, always for the id dorad-av. The type
  // decides where {brandingdatadir} points: under ProgramData for Application, under Program Files
  // for Installer.
  std::shared_ptr<ProductInstanceDataImpl> data(const char* json,
                                                ProductInstanceType type = ProductInstanceType::Application) {
    return std::make_shared<ProductInstanceDataImpl>(*instances, parse(json), type, L"dorad-av");
  }

  // Both doubles are declared before the registry, which keeps raw pointers to them, so they
  // outlive it even if TearDown is not reached.
  suite_double suite;
  instance_double product_instance;
  std::optional<testing::local_settings> settings;
  std::optional<ObjectInstances> instances;
};

TEST_F(InstanceData, IdentityTakesTheLowerCaseSchemaAndAMissingValueFailsEachTime) {
  // The capitalised Schema has an empty category and no version at all, and both values come from
  // the lower-case one. So an empty value triggers the fallback just as an absent one does. The
  // template values sit directly in metaData.
  auto d = data(R"({"pi_data": {"metaData": {"Schema": {"category": ""}, "schema": {"category": "S", "version": "1.2"},
                                              "category": "T", "version": "3"}}})");
  EXPECT_EQ(d->GetSchemaCategory(), L"S");
  EXPECT_EQ(d->GetSchemaVersion(), L"1.2");
  EXPECT_EQ(d->GetTemplateCategory(), L"T");
  EXPECT_EQ(d->GetTemplateVersion(), L"3");
  // Three ways to have no usable value: a number where text is expected, an array in place of
  // pi_data, and a null document. All must end in the same error, not in a JSON type exception.
  for (const char* json : {R"({"pi_data": {"metaData": {"category": 5}}})", R"({"pi_data": []})", "null"}) {
    auto bare = data(json);
    // Asked twice because a failed lookup must not be remembered as an empty value; the second
    // call has to throw as well.
    for (int i = 0; i < 2; ++i) {
      testing::expect_error([&] { bare->GetSchemaCategory(); }, 1168, "Failed to get schema category from product instance data");
      testing::expect_error([&] { bare->GetTemplateCategory(); }, 1168,
                   "Failed to get template category from product instance data");
    }
  }
}

TEST_F(InstanceData, ModulesOfModularAndOfPlainInstances) {
  // Without an applicationModules key the instance is plain, yet it still presents itself as one
  // module. The document names no category, so "av" has to come from the product rather than from
  // the JSON.
  auto plain = data(R"({"pi_data": {"data": {"coreBranding": {}}}})");
  EXPECT_FALSE(plain->IsModular());
  ASSERT_EQ(plain->GetAppModules().size(), 1u);
  EXPECT_EQ(plain->GetAppModules()[0]->GetCategory(), L"av");
  // Same address on both calls: the list is built once and handed out by reference, not rebuilt
  // for each caller.
  EXPECT_EQ(&plain->GetAppModules(), &plain->GetAppModules());

  // The presence of the key decides, not the number of entries: an empty array is modular with
  // zero modules, and the single-policy calls then refuse with 50.
  auto none = data(R"({"pi_data": {"data": {"applicationModules": []}}})");
  EXPECT_TRUE(none->IsModular());
  EXPECT_TRUE(none->GetAppModules().empty());
  testing::expect_error([&] { none->GetPolicyFilePath(); }, 50, "Modular data do not have single policy.def");
  testing::expect_error([&] { none->GetPolicy(); }, 50, "Modular data do not have single policy.def");

  // The doubled backslash is JSON escaping inside a raw literal, so the location reads
  // {brandingdatadir}\a.def and expands to the product's data folder followed by \a.def.
  auto two = data(R"({"pi_data": {"data": {"applicationModules": [
      {"manifest": "A", "category": "av", "data": {"coreBranding": {"policy": {"fileLocation": "{brandingdatadir}\\a.def"}}}},
      {"manifest": "B", "category": "vpn"}]}}})");
  ASSERT_EQ(two->GetAppModules().size(), 2u);
  EXPECT_EQ(two->GetAppModules()[0]->GetPolicyFilePath(),
            L"C:\\ProgramData\\Dorad Software\\Dorad Antivirus\\brandingdata\\av\\a.def");
  EXPECT_EQ(two->GetAppModules()[1]->GetManifest(), L"B");
  // Module B has no data at all. Its policy path is then an empty string and not an error.
  EXPECT_EQ(two->GetAppModules()[1]->GetPolicyFilePath(), L"");
}

TEST_F(InstanceData, CoreBrandingNodesComeFromEveryMemberAndTheirAbsenceIsNotFound) {
  auto d = data(R"({"pi_data": {"data": {"coreBranding": {
      "policy": {"fileLocation": "{brandingdatadir}\\policy.def", "downloadUrl": "https://x/p"},
      "odd": "not an object", "list": [1, 2]}}}})",
                ProductInstanceType::Installer);
  const CoreBrandingNodes nodes = d->GetCoreBranding();
  // Members that are not objects still count: "odd" and "list" each get a node, only without a
  // file location or download address. One malformed member therefore does not cost the others.
  ASSERT_EQ(nodes.size(), 3u);
  for (const wchar_t* name : {L"odd", L"list"}) {
    EXPECT_FALSE(nodes.at(name)->GetFileLocation());
    EXPECT_FALSE(nodes.at(name)->GetDownloadUrl());
  }
  EXPECT_EQ(d->GetPolicyFilePath(), L"C:\\Program Files\\Dorad Software\\Dorad Antivirus\\brandingdata\\av\\policy.def");
  // An existing coreBranding without a policy gives an empty path here, while GetPolicy on such a
  // document throws "Policy Node Missing".
  EXPECT_EQ(data(R"({"pi_data": {"data": {"coreBranding": {}}}})")->GetPolicyFilePath(), L"");

  for (const char* json : {R"({"pi_data": {"data": {}}})", R"({"pi_data": {"data": 3}})", "null"}) {
    auto bare = data(json);
    testing::expect_error([&] { bare->GetCoreBranding(); }, 1168, "Failed to get coreBranding node");
    testing::expect_error([&] { bare->GetPolicy(); }, 1168, "Failed to get coreBranding node");
  }
  // Only asks that at least one of the malformed documents so far was reported in the log; which
  // of them did so is left open.
  bool logged = false;
  for (const auto& call : log::testing::calls_snapshot()) logged = logged || call.text == "Invalid Pi Data";
  EXPECT_TRUE(logged);
  // A coreBranding that exists but is a string has its own message, about its members, unlike the
  // absent node above.
  testing::expect_error([&] { data(R"({"pi_data": {"data": {"coreBranding": "x"}}})")->GetCoreBranding(); }, 1168,
               "Failed to get coreBranding members");
  testing::expect_error([&] { data(R"({"pi_data": {"data": {"coreBranding": {"ui": {}}}}})")->GetPolicy(); }, 1168,
               "Policy Node Missing");
}

TEST_F(InstanceData, AControlledProductTakesThePolicyOfItsController) {
  const std::wstring policy = L"C:\\ProgramData\\Dorad Software\\Dorad Suite\\brandingdata\\policy.def";
  testing::record_product(L"dorad-suite", true, "Dorad Suite");
  const std::string signed_policy = testing::signed_text("[Policy]\nfrom=suite\n");
  files::set_file_content(policy, signed_policy.data(), signed_policy.size(), files::content_create_always);
  // Built for the id dorad-suite, so its placeholder resolves to the suite's folder, where the
  // policy was just written, and not to the folder of dorad-av.
  product_instance.data = std::make_shared<ProductInstanceDataImpl>(
      *instances, parse(R"({"pi_data": {"data": {"coreBranding": {"policy": {"fileLocation": "{brandingdatadir}\\policy.def"}}}}})"),
      ProductInstanceType::Application, L"dorad-suite");
  suite.mode = SuiteMode::Controlled;
  suite.controlled_by = branding::Product::suite;
  // This document has no policy node of its own. The value "suite" can therefore only have come
  // through the controller; without the redirect the call would throw.
  auto own = data(R"({"pi_data": {"data": {"coreBranding": {}}}})");
  EXPECT_EQ(own->GetPolicy()->find_section(L"Policy").get_string(L"from", L""), L"suite");
  // Exactly one lookup, by the string id belonging to the controlling product.
  EXPECT_EQ(product_instance.asked, std::vector<std::wstring>{L"dorad-suite"});
  // Another product's data is not redirected.
  auto other = std::make_shared<ProductInstanceDataImpl>(*instances, parse(R"({"pi_data": {"data": {"coreBranding": {}}}})"),
                                                         ProductInstanceType::Application, L"dorad-vpn");
  testing::expect_error([&] { other->GetPolicy(); }, 1168, "Policy Node Missing");
  // The count stays at one although the suite is still in controlled mode: for an id other than
  // this product's, the controller is not even asked.
  EXPECT_EQ(product_instance.asked.size(), 1u);
}

class GeneratedInstance : public InstanceData {
 protected:
  void SetUp() override {
    InstanceData::SetUp();
    testing::record_product(L"dorad-suite", true, "Dorad Suite");
    // Only vpn and Mixed get a policy.def inside a policy subfolder, so two modules are expected.
    // The mixed-case name shows what happens to letter case.
    for (const wchar_t* folder : {L"vpn\\policy", L"zolt", L"Mixed\\policy"}) CreateDirectoryPath(root + folder);
    write(root + L"vpn\\policy\\policy.def");
    write(root + L"Mixed\\policy\\policy.def");
    write(root + L"zolt\\policy.def");  // not in the policy subfolder
    // A file beside the folders, which must not be taken for a module.
    write(root + L"plain");
  }
  static void write(const std::wstring& path) { files::set_file_content(path, "[P]\n", 4, files::content_create_always); }
  static void CreateDirectoryPath(const std::wstring& path) {
    // The search starts at index 3, behind "C:\", and creates each parent in turn. When no
    // separator is left, substr with npos yields the whole path, which is created before the loop
    // ends. Folders that already exist just make CreateDirectoryW fail, and its result is ignored.
    for (std::size_t at = path.find(L'\\', 3); ; at = path.find(L'\\', at + 1)) {
      CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
      if (at == std::wstring::npos) break;
    }
  }
  // Looks up by category so that the tests do not depend on the order in which folders are listed.
  // Returns null when none matches.
  std::shared_ptr<ILagAppModule> module(IProductInstanceData& d, const std::wstring& category) {
    for (const auto& m : d.GetAppModules()) {
      if (m->GetCategory() == category) return m;
    }
    return nullptr;
  }
  const std::wstring root = L"C:\\Program Files\\Dorad Software\\Dorad Suite\\brandingdata\\";
};

TEST_F(GeneratedInstance, ModuleFoldersWithAPolicyBecomeModulesAndTheOwnBrandHasItsIdentity) {
  GeneratedModularProductInstanceDataImpl d(*instances, L"dorad-suite");
  EXPECT_TRUE(d.IsModular());
  ASSERT_EQ(d.GetAppModules().size(), 2u);
  const auto vpn = module(d, L"vpn");
  ASSERT_TRUE(vpn);
  EXPECT_EQ(vpn->GetManifest(), L"VPN_MODULE_TEMPLATE");
  EXPECT_EQ(vpn->GetPolicyFilePath(), root + L"vpn\\policy\\policy.def");
  ASSERT_TRUE(module(d, L"Mixed"));
  // The manifest is the folder name in upper case plus _MODULE_TEMPLATE, while the category keeps
  // the folder's own spelling: Mixed gives MIXED_MODULE_TEMPLATE.
  EXPECT_EQ(module(d, L"Mixed")->GetManifest(), L"MIXED_MODULE_TEMPLATE");
  EXPECT_EQ(d.GetSchemaCategory(), L"DORAD_APP_W");
  EXPECT_EQ(d.GetSchemaVersion(), L"1.0.0.0");
  EXPECT_EQ(d.GetTemplateCategory(), L"DORAD_APP_W_4571_1062590_121686_APP");
  EXPECT_EQ(d.GetTemplateVersion(), L"1.0.0.0");

  // The generated document has to agree with the accessors above, since both describe the same
  // instance. The const reference matters: reading a missing key through it cannot add that key.
  const Json::Value& document = d.GetInstanceJson();
  EXPECT_EQ(document["pi_data"]["metaData"]["Schema"]["category"].asString(), "DORAD_APP_W");
  const Json::Value& modules = document["pi_data"]["data"]["applicationModules"];
  ASSERT_EQ(modules.size(), 2u);
  for (const Json::Value& m : modules) {
    const std::string manifest = m["manifest"].asString();
    EXPECT_TRUE(manifest == "VPN_MODULE_TEMPLATE" || manifest == "MIXED_MODULE_TEMPLATE") << manifest;
    EXPECT_NE(m["data"]["coreBranding"]["policy"]["fileLocation"].asString().find("\\policy\\policy.def"),
              std::string::npos);
  }
  // The document is generated once; a second call returns the same object, so references to it
  // stay usable.
  EXPECT_EQ(&d.GetInstanceJson(), &document);
  testing::expect_error([&] { d.GetPolicy(); }, 50, "Modular data do not have singular policy data.");
  testing::expect_error([&] { d.GetPolicyFilePath(); }, 50, "Modular data do not have singular policy file.");
  testing::expect_error([&] { d.GetCoreBranding(); }, 50, "Modular data do not have single core branding array");
}

TEST_F(GeneratedInstance, AnotherBrandHasNoIdentityButItsModulesWork) {
  branding::ThisProductInfo xal;
  xal.product_id = L"xal-av";
  xal.brand = branding::Brand::xal;
  // Replaces the registry from SetUp before the data object is built on it. The product id passed
  // below is unchanged, so the brand in the errors comes from this identity.
  make(&xal);
  GeneratedModularProductInstanceDataImpl d(*instances, L"dorad-suite");
  testing::expect_error([&] { d.GetSchemaCategory(); }, 50, "Schema Category for brand 2 is not defined");
  testing::expect_error([&] { d.GetSchemaVersion(); }, 50, "Schema Version for brand 2 is not defined");
  testing::expect_error([&] { d.GetTemplateCategory(); }, 50, "Template Category for brand 2 is not defined");
  testing::expect_error([&] { d.GetTemplateVersion(); }, 50, "Template Version for brand 2 is not defined");
  // Modules come from the folders alone, so a brand without an identity still gets both.
  EXPECT_EQ(d.GetAppModules().size(), 2u);
}

}  // namespace
}  // namespace plx::kyrn
