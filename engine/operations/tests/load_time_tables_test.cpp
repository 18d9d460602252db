// The engine module's load-time tables: the machine's window messages, the module's path, and the product
// settings plug-in's registration, whose exit action takes it back without touching other modules' entries.
#include "engine/operations/config/load_time_tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/windows.h"
#include "settings/config/settings_config.h"
#include "settings/product/product_plugin_load.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

settings::ProductSettingsPluginFactories* other_module_load(settings::ProductSettingsPluginFactories* factories) {
  return factories;
}
void other_module_unload() {}

struct PluginLists {
  std::vector<settings::SettingsConfig::ProductPluginLoadFn> load;
  std::size_t unload_count = 0;
};

PluginLists ReadLists() {
  settings::SettingsConfig config;
  const settings::settings_config_lock hold(config);
  config.LoadProductPluginFunctions();
  return {config.load_functions, config.unload_functions.size()};
}

class LoadTables : public plx::testing::machine_test {};

TEST_F(LoadTables, TheMessagesAreTheMachinesAndThePathIsTheModules) {
  std::optional<LoadTimeTables> tables;
  tables.emplace(GetModuleHandleW(nullptr));
  EXPECT_EQ(EngineLoadTimeTables(), &*tables);
  EXPECT_GE(tables->in_window_procedure_message(), 0xC000u);
  EXPECT_GE(tables->taskbar_button_message(), 0xC000u);
  EXPECT_NE(tables->in_window_procedure_message(), tables->taskbar_button_message());
  EXPECT_EQ(tables->in_window_procedure_message(), RegisterWindowMessageW(L"inwndprochandlingmanager-f11114b9-d845-458f-828d-30b1800aa4ea"))
      << "the same id for the name in any case";
  EXPECT_EQ(tables->taskbar_button_message(), RegisterWindowMessageW(L"TaskbarButtonCreated"));

  wchar_t path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  EXPECT_EQ(tables->module_path(), path);
  const std::wstring folder = tables->module_path().substr(0, tables->module_path().find_last_of(L"\\/"));
  EXPECT_EQ(tables->module_folder(), folder);
  EXPECT_FALSE(folder.empty());
  tables.reset();
  EXPECT_EQ(EngineLoadTimeTables(), nullptr);
}

TEST_F(LoadTables, TheLoadRegistersThePluginAndItsExitActionRemovesOnlyItsEntries) {
  settings::RegisterProductSettingsPlugin(&other_module_load, &other_module_unload);
  const PluginLists before = ReadLists();
  {
    const LoadTimeTables tables(GetModuleHandleW(nullptr));
    const PluginLists loaded = ReadLists();
    ASSERT_EQ(loaded.load.size(), before.load.size() + 1);
    EXPECT_EQ(loaded.load.back(), &projects::settings_av::ProductPluginLoad) << "the plug-in's function is in force";
    EXPECT_EQ(loaded.unload_count, before.unload_count + 1);
  }
  EXPECT_EQ(ReadLists().load.back(), &projects::settings_av::ProductPluginLoad) << "the tables do not take it back";
  // What the module's exit action runs, while another module's registration stays.
  settings::UnregisterProductSettingsPlugin(&projects::settings_av::ProductPluginLoad,
                                            &projects::settings_av::ProductPluginUnload);
  const PluginLists after = ReadLists();
  EXPECT_EQ(after.load, (std::vector<settings::SettingsConfig::ProductPluginLoadFn>{&other_module_load}));
  EXPECT_EQ(after.unload_count, 1u);
}

}  // namespace
}  // namespace plx::mervik
