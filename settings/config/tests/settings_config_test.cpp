#include "settings/config/settings_config.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/lifetime/exit_actions.h"
#include "base/storage/process_heap_allocator.h"
#include "base/storage/process_local_storage.h"
#include "base/storage/process_values.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::settings::ProductSettingsPluginFactories;
using Config = plx::settings::SettingsConfig;

constexpr const char* k_text_type = "wchar_t const *";

class SettingsConfig : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    clear_lists();
  }
  void TearDown() override {
    clear_lists();
    machine_test::TearDown();
  }
  static void clear_lists() {
    Config config;
    const plx::settings::settings_config_lock hold(config);
    config.load_functions.clear();
    config.unload_functions.clear();
    config.SaveProductPluginFunctions();
  }
  static Config read() {
    Config config;
    const plx::settings::settings_config_lock hold(config);
    config.LoadProductPluginFunctions();
    return config;
  }
  // The entry's text as process storage holds it; nothing for a null entry.
  static std::optional<std::wstring> entry(const std::string& name) {
    const plx::storage::storage_lock hold;
    const auto& found = plx::storage::FindProcessValue(name.c_str(), k_text_type);
    if (!found.has_type_name() || !found.value()) return std::nullopt;
    return std::wstring(static_cast<const wchar_t*>(found.value()));
  }
  static void put_entry(const std::string& name, const std::wstring& text) {
    const plx::storage::ProcessHeapAllocator allocator;
    void* block = allocator.Allocate((text.size() + 1) * sizeof(wchar_t));
    std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    const plx::storage::storage_lock hold;
    const auto previous = plx::storage::StoreProcessValue(name.c_str(), plx::storage::ProcessValue(block, k_text_type));
    if (previous.has_type_name()) allocator.Free(previous.value());
  }
};

int g_called = 0;
ProductSettingsPluginFactories* load_a(ProductSettingsPluginFactories* f) { return g_called = 1, f; }
ProductSettingsPluginFactories* load_b(ProductSettingsPluginFactories* f) { return g_called = 2, f; }
int g_unloaded = 0;
void unload_a() { g_unloaded = 1; }
void unload_b() { g_unloaded = 2; }

std::wstring piece(const void* function) { return plx::settings::PointerText(function); }

TEST_F(SettingsConfig, TheEntriesAreNamedAfterTheModuleAndHoldPointerBytesInMemoryOrder) {
  const std::string prefix = "plx::settings::SettingsConfig::ProductPluginLoadFn_";
  const std::wstring tag = piece(plx::lifetime::impl::this_module());
  EXPECT_EQ(tag.size(), 2 * sizeof(void*));
  EXPECT_EQ(Config::LoadEntryName(), prefix + std::string(tag.begin(), tag.end()));
  EXPECT_EQ(Config::UnloadEntryName(), "plx::settings::SettingsConfig::ProductPluginUnloadFn_" + std::string(tag.begin(), tag.end()));
  EXPECT_EQ(piece(reinterpret_cast<const void*>(std::uintptr_t{0x12345678})), L"7856341200000000");

  EXPECT_EQ(entry(Config::LoadEntryName()), std::nullopt);  // no registration: a null entry
  const Config none = read();
  EXPECT_EQ(none.load_function, nullptr);
  EXPECT_EQ(none.unload_function, nullptr);

  plx::settings::RegisterProductSettingsPlugin(&load_a, &unload_a);
  plx::settings::RegisterProductSettingsPlugin(&load_b, &unload_a);
  EXPECT_EQ(entry(Config::LoadEntryName()),
            piece(reinterpret_cast<const void*>(&load_a)) + L";" + piece(reinterpret_cast<const void*>(&load_b)));
  const Config two = read();
  EXPECT_EQ(two.load_functions, (std::vector<Config::ProductPluginLoadFn>{&load_a, &load_b}));
  ASSERT_EQ(two.load_function, &load_b);  // the last registration is in force
  EXPECT_EQ(two.load_function(nullptr), nullptr);
  EXPECT_EQ(g_called, 2);
  ASSERT_EQ(two.unload_function, &unload_a);  // repeats of a piece read once
  EXPECT_EQ(two.unload_functions.size(), 1u);
}

TEST_F(SettingsConfig, ListTextDropsEmptyAndRepeatedPiecesAndRefusesOtherCharacters) {
  const std::wstring a = piece(reinterpret_cast<const void*>(&load_a));
  const struct {
    std::wstring text;
    std::size_t functions;
  } cases[] = {
      {a + L";;" + a, 1},
      {L";" + a + L";", 1},
      {a.substr(0, a.size() - 2) + L";" + a, 1},  // a piece shorter than a pointer is skipped
      {a.substr(0, a.size() - 1), 0},             // an odd number of digits
      {L"", 0},
  };
  for (const auto& c : cases) {
    put_entry(Config::LoadEntryName(), c.text);
    const Config config = read();
    EXPECT_EQ(config.load_functions.size(), c.functions);
    if (c.functions) {
      EXPECT_EQ(config.load_function, &load_a);
    }
  }
  put_entry(Config::LoadEntryName(), L"7856341G00000000");
  try {
    read();
    ADD_FAILURE() << "no throw";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "invalid hex_char_value<wchar_t>");
  }
}

TEST_F(SettingsConfig, UnregisteringRemovesTheFirstOccurrenceOfEach) {
  plx::settings::RegisterProductSettingsPlugin(&load_a, &unload_a);
  plx::settings::RegisterProductSettingsPlugin(&load_a, &unload_a);
  const std::wstring a = piece(reinterpret_cast<const void*>(&load_a));
  EXPECT_EQ(entry(Config::LoadEntryName()), a + L";" + a);  // stored twice
  plx::settings::UnregisterProductSettingsPlugin(&load_a, &unload_a);
  EXPECT_EQ(entry(Config::LoadEntryName()), std::nullopt);  // read once, so removed completely
  EXPECT_EQ(entry(Config::UnloadEntryName()), std::nullopt);

  plx::settings::RegisterProductSettingsPlugin(&load_a, &unload_a);
  plx::settings::RegisterProductSettingsPlugin(&load_b, &unload_b);
  plx::settings::UnregisterProductSettingsPlugin(&load_b, &unload_b);
  const Config config = read();
  EXPECT_EQ(config.load_functions, (std::vector<Config::ProductPluginLoadFn>{&load_a}));
  EXPECT_EQ(config.unload_functions, (std::vector<Config::ProductPluginUnloadFn>{&unload_a}));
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
