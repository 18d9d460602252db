#include "settings/config/settings_config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "base/storage/process_local_storage.h"
#include "base/storage/process_values.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::settings::ProductSettingsPluginFactories;
using Config = plx::settings::SettingsConfig;

class SettingsConfig : public plx::testing::machine_test {};

int g_called = 0;
void load_a(ProductSettingsPluginFactories*) { g_called = 1; }
void load_b(ProductSettingsPluginFactories*) { g_called = 2; }

void clear_lists() {
  Config config;
  const plx::settings::settings_config_lock hold(config);
  config.load_functions.clear();
  config.unload_functions.clear();
  config.StoreProductPluginFunctions();
}

TEST_F(SettingsConfig, WithoutRegistrationThereIsNoPlugin) {
  clear_lists();
  Config config;
  const plx::settings::settings_config_lock hold(config);
  config.LoadProductPluginFunctions();
  EXPECT_EQ(config.load_function, nullptr);
  EXPECT_EQ(config.unload_function, nullptr);
  EXPECT_TRUE(config.load_functions.empty());
}

TEST_F(SettingsConfig, TheLastRegistrationWins) {
  clear_lists();
  plx::settings::RegisterProductPluginLoadFunction(&load_a);
  plx::settings::RegisterProductPluginLoadFunction(&load_b);
  Config config;
  const plx::settings::settings_config_lock hold(config);
  config.LoadProductPluginFunctions();
  ASSERT_EQ(config.load_functions.size(), 2u);
  EXPECT_EQ(config.load_functions[0], &load_a);
  ASSERT_EQ(config.load_function, &load_b);
  ASSERT_NE(config.unload_function, nullptr);
  config.load_function(nullptr);
  EXPECT_EQ(g_called, 2);
  config.unload_function();  // the registration's unload does nothing
  clear_lists();
}

TEST_F(SettingsConfig, UnregisteringRemovesOnlyThatRegistration) {
  clear_lists();
  plx::settings::RegisterProductPluginLoadFunction(&load_a);
  plx::settings::RegisterProductPluginLoadFunction(&load_b);
  plx::settings::UnregisterProductPluginLoadFunction(&load_b);
  {
    Config config;
    const plx::settings::settings_config_lock hold(config);
    config.LoadProductPluginFunctions();
    ASSERT_EQ(config.load_functions.size(), 1u);
    EXPECT_EQ(config.load_function, &load_a);
    EXPECT_EQ(config.unload_functions.size(), 1u);
  }
  plx::settings::UnregisterProductPluginLoadFunction(&load_b);  // not there any more: nothing changes
  plx::settings::UnregisterProductPluginLoadFunction(&load_a);
  Config config;
  const plx::settings::settings_config_lock hold(config);
  config.LoadProductPluginFunctions();
  EXPECT_TRUE(config.load_functions.empty());
  EXPECT_TRUE(config.unload_functions.empty());
}

// Pointers keep all their bytes: a 64-bit address is written as 16 digits and read back whole.
TEST_F(SettingsConfig, PointersAndTheModuleSuffixKeepTheirFullWidth) {
  const auto address = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(0x1122334455667788ull));
  const std::wstring text = plx::settings::PointerText(address);
  EXPECT_EQ(text.size(), 2 * sizeof(void*));
  EXPECT_EQ(text, L"8877665544332211");
  std::uintptr_t back = 0;
  ASSERT_TRUE(plx::settings::PointerFromText(text, back));
  EXPECT_EQ(back, 0x1122334455667788ull);
  EXPECT_FALSE(plx::settings::PointerFromText(L"88776655", back));
  EXPECT_FALSE(plx::settings::PointerFromText(L"88776655443322zz", back));

  const std::string name = Config::LoadEntryName();
  const std::string prefix = "plx::settings::SettingsConfig::ProductPluginLoadFn_";
  ASSERT_EQ(name.substr(0, prefix.size()), prefix);
  EXPECT_EQ(name.size() - prefix.size(), 2 * sizeof(void*));
}

// Every SettingsConfig of the process uses the one lock published in the process storage.
TEST_F(SettingsConfig, OneLockIsPublishedForTheProcess) {
  Config first, second;
  EXPECT_EQ(&first.Lock(), &second.Lock());
  const plx::storage::storage_lock hold;
  const auto& found = plx::storage::FindProcessValue(Config::lock_entry_name, "struct _RTL_CRITICAL_SECTION *");
  ASSERT_TRUE(found.has_type_name());
  CRITICAL_SECTION* published = nullptr;
  std::memcpy(&published, found.value(), sizeof(published));
  EXPECT_EQ(published, &first.Lock());
}

}  // namespace
