/*
 * Merges small INI files into the product's registry settings and reads the registry back to see
 * what was created, changed, removed or left alone. The fixture makes the product key, put() seeds
 * registry values, and merge() writes the file and runs MergeIniIntoRegistry over it. Section
 * names split at dots into nested subkeys, so a test of its own covers the percent escapes that
 * keep a literal dot or percent in a name. The failure test runs its cases in a fixed order,
 * because the last one deletes the product key the earlier ones need.
 */
#include "settings/product/storage/ini_registry_merge.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "settings/lite/settings_lite.h"
#include "settings/product/storage/settings_key_names.h"
#include "settings/product/tests/product_fixture.h"
#include "settings/registry_store/registry_accessor.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::settings::testing;
using plx::settings::DecodeSettingsKeyName;
using plx::settings::EncodeSettingsKeyName;
using plx::settings::MergeIniIntoRegistry;
using Values = std::map<std::wstring, std::wstring>;

const std::wstring k_ini = L"C:\\Data\\store.ini";

class IniRegistryMerge : public product_settings_test {
 protected:
  void SetUp() override {
    product_settings_test::SetUp();
    create_product_key();
  }
  // Seeds one string value below "properties"; RegCreateKeyExW also makes the missing keys on the
  // way, so "settings\\Old\\Deep" needs no earlier call.
  void put(const std::wstring& below, const wchar_t* name, const wchar_t* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, properties_key(below).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminating NUL: "old" counts as 4 characters.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  // Overwrites the same INI file on each call, so a merge sees only the text given to it.
  void merge(const std::string& ini, bool remove_stale, const wchar_t* location = L"settings") {
    write_file(k_ini, ini);
    MergeIniIntoRegistry(remove_stale, k_ini, location);
  }
};

// The percent must be escaped along with the dot, or a registry name that happens to contain "%2E"
// would come back with a dot. "%." becomes "%25%2E" and decodes to "%." again; characters outside
// ASCII pass unchanged.
TEST(SettingsKeyNames, DotsAndPercentsAreEscapedOnTheIniSide) {
  const struct {
    const wchar_t* registry;
    const wchar_t* ini;
  } cases[] = {{L"a.b", L"a%2Eb"}, {L"a%b", L"a%25b"}, {L"plain", L"plain"}, {L"%.", L"%25%2E"},
               {L"\u00e9\U0001F600", L"\u00e9\U0001F600"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeSettingsKeyName(c.registry), c.ini);
    EXPECT_EQ(DecodeSettingsKeyName(c.ini), c.registry);
  }
  EXPECT_EQ(DecodeSettingsKeyName(L"a%2eb"), L"a.b");  // either case of digits
  EXPECT_EQ(DecodeSettingsKeyName(L"a%zz"), L"a%zz");  // no escape: stays
  // A percent at the very end throws, unlike "%zz", which has its two characters but no hex digits
  // and is kept as text.
  try {
    DecodeSettingsKeyName(L"ab%");
    ADD_FAILURE() << "no throw";
  } catch (const plx::exceptions::error& error) {
    EXPECT_STREQ(error.what(), "Invalid Url encoded string.");
  }
}

TEST_F(IniRegistryMerge, SectionsBecomeNestedSubkeysAndKeysStringValues) {
  // The section is split at its dots before the parts are decoded: [Shield.Rules] gives
  // Shield\Rules, while [a%2Eb] stays one key named "a.b". Decoding first would split that one
  // too.
  merge("Outside=1\n[Common]\nLanguage=en\n[Shield.Rules]\nLevel=3\n[a%2Eb]\nx%2Ey=1\n[a%25b]\nk=v\n", false);
  EXPECT_EQ(values_of(L"settings\\Common"), (Values{{L"Language", L"en"}}));
  EXPECT_EQ(values_of(L"settings\\Shield\\Rules"), (Values{{L"Level", L"3"}}));
  EXPECT_EQ(values_of(L"settings\\a.b"), (Values{{L"x.y", L"1"}}));
  EXPECT_EQ(values_of(L"settings\\a%b"), (Values{{L"k", L"v"}}));
  EXPECT_TRUE(values_of(L"settings").empty());  // keys outside sections are not part of the store

  // The data is the text with its terminating NUL.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, properties_key(L"settings\\Common").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // The first query passes no buffer and only asks for the size.
  ASSERT_EQ(RegQueryValueExW(key, L"Language", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  // One element larger than the data and filled with "x", so that a NUL at data[2] must have come
  // from the registry and not from the vector. "en" with its NUL makes the 3 characters expected
  // below.
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'x');
  ASSERT_EQ(RegQueryValueExW(key, L"Language", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  ASSERT_EQ(size, 3 * sizeof(wchar_t));
  EXPECT_EQ(data[2], L'\0');

  // The settings module reads the nested section under its "/" path.
  plx::settings_accessor::RegistryAccessor store(HKEY_LOCAL_MACHINE, properties_key(L"settings"));
  EXPECT_EQ(store.Read(L"Shield/Rules", L"Level")->ToWString(), L"3");
}

TEST_F(IniRegistryMerge, RemovalOfStaleEntriesMirrorsTheFile) {
  // A lambda, because the first merge removes most of these entries and the second part needs them
  // back.
  const auto seed = [this] {
    put(L"settings", L"OnLocation", L"stays");
    put(L"settings\\Common", L"Mode", L"old");
    put(L"settings\\Common", L"Gone", L"x");
    put(L"settings\\Old\\Deep", L"K", L"x");
  };
  seed();
  // "mode" matches the existing "Mode": the data changes and the registry's spelling stays. "Gone"
  // is missing from the file and is removed, but values directly on the location survive, since no
  // section stands for them.
  merge("[Common]\nmode=new\n", true);
  EXPECT_EQ(values_of(L"settings\\Common"), (Values{{L"Mode", L"new"}}));  // the name compares ignoring case
  EXPECT_FALSE(key_exists(L"settings\\Old"));                             // with its subtree
  EXPECT_EQ(values_of(L"settings"), (Values{{L"OnLocation", L"stays"}}));

  // Without removal everything else stays.
  seed();
  merge("[Common]\nNew=1\n", false);
  EXPECT_EQ(values_of(L"settings\\Common"), (Values{{L"Mode", L"old"}, {L"Gone", L"x"}, {L"New", L"1"}}));
  EXPECT_EQ(values_of(L"settings\\Old\\Deep"), (Values{{L"K", L"x"}}));

  // An empty file deletes every subkey and creates none.
  merge("", true);
  EXPECT_TRUE(subkeys_of(L"settings").empty());
  EXPECT_EQ(values_of(L"settings"), (Values{{L"OnLocation", L"stays"}}));
}

TEST_F(IniRegistryMerge, FailuresKeepWhatWasWrittenBefore) {
  // A malformed name ends the merge; what came before it stays.
  try {
    // "B%" is found malformed only when the merge reaches it, after [A] has been written; there is
    // no rollback.
    merge("[A]\nk=1\n[B%]\nk=2\n", false);
    ADD_FAILURE() << "no throw";
  } catch (const plx::exceptions::error& error) {
    EXPECT_STREQ(error.what(), "Invalid Url encoded string.");
  }
  EXPECT_EQ(values_of(L"settings\\A"), (Values{{L"k", L"1"}}));

  // An INI file that cannot be read: the Windows error, nothing written.
  write_file(k_ini, "[Locked]\nk=1\n");
  // Share mode 0 keeps others from opening the file while this handle is open, which produces the
  // sharing violation. The handle must be closed before write_file uses the path again.
  HANDLE holder = CreateFileW(k_ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  try {
    MergeIniIntoRegistry(false, k_ini, L"settings");
    ADD_FAILURE() << "no throw";
  } catch (const plx::exceptions::error& error) {
    EXPECT_EQ(error.code(), ERROR_SHARING_VIOLATION);
  }
  CloseHandle(holder);
  EXPECT_FALSE(key_exists(L"settings\\Locked"));
  try {
    MergeIniIntoRegistry(false, L"C:\\Data\\missing.ini", L"settings");
    ADD_FAILURE() << "no throw";
  } catch (const plx::exceptions::error& error) {
    EXPECT_EQ(error.code(), ERROR_FILE_NOT_FOUND);
  }

  // A product key that cannot be opened.
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str()), ERROR_SUCCESS);
  write_file(k_ini, "[C]\nk=1\n");
  try {
    MergeIniIntoRegistry(false, k_ini, L"settings");
    ADD_FAILURE() << "no throw";
  } catch (const plx::exceptions::error& error) {
    EXPECT_EQ(error.code(), ERROR_FILE_NOT_FOUND);
  }
  // The merge opens the product key but must not create it, so after the failure even "properties"
  // does not exist.
  EXPECT_FALSE(key_exists(L""));
}

TEST_F(IniRegistryMerge, TheDeepestFileMerges) {
  std::string header = "s0";
  std::wstring subkey = L"settings\\s0";
  // Starts at 1 because s0 is already in both names; the last part is s63, which makes 64 levels.
  // The INI header and the registry path grow side by side.
  for (int level = 1; level < 64; ++level) {
    header += ".s" + std::to_string(level);
    subkey += L"\\s" + std::to_wstring(level);
  }
  merge("[" + header + "]\nk=deep\n", true);
  EXPECT_EQ(values_of(subkey), (Values{{L"k", L"deep"}}));
}

}  // namespace
