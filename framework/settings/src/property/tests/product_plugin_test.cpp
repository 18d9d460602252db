/*
 * Builds settings modules with product plug-in functions registered beforehand and checks what the
 * module takes from them: extra defaults, a storage, or a connector to the product's service. A
 * test calls configure() to save the load and unload functions, then make() to build the module,
 * which calls them; module.reset() brings the unload. The fake functions leave their traces in
 * file-level state (g_loaded_by, g_unloads and the connector's list of writes), which SetUp resets
 * before each test. The saved registration also outlasts a test, so TearDown empties it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings_module.h"
#include "framework/settings/src/property/tests/module_fixture.h"
#include "settings/config/settings_config.h"
#include "settings/product/product_plugin_load.h"
#include "settings/product_paths/product_paths.h"
#include "tests/support/registry_values.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::IServerConnector;
using plx::settings::ProductSettingsPluginFactories;
using plx::settings::PropertyPath;
using plx::settings::SettingsConfig;
using plx::settings::testing::module_test;
using plx::settings_lite::Value;

// The product service: answers 32-bit reads with 77 and records 32-bit writes; a key "Down" fails.
struct fake_connector final : IServerConnector {
  // Static because the module creates the connector itself through make_connector and the test
  // holds no pointer to it. It outlives each connector, so SetUp has to clear it.
  static inline std::vector<std::pair<std::wstring, std::int32_t>> writes;
  // Called first by the 32-bit read and write only; the other operations answer the same for every
  // key. It throws instead of returning a code, which is how the tests play a service that cannot
  // be reached.
  static void fail_for(const PropertyPath& path) {
    if (path.Key() == L"Down") throw plx::exceptions::error(1722, "the service is away");
  }
  std::int32_t DeleteProperty(const PropertyPath&) override { return 0; }
  // 3 is also what the module's own stores answer for a property they do not hold, so reads of
  // other types look like a missing property and not like a failure.
  std::int32_t GetPropertyBlob(const PropertyPath&, plx::settings_lite::Blob&) override { return 3; }
  std::int32_t GetPropertyStringVector(const PropertyPath&, plx::settings_lite::WStringList&) override { return 3; }
  std::int32_t GetPropertyStringToBuffer(const PropertyPath&, wchar_t*, const std::int32_t*) override { return 0; }
  std::int32_t GetPropertyString(const PropertyPath&, std::wstring&) override { return 3; }
  std::int32_t GetPropertyInt64(const PropertyPath&, std::int64_t&) override { return 3; }
  std::int32_t GetPropertyInt32(const PropertyPath& path, std::int32_t& value) override {
    fail_for(path);
    value = 77;
    return 0;
  }
  std::int32_t SetPropertyBlob(const PropertyPath&, const plx::settings_lite::Blob&) override { return 0; }
  std::int32_t SetPropertyString(const PropertyPath&, const std::wstring&) override { return 0; }
  std::int32_t SetPropertyInt64(const PropertyPath&, std::int64_t) override { return 0; }
  std::int32_t SetPropertyInt32(const PropertyPath& path, std::int32_t value) override {
    fail_for(path);
    // Reached only when fail_for let the path through, so a write to "Down" leaves no entry and
    // the size of the list tells whether the service took the write.
    writes.emplace_back(path.Text(), value);
    return 0;
  }
  std::int32_t SetPropertyVariant(const PropertyPath&, const Value&) override { return 0; }
  std::int32_t EnumerateProperties(const PropertyPath&, std::vector<PropertyPath>& paths) override {
    // The assignment replaces whatever the caller's vector held, and the answer is the same for
    // any path asked.
    paths = {PropertyPath(L"pxcfg://settings/Service/Only")};
    return 0;
  }
};

int g_loaded_by = 0;
int g_unloads = 0;

// Fills the caller's pointer and returns that same reference. The second entry spells its path in
// another case than the framework's "Common/LogMaxSize" and brings 1 where the framework has 4096,
// so the test can see which of the two wins.
std::shared_ptr<plx::settings::ProductDefaults>& product_defaults(std::shared_ptr<plx::settings::ProductDefaults>& out) {
  out = std::make_shared<plx::settings::ProductDefaults>();
  out->emplace(L"pxcfg://settings/Product/Feature", Value(std::int32_t{3}));
  out->emplace(L"pxcfg://settings/common/LOGMAXSIZE", Value(std::int32_t{1}));  // repeats a framework default
  return out;
}
std::unique_ptr<IServerConnector>& make_connector(std::unique_ptr<IServerConnector>& out) {
  out = std::make_unique<fake_connector>();
  return out;
}

// Leaves the factories as they came and sets only the marker, so a marker of 2 after both are
// registered shows that load_product ran last.
ProductSettingsPluginFactories* load_first(ProductSettingsPluginFactories* factories) {
  g_loaded_by = 1;
  return factories;
}
ProductSettingsPluginFactories* load_product(ProductSettingsPluginFactories* factories) {
  g_loaded_by = 2;
  factories->create_defaults = &product_defaults;
  factories->create_server_connector = &make_connector;
  return factories;
}
// The product's factories, as the product's load hands them out.
ProductSettingsPluginFactories* load_product_factories(ProductSettingsPluginFactories* factories) {
  factories->create_defaults = &plx::projects::settings_av::CreateDefaults;
  factories->create_product_storage = &plx::projects::settings_av::CreateStorage;
  return factories;
}
ProductSettingsPluginFactories* load_failing(ProductSettingsPluginFactories*) {
  throw plx::exceptions::error(5, "plug-in refused");
}
// Counts before it throws; otherwise the attempt would leave no trace in g_unloads.
void unload_failing() {
  ++g_unloads;
  throw plx::exceptions::error(5, "plug-in stuck");
}

// Replaces the whole registration: a later call does not add to an earlier one, and configure({})
// leaves no plug-in at all. The local config ends with this function, so only what
// SaveProductPluginFunctions stores reaches the next module; the lock is held from before the
// change until after that save. Call it before make().
void configure(std::vector<SettingsConfig::ProductPluginLoadFn> loads, SettingsConfig::ProductPluginUnloadFn unload = nullptr) {
  SettingsConfig config;
  const plx::settings::settings_config_lock hold(config);
  config.load_functions = std::move(loads);
  config.unload_functions.clear();
  if (unload) config.unload_functions.push_back(unload);
  config.SaveProductPluginFunctions();
}

class ProductPlugin : public module_test {
 protected:
  void SetUp() override {
    module_test::SetUp();
    g_loaded_by = 0;
    g_unloads = 0;
    fake_connector::writes.clear();
  }
  void TearDown() override {
    module_test::TearDown();
    configure({});
  }
};

TEST_F(ProductPlugin, TheLastRegisteredPluginBringsItsDefaults) {
  configure({&load_first, &load_product});
  auto& settings = make();
  EXPECT_EQ(g_loaded_by, 2);
  // The fallback passed in is 0, so the 3 can only come from product_defaults.
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(PropertyPath(L"pxcfg://settings/Product/Feature"), 0), 3);
  // The repeated default did not fail the module: it is logged and the framework's stays.
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(PropertyPath(L"pxcfg://settings/Common/LogMaxSize"), 0), 4096);
  EXPECT_EQ(logged("Default of property 'pxcfg://settings/common/LOGMAXSIZE' ignored"), 1u);
}

TEST_F(ProductPlugin, AFailingPluginLeavesTheModuleWithoutIt) {
  configure({&load_failing}, &unload_failing);
  auto& settings = make();
  EXPECT_EQ(logged("Exception during load of product plugin"), 1u);
  // The fallback comes back unchanged: the module runs, but no product default was added.
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(PropertyPath(L"pxcfg://settings/Product/Feature"), -1), -1);
  module.reset();
  EXPECT_EQ(g_unloads, 0);  // nothing was loaded, so nothing is unloaded

  // The same unload function again, now with a load that succeeds, so the only difference from the
  // first half is that there is something to unload. g_unloads is still 0 here.
  configure({&load_product}, &unload_failing);
  make();
  module.reset();  // the failing unload does not stop the destruction
  EXPECT_EQ(g_unloads, 1);
  EXPECT_EQ(logged("Exception during unload of product plugin"), 1u);
}

// The product's own factories: its storage moves the settings into the registry on a fresh machine, and its
// defaults answer what no store holds, the wildcards of a provider's store among them.
TEST_F(ProductPlugin, TheProductsPluginBringsItsStorageAndDefaults) {
  configure({&load_product_factories}, &plx::projects::settings_av::ProductPluginUnload);
  auto& settings = make();
  DWORD recorded = 0;
  DWORD size = sizeof(recorded);
  // Read straight from the registry, past the module, to see what building the module recorded
  // there.
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, (ProductRegistrySubkey() + L"\\properties").c_str(), L"UseRegistry",
                         RRF_RT_REG_DWORD, nullptr, &recorded, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(recorded, 1u);
  std::wstring text;
  settings.GetPropertyOrDefaultString(PropertyPath(L"pxcfg://settings/Common/VersionSwitch"), &text);
  EXPECT_EQ(text, L"stable");
  wchar_t buffer[64] = {};
  // Nothing was written for the provider "prov", so the value has to come from a default whose
  // path names the provider's store by wildcard. The 64 is the buffer's size in characters.
  EXPECT_EQ(settings.GetProviderPropertyString(L"prov", L"pxcfg://***ProviderINI***/Common/ScanPackers", buffer, 64), 0);
  EXPECT_EQ(std::wstring(buffer), L"EXE;WinExec;Streams;Drop");

  // The path's parts become subkeys below "properties" and its last part the value name:
  // settings/Common/Motto is the value "Motto" in "properties\settings\Common". The missing
  // settings.ini at the end shows that the write did not go to the file store.
  EXPECT_EQ(settings.SetPropertyString(PropertyPath(L"pxcfg://settings/Common/Motto"), L"in registry"), 0);
  const auto values = plx::testing::string_values(
      HKEY_LOCAL_MACHINE, (ProductRegistrySubkey() + L"\\properties\\settings\\Common").c_str());
  EXPECT_EQ(values.at(L"Motto"), L"in registry");
  EXPECT_EQ(GetFileAttributesW(L"C:\\Data\\settings.ini"), INVALID_FILE_ATTRIBUTES);
}

// Runs with the client mode, in which marshaling into the service applies. The marshaling switch
// itself is set by the test, in the fixture's config before make() builds the module from it.
class MarshaledPlugin : public ProductPlugin {
 protected:
  std::uint32_t mode() const override { return plx::settings::Client | plx::settings::DoradIntegration; }
};

// A client with marshaling on asks the product service first and its own stores when the service fails.
TEST_F(MarshaledPlugin, TheServiceAnswersFirstAndTheStoresWhenItFails) {
  configure({&load_product});
  config.rpcMarshalingIntoService = true;
  auto& settings = make();
  EXPECT_TRUE(settings.IsRpcMarshalingIntoService());
  // No store holds S/K and the fallback is 0, so 77 shows that the connector answered.
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(PropertyPath(L"pxcfg://settings/S/K"), 0), 77);
  EXPECT_EQ(logged("Server is not available, trying to read property from local store"), 1u);
  EXPECT_EQ(settings.Dispatcher().WriteProperty(PropertyPath(L"pxcfg://settings/S/Flag"), true), 0);
  ASSERT_EQ(fake_connector::writes.size(), 1u);
  EXPECT_EQ(fake_connector::writes[0].second, 1);  // a boolean arrives as the 32-bit 1

  // The connector throws 1722 for this key, yet the caller gets 0 because the value lands in the
  // local store. The list of writes therefore stays at one entry.
  EXPECT_EQ(settings.SetPropertyInt32(PropertyPath(L"pxcfg://settings/S/Down"), 4), 0);  // the local store
  EXPECT_EQ(fake_connector::writes.size(), 1u);
  // Both reads fail at the service and go on to the local stores. Common/Down was never written,
  // so the fallback 0 returns; S/Down gives the 4 written above.
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(PropertyPath(L"pxcfg://settings/Common/Down"), 0), 0);
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(PropertyPath(L"pxcfg://settings/S/Down"), 0), 4);
  std::vector<PropertyPath> paths;
  // Nothing was written below settings/Service locally, so the single path found is the
  // connector's.
  EXPECT_EQ(settings.EnumerateProperties(PropertyPath(L"pxcfg://settings/Service"), &paths), 0);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].Text(), L"pxcfg://settings/Service/Only");
}

}  // namespace
