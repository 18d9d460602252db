// The browser distribution codes: their shapes, exact membership, and the code the browser's updater recorded.
#include "products/browser_codes/browser_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "tests/support/machine_fixture.h"

namespace plx::branding {
namespace {

bool upper_letters(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'A' && c <= L'Z'; });
}

TEST(BrowserCodes, NinetyOneCodesOfTwoShapes) {
  const auto& codes = browser_distribution_codes();
  ASSERT_EQ(codes.size(), 91u);
  const auto plain = std::count_if(codes.begin(), codes.end(),
                                   [](const std::wstring& c) { return c.size() == 4 && upper_letters(c); });
  const auto marked = std::count_if(codes.begin(), codes.end(), [](const std::wstring& c) {
    return c.size() == 5 && c[0] == L'_' && upper_letters(c.substr(1));
  });
  EXPECT_EQ(plain, 85);
  EXPECT_EQ(marked, 6);
}

TEST(BrowserCodes, MembershipIsExact) {
  const std::wstring code = *browser_distribution_codes().begin();
  EXPECT_TRUE(is_browser_distribution_code(code));
  std::wstring lower = code;
  for (auto& c : lower) c = wchar_t(std::towlower(c));
  for (const std::wstring& other : {lower, L" " + code, code + L" ", std::wstring(), code.substr(0, 3)}) {
    EXPECT_FALSE(is_browser_distribution_code(other)) << "'" << std::string(other.begin(), other.end()) << "'";
  }
}

class RecordedBrowserCode : public testing::machine_test {
 protected:
  static void record(HKEY root, REGSAM view, const std::wstring& code) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(root, kBrowserClientStateKey, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"brand", 0, REG_SZ, reinterpret_cast<const BYTE*>(code.c_str()),
                             DWORD((code.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

TEST_F(RecordedBrowserCode, TheUsersKeyFirstThenTheMachines) {
  EXPECT_FALSE(read_recorded_browser_code());
  record(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"DAZI");
  EXPECT_EQ(read_recorded_browser_code(), std::wstring(L"DAZI"));
  EXPECT_TRUE(is_browser_distribution_code(*read_recorded_browser_code()));
  record(HKEY_CURRENT_USER, 0, L"ZZZZ");
  EXPECT_EQ(read_recorded_browser_code(), std::wstring(L"ZZZZ"));
  EXPECT_FALSE(is_browser_distribution_code(*read_recorded_browser_code()));
}

}  // namespace
}  // namespace plx::branding
