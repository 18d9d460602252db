// The Installer's enumeration of related products over registrations a test makes where Windows keeps them.
#include "platform/services/installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::pack_installer_guid;

class installer : public plx::testing::machine_test {
 protected:
  static void Register(const std::wstring& upgrade_code, const std::wstring& value_name) {
    const std::wstring key = L"SOFTWARE\\Classes\\Installer\\UpgradeCodes\\" + *pack_installer_guid(upgrade_code);
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(handle, value_name.c_str(), 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);
    RegCloseKey(handle);
  }
  static std::vector<std::wstring> Related(const std::wstring& upgrade_code, UINT* end = nullptr) {
    std::vector<std::wstring> products;
    for (DWORD index = 0;; ++index) {
      wchar_t product[39] = {};
      const UINT result = MsiEnumRelatedProductsW(upgrade_code.c_str(), 0, index, product);
      if (result != ERROR_SUCCESS) {
        if (end) *end = result;
        return products;
      }
      products.push_back(product);
    }
  }
};

TEST_F(installer, GuidsPackAsTheInstallersKeysNameThem) {
  EXPECT_EQ(pack_installer_guid(L"{90120000-0030-0000-0000-0000000FF1CE}"), L"00002109030000000000000000F01FEC");
  EXPECT_EQ(pack_installer_guid(L"{abcdef01-2345-6789-abcd-ef0123456789}"), L"10FEDCBA54329876BADCFE1032547698");
  for (const wchar_t* bad : {L"90120000-0030-0000-0000-0000000FF1CE", L"{90120000-0030-0000-0000-0000000FF1C}",
                             L"{90120000_0030-0000-0000-0000000FF1CE}", L"{9012000G-0030-0000-0000-0000000FF1CE}"}) {
    EXPECT_EQ(pack_installer_guid(bad), std::nullopt) << plx::platform::to_utf8(bad);
  }
}

TEST_F(installer, RelatedProductsAreEnumeratedByIndexUntilNoMoreItems) {
  const std::wstring upgrade = L"{11111111-2222-3333-4444-555555555555}";
  const std::wstring first = L"{ABCDEF01-2345-6789-ABCD-EF0123456789}";
  const std::wstring second = L"{90120000-0030-0000-0000-0000000FF1CE}";
  UINT end = 0;
  EXPECT_TRUE(Related(upgrade, &end).empty());
  EXPECT_EQ(end, static_cast<UINT>(ERROR_NO_MORE_ITEMS)) << "nothing registered";

  Register(upgrade, *pack_installer_guid(first));
  Register(upgrade, L"not a packed code");
  Register(upgrade, *pack_installer_guid(second));
  Register(L"{99999999-2222-3333-4444-555555555555}", *pack_installer_guid(L"{00000000-0000-0000-0000-000000000001}"));
  std::vector<std::wstring> found = Related(L"{11111111-2222-3333-4444-555555555555}", &end);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::wstring>{second, first}));
  EXPECT_EQ(end, static_cast<UINT>(ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(Related(L"{11111111-2222-3333-4444-555555555555}").size(), 2u) << "lower-case upgrade code too";
}

TEST_F(installer, MalformedCallsAreInvalidParameters) {
  wchar_t product[39] = {};
  const wchar_t* upgrade = L"{11111111-2222-3333-4444-555555555555}";
  EXPECT_EQ(MsiEnumRelatedProductsW(L"{1111}", 0, 0, product), static_cast<UINT>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MsiEnumRelatedProductsW(nullptr, 0, 0, product), static_cast<UINT>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MsiEnumRelatedProductsW(upgrade, 1, 0, product), static_cast<UINT>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MsiEnumRelatedProductsW(upgrade, 0, 0, nullptr), static_cast<UINT>(ERROR_INVALID_PARAMETER));
}

}  // namespace
