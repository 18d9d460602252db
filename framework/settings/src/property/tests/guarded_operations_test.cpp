#include <gtest/gtest.h>

#include <functional>

#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings_module.h"
#include "framework/settings/src/property/tests/module_fixture.h"
#include "settings/store_paths/registry_locations.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::settings::ISettings;
using plx::settings::PropertyPath;
using plx::settings::testing::module_test;

class GuardedOperations : public module_test {};

// Null arguments and buffer sizes, operation by operation: the guarded ones answer a code and log one line,
// the unguarded ones throw.
TEST_F(GuardedOperations, NullArgumentsAndBufferSizes) {
  ISettings& s = make();
  ASSERT_EQ(s.SetPropertyString(PropertyPath(L"pxcfg://settings/S/Text"), L"abcd"), 0);
  const PropertyPath text(L"pxcfg://settings/S/Text");
  ASSERT_EQ(s.GetPropertyOrDefaultString(text, L""), L"abcd");  // the missing config.def is reported once here
  wchar_t buffer[8] = {};
  const struct {
    const char* name;
    std::function<std::int32_t()> call;
    std::int32_t code;
    std::size_t lines;  // error lines logged
  } cases[] = {
      {"5 null buffer", [&] { return s.GetPropertyOrDefaultStringToBuffer(text, nullptr, 8); }, 87, 1},
      {"5 size 0", [&] { return s.GetPropertyOrDefaultStringToBuffer(text, buffer, 0); }, 87, 1},
      {"5 too small", [&] { return s.GetPropertyOrDefaultStringToBuffer(text, buffer, 4); }, 122, 1},
      {"5 fits", [&] { return s.GetPropertyOrDefaultStringToBuffer(text, buffer, 5); }, 0, 0},
      {"9 null path", [&] {
         ISettings::Blob blob;
         return s.GetPropertyOrDefaultBlob(static_cast<const wchar_t*>(nullptr), &blob);
       }, -1, 1},
      {"12 null path", [&] { return s.GetPropertyOrDefaultStringToBuffer(static_cast<const wchar_t*>(nullptr), buffer, 8); }, -1, 1},
      {"14 null path", [&] {
         std::int32_t n = 0;
         return s.GetPropertyOrDefaultInt32(static_cast<const wchar_t*>(nullptr), &n);
       }, -1, 1},
      {"16 null file", [&] {
         ISettings::Blob blob;
         return s.GetIniPropertyBlob(nullptr, L"S", L"K", &blob);
       }, 87, 0},
      {"19 null default", [&] { return s.GetIniPropertyStringToBuffer(L"C:\\a.ini", L"S", L"K", nullptr, buffer, 8); }, 87, 0},
      {"47 null path", [&] { return s.SetPropertyBlob(static_cast<const wchar_t*>(nullptr), ISettings::Blob{1}); }, 87, 1},
      {"51 null path", [&] { return s.SetPropertyInt32(static_cast<const wchar_t*>(nullptr), 1); }, -1, 1},
      {"46 invalid path", [&] { return s.SetPropertyInt32(PropertyPath(L"pxcfg://settings/***TaskGUID***/K"), 1); }, 87, 1},
      {"57 null section", [&] { return s.DeletePropertyAt(plx::settings::SettingsLocation, nullptr, L"K"); }, 87, 1},
      {"57 location 7", [&] { return s.DeletePropertyAt(static_cast<plx::settings::PredefinedLocation>(7), L"S", L"K"); }, 1168, 0},
      {"59 null path", [&] { return s.DeleteProperty(static_cast<const wchar_t*>(nullptr)); }, -1, 1},
      {"61 null provider", [&] {
         std::int32_t n = 0;
         return s.GetProviderPropertyInt32(nullptr, L"pxcfg://p/S/K", &n);
       }, 87, 1},
      {"62 size 0", [&] { return s.GetProviderPropertyString(L"p", L"pxcfg://p/S/K", buffer, 0); }, 87, 1},
      {"64 null value", [&] { return s.SetProviderPropertyString(L"p", L"pxcfg://p/S/K", nullptr); }, 87, 1},
  };
  for (const auto& c : cases) {
    plx::log::testing::calls().clear();
    EXPECT_EQ(c.call(), c.code) << c.name;
    EXPECT_EQ(plx::log::testing::calls_snapshot().size(), c.lines) << c.name << " " << ::testing::PrintToString(plx::log::testing::calls_snapshot());
  }
  EXPECT_STREQ(buffer, L"abcd");
  EXPECT_EQ(s.GetPropertyOrDefaultStringToBuffer(text, buffer, 4), 122);
  EXPECT_STREQ(buffer, L"abc");

  // The unguarded forms throw to their callers.
  EXPECT_THROW(s.GetPropertyOrDefaultInt32(static_cast<const wchar_t*>(nullptr), 5), plx::exceptions::property_error);
  try {
    s.GetPropertyOrDefaultBlob(static_cast<const wchar_t*>(nullptr), ISettings::Blob{});
    FAIL() << "no error for position 27";
  } catch (const plx::exceptions::property_error& error) {
    EXPECT_EQ(error.code(), 87);  // as position 47 refuses it
  }
  EXPECT_THROW(s.GetIniPropertyStringToBuffer(L"C:\\Data\\a.ini", L"S", L"K", L"long default", buffer, 4),
               plx::exceptions::property_error);
  EXPECT_THROW(s.AddDefaultValueInt32(static_cast<const wchar_t*>(nullptr), 1), plx::exceptions::property_error);
}

TEST_F(GuardedOperations, BooleansAndTheValueForms) {
  ISettings& s = make();
  const PropertyPath flag(L"pxcfg://settings/S/Flag");
  bool value = false;
  ASSERT_EQ(s.SetPropertyInt32(flag, 2), 0);
  EXPECT_EQ(s.GetPropertyOrDefaultBool(flag, &value), 0);
  EXPECT_TRUE(value);
  ASSERT_EQ(s.SetPropertyInt32(flag, 0), 0);
  EXPECT_EQ(s.GetPropertyOrDefaultBool(flag, &value), 0);
  EXPECT_FALSE(value);
  ASSERT_EQ(s.SetPropertyStringVector(L"pxcfg://settings/S/List", {L"a", L"b"}), 0);
  EXPECT_EQ(s.GetPropertyOrDefaultStringVector(L"pxcfg://settings/S/List", ISettings::WStringList{}),
            (ISettings::WStringList{L"a", L"b"}));
  ASSERT_EQ(s.SetPropertyBlob(L"pxcfg://settings/S/Bytes", ISettings::Blob{1, 2, 0xFF}), 0);
  EXPECT_EQ(s.GetPropertyOrDefaultBlob(PropertyPath(L"pxcfg://settings/S/Bytes"), ISettings::Blob{}),
            (ISettings::Blob{1, 2, 0xFF}));
  ASSERT_EQ(s.SetPropertyInt64(L"pxcfg://settings/S/Big", std::int64_t{1} << 40), 0);
  EXPECT_EQ(s.GetPropertyOrDefaultInt64(L"pxcfg://settings/S/Big", std::int64_t{0}), std::int64_t{1} << 40);
  // A read that fails leaves the default in the value forms.
  EXPECT_EQ(s.GetPropertyOrDefaultInt32(L"pxcfg://settings/S/Big", 9), 9);
}

// The legacy INI operations address the file itself; spellings in other letter case share the first one's
// location.
TEST_F(GuardedOperations, LegacyIniFilesAreAddressedByTheirPath) {
  ISettings& s = make();
  ASSERT_EQ(s.SetIniPropertyInt32(L"C:\\Data\\Legacy.ini", L"Main", L"Count", 3), 0);
  std::int32_t count = 0;
  EXPECT_EQ(s.GetIniPropertyInt32(L"c:\\data\\LEGACY.INI", L"Main", L"Count", 1, &count), 0);
  EXPECT_EQ(count, 3);
  std::wstring text;
  EXPECT_EQ(s.GetIniPropertyString(L"C:\\Data\\Legacy.ini", L"Main", L"Missing", L"dflt", &text), 3);
  EXPECT_EQ(text, L"dflt");
  EXPECT_EQ(s.DeleteIniProperty(L"C:\\Data\\Legacy.ini", L"Main", nullptr), 0);
  EXPECT_EQ(s.GetIniPropertyInt32(L"C:\\Data\\Legacy.ini", L"Main", L"Count", 1, &count), 3);
  EXPECT_EQ(count, 1);
}

// Each predefined location deletes from its own store; the other keys of the section stay. The signed server
// list is read only: its keys stay.
TEST_F(GuardedOperations, DeletePropertyAtReachesEachPredefinedLocation) {
  plx::settings::testing::write_signed_file(L"C:\\Defs\\servers.def", "[S]\r\nK=1\r\nKeep=2\r\n");
  plx::settings::testing::write_file(L"C:\\Defs\\config.def", "[S]\r\nK=3\r\nKeep=4\r\n");
  ISettings& s = make();
  ASSERT_EQ(s.SetPropertyString(PropertyPath(L"pxcfg://settings/S/K"), L"5"), 0);
  ASSERT_EQ(s.SetPropertyString(PropertyPath(L"pxcfg://settings/S/Keep"), L"6"), 0);
  const struct {
    plx::settings::PredefinedLocation location;
    const wchar_t* store;
    bool deletes;
  } cases[] = {
      {plx::settings::SettingsLocation, L"pxcfg://settings/S/", true},
      {plx::settings::ServersLocation, L"pxdef://servers/S/", false},
      {plx::settings::ConfigLocation, L"pxdef://config/S/", true},
  };
  for (const auto& c : cases) {
    const std::wstring store = c.store;
    ASSERT_NE(s.GetPropertyOrDefaultString(PropertyPath(store + L"K"), L"none"), L"none") << store;
    EXPECT_EQ(s.DeletePropertyAt(c.location, L"S", L"K") == 0, c.deletes) << store;
    EXPECT_EQ(s.GetPropertyOrDefaultString(PropertyPath(store + L"K"), L"none") == L"none", c.deletes) << store;
    EXPECT_NE(s.GetPropertyOrDefaultString(PropertyPath(store + L"Keep"), L"none"), L"none") << store;
  }
}

TEST_F(GuardedOperations, LocationsEncodeInBase64UrlWithoutPadding) {
  EXPECT_EQ(plx::settings::EncodeBase64Url(L""), L"");
  EXPECT_EQ(plx::settings::EncodeBase64Url(L"abc"), L"YWJj");
  EXPECT_EQ(plx::settings::EncodeBase64Url(L"abcd"), L"YWJjZA");
  EXPECT_EQ(plx::settings::EncodeBase64Url(L"abcde"), L"YWJjZGU");
  EXPECT_EQ(plx::settings::EncodeBase64Url(L"\u00ff\u00fe\u00ff"), L"w7_DvsO_");  // "+" and "/" never appear
  EXPECT_EQ(plx::settings::EncodeBase64Url(L"\U0001F600").size(), 6u);
}

TEST_F(GuardedOperations, ProviderPropertiesNeedADefaultAndTheirLocation) {
  ISettings& s = make();
  ASSERT_EQ(s.AddDefaultValueString(PropertyPath(L"pxcfg://***ProviderINI***/S/K"), L"dflt"), 0);
  wchar_t buffer[16] = {L'x'};
  EXPECT_EQ(s.GetProviderPropertyString(L"prov", L"pxcfg://***ProviderINI***/S/K", buffer, 16), 0);
  EXPECT_STREQ(buffer, L"dflt");
  ASSERT_EQ(s.SetProviderPropertyString(L"prov", L"pxcfg://***ProviderINI***/S/K", L"mine"), 0);
  EXPECT_EQ(s.GetPropertyOrDefaultString(PropertyPath(L"pxcfg://prov/S/K"), L""), L"mine");
  EXPECT_EQ(s.GetProviderPropertyString(L"prov", L"pxcfg://***ProviderINI***/S/K", buffer, 16), 0);
  EXPECT_STREQ(buffer, L"mine");
  EXPECT_EQ(s.GetProviderPropertyString(L"prov", L"pxcfg://***ProviderINI***/S/Other", buffer, 16), 3);
  EXPECT_EQ(s.SetProviderPropertyInt32(L"prov", L"pxcfg://elsewhere/S/K", 1), 87);
  EXPECT_EQ(s.GetPropertyOrDefaultInt32(PropertyPath(L"pxcfg://elsewhere/S/K"), -5), -5);
  s.SetIntegrationMode(plx::settings::Local);
  std::int32_t n = 0;
  EXPECT_EQ(s.GetProviderPropertyInt32(L"prov", L"pxcfg://prov/S/K", &n), 10);
}

TEST_F(GuardedOperations, PropertyUsesDefaultValueTellsStoreValuesFromDefaults) {
  ISettings& s = make();
  EXPECT_TRUE(s.PropertyUsesDefaultValue(L"pxcfg://settings/Common/LogMaxSize"));
  ASSERT_EQ(s.SetPropertyInt32(PropertyPath(L"pxcfg://settings/Common/LogMaxSize"), 100), 0);
  EXPECT_FALSE(s.PropertyUsesDefaultValue(L"pxcfg://settings/Common/LogMaxSize"));
  EXPECT_TRUE(s.PropertyUsesDefaultValue(L"ini://QzpcYS5pbmk/S/K"));
  EXPECT_FALSE(s.PropertyUsesDefaultValue(nullptr));
  EXPECT_FALSE(s.PropertyUsesDefaultValue(L"nothing://x/S/K"));
  EXPECT_EQ(logged("Exception during PropertyUsesDefaultValue for property nothing://x/S/K"), 1u);
}

}  // namespace
