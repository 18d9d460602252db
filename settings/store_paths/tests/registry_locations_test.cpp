/*
 * Exercises the translations behind registry and file locations: a full registry path into hive
 * and subkey, a location name of the registry scheme into hive and key, and URL-safe Base64 text
 * into bytes. The tests call free functions and share nothing but the fixture type. Input that is
 * refused is checked through failure, which turns a thrown error into a code and text that can be
 * compared.
 */
#include "settings/store_paths/registry_locations.h"

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "settings/values/tests/failure.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::settings::ParseRegistryPath;

using plx::settings_lite::testing::failure;

class RegistryLocations : public plx::testing::machine_test {};

// The split is at the first backslash, so HKEY_CURRENT_USER\a\b yields the subkey a\b. Hive names
// match in either case, and a path that ends with the backslash gives an empty subkey instead of
// an error.
TEST_F(RegistryLocations, RegistryStorePathsSplitIntoHiveAndSubkey) {
  const struct {
    const wchar_t* path;
    HKEY hive;
    const wchar_t* subkey;
  } cases[] = {
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Store", HKEY_LOCAL_MACHINE, L"SOFTWARE\\Store"},
      {L"hkey_local_machine\\x", HKEY_LOCAL_MACHINE, L"x"},
      {L"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE, L""},
      {L"HKEY_CLASSES_ROOT\\a", HKEY_CLASSES_ROOT, L"a"},
      {L"HKEY_CURRENT_USER\\a\\b", HKEY_CURRENT_USER, L"a\\b"},
      {L"HKEY_USERS\\S-1-5-18", HKEY_USERS, L"S-1-5-18"},
      {L"HKEY_CURRENT_CONFIG\\c", HKEY_CURRENT_CONFIG, L"c"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseRegistryPath(c.path);
    EXPECT_EQ(parsed.hive, c.hive);
    EXPECT_EQ(parsed.subkey, c.subkey);
  }
  EXPECT_EQ(failure([] { ParseRegistryPath(L"HKEY_LOCAL_MACHINE"); }),
            std::make_pair(13, std::string("Path is missing delimiter, splitting hive and path within")));
  // The name before the backslash has to match a supported hive in full: a short alias, an empty
  // name and a known name with one more letter are refused alike.
  for (const wchar_t* unsupported : {L"HKLM\\x", L"HKEY_PERFORMANCE_DATA\\x", L"\\SOFTWARE", L"HKEY_LOCAL_MACHINEX\\a"}) {
    EXPECT_EQ(failure([&] { ParseRegistryPath(unsupported); }), std::make_pair(161, std::string("Unsupported registry hive")));
  }
}

TEST_F(RegistryLocations, LocationsOfTheRegistryScheme) {
  EXPECT_EQ(plx::settings::RegistryHiveFromLocation(L"LocalMachine"), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(plx::settings::RegistryHiveFromLocation(L"CurrentUser"), HKEY_CURRENT_USER);
  EXPECT_EQ(plx::settings::RegistryHiveFromLocation(L"ClassesRoot"), HKEY_CLASSES_ROOT);
  EXPECT_EQ(plx::settings::RegistryHiveFromLocation(L"ControlSet"), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(plx::settings::RegistryKeyFromLocation(L"LocalMachine"), L"SOFTWARE\\Dorad Software");
  EXPECT_EQ(plx::settings::RegistryKeyFromLocation(L"CurrentUser"), L"SOFTWARE\\Dorad Software");
  EXPECT_EQ(plx::settings::RegistryKeyFromLocation(L"ClassesRoot"), L"DoradPersistentStorage");
  EXPECT_EQ(plx::settings::RegistryKeyFromLocation(L"ControlSet"), L"SYSTEM\\CurrentControlSet");
  EXPECT_EQ(plx::settings::RegistryKeyFromLocation(L"Unknown"), L"SOFTWARE\\Dorad Software");
  // Location names are matched with their case, unlike the hive names ParseRegistryPath takes.
  // RegistryKeyFromLocation answers an unknown name with the same key as LocalMachine, so it is
  // the hive lookup that reports a bad name.
  EXPECT_EQ(failure([] { plx::settings::RegistryHiveFromLocation(L"localmachine"); }),
            std::make_pair(87, std::string("Invalid registry store string")));
}

// Each character carries six bits. QUI is 16, 20 and 8, or 010000 010100 001000, which holds the
// bytes 0x41 and 0x42 plus two spare bits that are dropped, hence AB.
TEST_F(RegistryLocations, Base64UrlDecoding) {
  const struct {
    std::wstring text;
    std::string bytes;
  } cases[] = {
      {L"", ""},
      {L"Q", ""},
      {L"QQ", "A"},
      {L"QUI", "AB"},
      {L"QUJD", "ABC"},
      {L"QUJDRA", "ABCD"},
      {L"QUJDREVG", "ABCDEF"},
      {L"QUJDREVGRw", "ABCDEFG"},
      {L"QUJDR", "ABC"},             // a lone last character adds nothing
      {L"-_-_", "\xfb\xff\xbf"},      // the url alphabet's last two characters
      {std::wstring(L"QUI\0", 4), "AB"},  // a NUL in the last group's third or fourth place ends it
      {std::wstring(L"QUI\0x", 5), std::string("AB\0", 3)},  // not in the last group: a zero sextet
      {std::wstring(L"QU\0", 3), "A"},
      {L"QQ==", std::string("A\0\0", 3)},  // no padding is expected: "=" is no character of the alphabet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(plx::settings::DecodeBase64Url(c.text), c.bytes);
  }
  const std::wstring path = L"QzpcRGF0YVxvdGhlci5pbmk";  // C:\Data\other.ini
  EXPECT_EQ(plx::settings::DecodeBase64Url(path), "C:\\Data\\other.ini");
}

}  // namespace
