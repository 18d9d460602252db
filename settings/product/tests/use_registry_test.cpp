#include "settings/product/storage/use_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "base/log/tests/recording_logger.h"
#include "base/storage/process_values.h"
#include "packages/setup_state/tests/state_fixture.h"
#include "tests/support/product_settings_seed.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings_av::UseRegistry;
using plx::testing::use_registry_seed;

class UseRegistryValue : public plx::mervik::testing::state_test {
 protected:
  // An installation whose program part has `version`, with or without the group "qis_qnd_core".
  void install(std::uint32_t version, bool quick_core) {
    plx::mervik::SetupIni state = plx::mervik::testing::complete_state(1, static_cast<std::int32_t>(version));
    if (quick_core) state.SetGroupState(L"program", L"qis_qnd_core", 1);
    ASSERT_TRUE(state.Save());
    plx::mervik::detail::ResetStateCache();
  }
  void seed(use_registry_seed value) {
    ASSERT_EQ(plx::testing::SeedUseRegistry(ProductRegistrySubkey(), value), ERROR_SUCCESS);
  }
  // The REG_DWORD recorded, if any.
  std::optional<DWORD> recorded() const {
    DWORD value = 0, type = 0, size = sizeof(value);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (ProductRegistrySubkey() + L"\\properties").c_str(), 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    const LSTATUS status = RegQueryValueExW(key, L"UseRegistry", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return value;
  }
};

TEST_F(UseRegistryValue, ARecordedDwordAnswersAndIsReadOnEveryCall) {
  seed(use_registry_seed::dword_1);
  EXPECT_TRUE(UseRegistry());
  seed(use_registry_seed::dword_0);
  EXPECT_FALSE(UseRegistry());
  EXPECT_EQ(recorded(), 0u);
  seed(use_registry_seed::dword_1);
  EXPECT_TRUE(UseRegistry());
}

TEST_F(UseRegistryValue, WithoutAValueTheDefaultIsChosenAndRecorded) {
  const struct {
    const char* name;
    use_registry_seed value;
    std::optional<std::uint32_t> version;  // none: no installation
    bool quick_core;
    bool answer;
  } cases[] = {
      {"no version known", use_registry_seed::absent, std::nullopt, false, true},
      {"text value counts as missing", use_registry_seed::text_1, std::nullopt, false, true},
      {"20.7", use_registry_seed::absent, 0x14070000u, true, true},
      {"21.0", use_registry_seed::absent, 0x15000000u, true, true},
      {"20.6 with the quick core", use_registry_seed::absent, 0x14060000u, true, false},
      {"20.6 without it", use_registry_seed::absent, 0x14060000u, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (ProductRegistrySubkey() + L"\\Volatile").c_str());  // may be missing
    std::filesystem::remove(ini_host());
    plx::mervik::detail::ResetStateCache();
    if (c.version) {
      install(0x14000000, c.quick_core);  // the installed part; the running version decides
      ASSERT_EQ(plx::testing::SeedRunningVersion(ProductRegistrySubkey(), *c.version), ERROR_SUCCESS);
    }
    seed(c.value);
    EXPECT_EQ(UseRegistry(), c.answer);
    EXPECT_EQ(recorded(), c.answer ? std::optional<DWORD>(1) : std::nullopt);
  }
}

TEST_F(UseRegistryValue, TheProcessStorageEntryOverridesTheRegistry) {
  seed(use_registry_seed::dword_1);
  plx::storage::SetProcessFlag("plx::settings_av::UseRegistry", false);
  EXPECT_FALSE(UseRegistry());
  seed(use_registry_seed::absent);
  plx::storage::SetProcessFlag("plx::settings_av::UseRegistry", true);
  EXPECT_TRUE(UseRegistry());
  EXPECT_EQ(recorded(), std::nullopt);  // nothing recorded while the entry decides
}

}  // namespace
