// The built-in defaults of a build whose product names no legacy product ("dorad-nonsense"): the builder ends
// with the identity's fatal error, and a settings module given the product's defaults factory is built
// without them, on the framework's own defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings_module.h"
#include "platform/windows.h"
#include "settings/config/settings_config.h"
#include "settings/product/defaults/product_defaults.h"
#include "settings/product/product_plugin_load.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::PropertyPath;
using plx::settings::SettingsConfig;

// Fills only the defaults factory and returns the struct it was given, so the other factories stay
// as the caller set them.
plx::settings::ProductSettingsPluginFactories* load_defaults(plx::settings::ProductSettingsPluginFactories* factories) {
  factories->create_defaults = &plx::projects::settings_av::CreateDefaults;
  return factories;
}

// Makes `loads` the complete set of load functions and empties the unload functions. The lock is
// declared after `config`, so it is held through the save and released before `config` is
// destroyed.
void configure(std::vector<SettingsConfig::ProductPluginLoadFn> loads) {
  SettingsConfig config;
  const plx::settings::settings_config_lock hold(config);
  config.load_functions = std::move(loads);
  config.unload_functions.clear();
  config.SaveProductPluginFunctions();
}

// A call whose message and exception text both hold `text` still counts once, so an expected 1
// means one logged call.
std::size_t logged(const std::string& text) {
  const auto calls = plx::log::testing::calls_snapshot();
  return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& call) {
    return call.text.find(text) != std::string::npos || call.exception.find(text) != std::string::npos;
  }));
}

class UnknownProduct : public plx::testing::machine_test {
 protected:
  // The empty list takes `load_defaults` out of the saved functions before the machine goes, so a
  // later test does not start with it.
  void TearDown() override {
    configure({});
    plx::testing::machine_test::TearDown();
  }
};

constexpr char kNoLegacyProduct[] = "Unable to determine legacy product enumeration from product identifier!";

TEST_F(UnknownProduct, TheBuilderEndsWithTheFatalErrorOfTheIdentity) {
  try {
    plx::projects::settings_av::FillProductDefaults();
    // FAIL records the failure and returns rather than throwing, so the handler below does not see
    // it.
    FAIL() << "no exception";
  } catch (const plx::exceptions::fatal& e) {
    EXPECT_STREQ(e.what(), kNoLegacyProduct);
  }
}

TEST_F(UnknownProduct, TheModuleIsBuiltWithoutTheProductsDefaults) {
  // Cleared before the module is built, so the two counts of 1 cover its construction only.
  plx::log::testing::calls().clear();
  configure({&load_defaults});
  CreateDirectoryW(L"C:\\Data", nullptr);
  CreateDirectoryW(L"C:\\Defs", nullptr);
  plx::settings::Config config;
  config.dataFolder = L"C:\\Data";
  config.definitionsFolder = L"C:\\Defs";
  config.mode = plx::settings::Local | plx::settings::Server | plx::settings::DoradIntegration;
  config.rpcMarshalingIntoService = false;
  plx::settings::SettingsModule settings(config);
  EXPECT_EQ(logged("Exception while building the product defaults"), 1u);
  EXPECT_EQ(logged(kNoLegacyProduct), 1u);
  // A marker no setting holds: a failed lookup must return non-zero and also leave the caller's
  // text as it was.
  std::wstring text = L"(none)";
  // A product default is not there; the framework's defaults are.
  EXPECT_NE(settings.GetPropertyOrDefaultString(PropertyPath(L"pxcfg://settings/Common/VersionSwitch"), &text), 0);
  EXPECT_EQ(text, L"(none)");
  // The 0 passed in differs from 4096, so the result cannot be that argument handed back.
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(PropertyPath(L"pxcfg://settings/Common/LogMaxSize"), 0), 4096);
}

}  // namespace
