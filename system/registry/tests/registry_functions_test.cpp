// The last-error registry functions: answers, last errors and the value checks of the typed reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "system/registry/registry_functions.h"
#include "system/registry/tests/test_support.h"
#include "tests/support/machine_fixture.h"

namespace plx::registry {
namespace {

using testing::wide_bytes;

constexpr const wchar_t* sub_key = L"SOFTWARE\\Dorad\\Functions";

class registry_functions : public plx::testing::machine_test {
 protected:
  void set(const wchar_t* name, DWORD type, const std::vector<BYTE>& data) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, sub_key, name, type, data.data(),
                                             static_cast<DWORD>(data.size())));
  }
};

TEST_F(registry_functions, typed_reads_check_type_and_size_and_leave_the_output_alone_on_failure) {
  set(L"dword", REG_DWORD, {1, 0, 0, 0});
  set(L"qword", REG_QWORD, {2, 0, 0, 0, 0, 0, 0, 0});
  set(L"binary4", REG_BINARY, {1, 0, 0, 0});
  set(L"dword8", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0});
  set(L"text", REG_SZ, wide_bytes(L"x"));
  struct read_case {
    const char* label;
    const wchar_t* name;
    bool qword;
    bool ok;
    DWORD error;
    std::uint64_t value;
  };
  const read_case cases[] = {
      {"dword", L"dword", false, true, 0, 1},
      {"qword", L"qword", true, true, 0, 2},
      {"binary as dword", L"binary4", false, false, ERROR_INVALID_DATA, 0},
      {"eight-byte dword", L"dword8", false, false, ERROR_INVALID_DATA, 0},
      {"dword as qword", L"dword", true, false, ERROR_INVALID_DATA, 0},
      {"text as dword", L"text", false, false, ERROR_INVALID_DATA, 0},
      {"missing value", L"none", false, false, ERROR_FILE_NOT_FOUND, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetLastError(12345);
    bool ok;
    std::uint64_t value;
    if (c.qword) {
      std::uint64_t out = 99;
      ok = get_qword(HKEY_LOCAL_MACHINE, sub_key, c.name, out);
      value = out;
    } else {
      DWORD out = 99;
      ok = get_dword(HKEY_LOCAL_MACHINE, sub_key, c.name, out);
      value = out;
    }
    EXPECT_EQ(c.ok, ok);
    EXPECT_EQ(c.error, GetLastError());
    EXPECT_EQ(c.ok ? c.value : 99u, value);
  }
  DWORD out = 0;
  EXPECT_FALSE(get_dword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Missing", L"dword", out));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_FALSE(get_dword(nullptr, sub_key, L"dword", out));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(registry_functions, get_string_cuts_at_the_first_nul_and_always_expands) {
  SetEnvironmentVariableW(L"DORAD_TEST_DIR", L"C:\\Dorad");
  const std::wstring long_text(400, L'y');  // beyond the first 512-byte buffer
  struct string_case {
    const char* label;
    DWORD type;
    std::vector<BYTE> stored;
    bool ok;
    std::wstring expected;
  };
  const string_case cases[] = {
      {"embedded NUL", REG_SZ, wide_bytes(std::wstring(L"a\0b\0", 4)), true, L"a"},
      {"no terminator", REG_SZ, wide_bytes(L"abc"), true, L"abc"},
      {"expand without percent", REG_EXPAND_SZ, wide_bytes(std::wstring(L"plain\0", 6)), true, L"plain"},
      {"expand", REG_EXPAND_SZ, wide_bytes(std::wstring(L"%DORAD_TEST_DIR%\\x\0", 19)), true, L"C:\\Dorad\\x"},
      {"long", REG_SZ, wide_bytes(long_text), true, long_text},
      {"multi string", REG_MULTI_SZ, wide_bytes(std::wstring(L"a\0\0", 3)), false, L"unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    set(L"s", c.type, c.stored);
    std::wstring out = L"unchanged";
    EXPECT_EQ(c.ok, get_string(HKEY_LOCAL_MACHINE, sub_key, L"s", out));
    EXPECT_EQ(c.ok ? 0u : static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
    EXPECT_EQ(c.expected, out);
  }
}

TEST_F(registry_functions, query_raw_grows_its_buffer_and_reads_from_the_root_without_a_sub_key) {
  const std::vector<BYTE> big(5000, 0xAB);
  set(L"big", REG_BINARY, big);
  std::vector<BYTE> bytes{1, 2, 3};
  DWORD type = 0;
  ASSERT_TRUE(query_raw(HKEY_LOCAL_MACHINE, sub_key, L"big", bytes, &type, 0));
  EXPECT_EQ(big, bytes);
  EXPECT_EQ(REG_BINARY, type);

  HKEY opened = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub_key, 0, KEY_READ, &opened));
  EXPECT_TRUE(query_raw(opened, nullptr, L"big", bytes, nullptr, 0));
  EXPECT_TRUE(query_raw(opened, L"", L"big", bytes, nullptr, 0));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(opened)) << "the root was closed by the function";

  EXPECT_FALSE(query_raw(HKEY_LOCAL_MACHINE, sub_key, L"none", bytes, &type, 0));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(registry_functions, the_view_flag_selects_the_redirected_key) {
  set(L"here", REG_SZ, wide_bytes(L"64"));
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Dorad\\Functions", L"here",
                                           REG_SZ, L"32", 3 * sizeof(wchar_t)));
  std::wstring out;
  ASSERT_TRUE(get_string(HKEY_LOCAL_MACHINE, sub_key, L"here", out, KEY_WOW64_32KEY));
  EXPECT_EQ(L"32", out);
  ASSERT_TRUE(get_string(HKEY_LOCAL_MACHINE, sub_key, L"here", out, KEY_WOW64_64KEY));
  EXPECT_EQ(L"64", out);
}

}  // namespace
}  // namespace plx::registry

namespace plx::registry {
namespace {

TEST(registry_raw_to_string, refuses_other_types_and_partial_characters) {
  std::wstring out = L"unchanged";
  EXPECT_EQ(ERROR_INVALID_DATA, raw_to_string(std::vector<BYTE>(sizeof(wchar_t) + 1, 0x41), REG_SZ, out));
  EXPECT_EQ(ERROR_INVALID_DATA, raw_to_string(std::vector<BYTE>(sizeof(wchar_t), 0), REG_BINARY, out));
  EXPECT_EQ(L"unchanged", out);
  EXPECT_EQ(ERROR_SUCCESS, raw_to_string({}, REG_SZ, out));
  EXPECT_EQ(L"", out);
}

}  // namespace
}  // namespace plx::registry
