// Opening a key for reading and listing its sub-keys, by path and by open key.
#include "base/helpers/registry_reading.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/machine_fixture.h"

namespace plx::registry {
namespace {

class registry_reading : public plx::testing::machine_test {};

TEST_F(registry_reading, lists_subkeys_of_a_described_or_opened_key) {
  for (const wchar_t* path : {L"SOFTWARE\\Dorad\\List\\One", L"SOFTWARE\\Dorad\\List\\Two"}) {
    HKEY created = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr));
    RegCloseKey(created);
  }
  const key_path described(std::wstring(L"SOFTWARE\\Dorad\\List"));
  reading_key opened = OpenForReading(described);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened.owned());

  for (const key_vessel& source : {key_vessel(described), key_vessel(opened.get(), false)}) {
    subkey_list list = ListSubkeys(source);
    std::sort(list.names.begin(), list.names.end());
    EXPECT_EQ((std::vector<std::wstring>{L"One", L"Two"}), list.names);
    EXPECT_EQ(0u, list.position);
    EXPECT_TRUE(list.key.exists());
  }
  EXPECT_THROW(OpenForReading(key_path(std::wstring(L"SOFTWARE\\Dorad\\None"))), exceptions::key_not_exists);
}

}  // namespace
}  // namespace plx::registry
