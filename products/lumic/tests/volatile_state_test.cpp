// The volatile state of the family: flags, the volatility of keys, and a root that lost its volatility
// re-created with everything below it, by its readers too.
#include "products/lumic/volatile_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::lumic;

class VolatileState : public plx::testing::machine_test {
 protected:
  static void set(const std::wstring& path, DWORD options, const wchar_t* name, DWORD type, std::vector<BYTE> data) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, options, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    if (type != REG_NONE) {
      ASSERT_EQ(RegSetValueExW(key, name, 0, type, data.data(), DWORD(data.size())), ERROR_SUCCESS);
    }
    RegCloseKey(key);
  }
  static std::vector<BYTE> get(const std::wstring& path, const wchar_t* name, DWORD& type) {
    std::vector<BYTE> data(256);
    DWORD size = DWORD(data.size());
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) size = 0;
    RegCloseKey(key);
    data.resize(size);
    return data;
  }
  static std::vector<BYTE> dword(DWORD v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }
  static std::vector<BYTE> text(const std::wstring& t) {
    const auto* p = reinterpret_cast<const BYTE*>(t.c_str());
    return std::vector<BYTE>(p, p + (t.size() + 1) * sizeof(wchar_t));
  }
  const std::wstring root = kVolatileRoot;
};

TEST_F(VolatileState, FlagsAreOnlyTheDwordOne) {
  EXPECT_FALSE(is_volatile_flag_set(L"dorad-av", L""));
  set(root + L"dorad-av", REG_OPTION_VOLATILE, nullptr, REG_DWORD, dword(1));
  set(root + L"dorad-av", REG_OPTION_VOLATILE, L"two", REG_DWORD, dword(2));
  set(root + L"dorad-av", REG_OPTION_VOLATILE, L"text", REG_SZ, text(L"1"));
  EXPECT_TRUE(is_volatile_flag_set(L"dorad-av", L""));
  EXPECT_FALSE(is_volatile_flag_set(L"dorad-av", L"two"));
  EXPECT_FALSE(is_volatile_flag_set(L"dorad-av", L"text"));
  EXPECT_FALSE(is_volatile_flag_set(L"dorad-vpn", L""));
}

// The query answers from the root as it found it, then makes the root volatile again with what it held.
TEST_F(VolatileState, AQueryMakesANonVolatileRootVolatile) {
  set(root + L"dorad-av", 0, nullptr, REG_DWORD, dword(1));
  EXPECT_EQ(is_key_volatile(root), std::optional<bool>(false));
  EXPECT_TRUE(is_volatile_flag_set(L"dorad-av", L""));
  EXPECT_EQ(is_key_volatile(root), std::optional<bool>(true));
  EXPECT_EQ(is_key_volatile(root + L"dorad-av"), std::optional<bool>(true));
  EXPECT_TRUE(is_volatile_flag_set(L"dorad-av", L""));
  EXPECT_EQ(is_key_volatile(L"SOFTWARE\\Missing"), std::nullopt);
}

TEST_F(VolatileState, ANonVolatileRootIsRecreatedWithItsKeysAndValues) {
  set(root, 0, L"top", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
  set(root + L"dorad-av", 0, nullptr, REG_DWORD, dword(1));
  set(root + L"dorad-av\\deeper", 0, L"path", REG_EXPAND_SZ, text(L"%TEMP%\\x"));
  set(root + L"dorad-av\\deeper", 0, L"list", REG_MULTI_SZ, text(std::wstring(L"a\0b\0", 4)));
  set(root + L"dorad-av\\deeper", 0, L"blob", REG_BINARY, {9, 8, 7});
  set(root + L"empty", 0, nullptr, REG_NONE, {});
  ensure_volatile_root();
  const auto calls = plx::log::testing::calls_snapshot();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().wide, L"Key '" + root + L"' is non-volatile, re-creating it as volatile!");
  for (const wchar_t* key : {L"", L"dorad-av", L"dorad-av\\deeper", L"empty"}) {
    EXPECT_EQ(is_key_volatile(root + key), std::optional<bool>(true)) << key;
  }
  DWORD type = 0;
  EXPECT_EQ(get(root, L"top", type), (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(type, DWORD(REG_QWORD));
  EXPECT_TRUE(is_volatile_flag_set(L"dorad-av", L""));
  EXPECT_EQ(get(root + L"dorad-av\\deeper", L"path", type), text(L"%TEMP%\\x"));
  EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));
  EXPECT_EQ(get(root + L"dorad-av\\deeper", L"list", type), text(std::wstring(L"a\0b\0", 4)));
  EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
  EXPECT_EQ(get(root + L"dorad-av\\deeper", L"blob", type), (std::vector<BYTE>{9, 8, 7}));

  // A root that is volatile already is left alone.
  const std::size_t logged = plx::log::testing::calls_snapshot().size();
  ensure_volatile_root();
  EXPECT_EQ(plx::log::testing::calls_snapshot().size(), logged);
}

}  // namespace
