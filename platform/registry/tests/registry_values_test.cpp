// Values: exact byte images in the store, sizes in the caller's wchar_t bytes, buffer rules and RegGetValueW.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "tests/support/machine_fixture.h"

namespace {

using bytes = std::vector<BYTE>;

bytes wide_bytes(const std::wstring& text) {
  return bytes(reinterpret_cast<const BYTE*>(text.data()), reinterpret_cast<const BYTE*>(text.data() + text.size()));
}

class registry_values : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Dorad\\Values", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key_, nullptr));
  }
  void TearDown() override {
    if (key_) RegCloseKey(key_);
    machine_test::TearDown();
  }
  HKEY key_ = nullptr;
};

struct round_trip_case {
  const char* label;
  DWORD type;
  bytes data;
};

TEST_F(registry_values, types_round_trip_with_exact_images_and_sizes) {
  const round_trip_case cases[] = {
      {"sz with terminator", REG_SZ, wide_bytes(std::wstring(L"C:\\Program Files\\Dorad", 23))},
      {"sz without terminator", REG_SZ, wide_bytes(L"abc")},
      {"sz outside the BMP", REG_SZ, wide_bytes(std::wstring(L"x\U0001F600y", 4))},
      {"expand sz", REG_EXPAND_SZ, wide_bytes(std::wstring(L"%SystemRoot%\\x", 15))},
      {"multi sz", REG_MULTI_SZ, wide_bytes(std::wstring(L"one\0\0three\0\0", 12))},
      {"dword", REG_DWORD, bytes{0x78, 0x56, 0x34, 0x12}},
      {"qword", REG_QWORD, bytes{1, 2, 3, 4, 5, 6, 7, 8}},
      {"binary", REG_BINARY, bytes{0, 0xFF, 0x10}},
      {"empty binary", REG_BINARY, bytes{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, L"v", 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())));
    DWORD type = 0, size = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, L"V", nullptr, &type, nullptr, &size));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.data.size(), size);
    bytes out(size + 8, 0xCC);
    size = static_cast<DWORD>(out.size());
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, L"v", nullptr, &type, out.data(), &size));
    out.resize(size);
    EXPECT_EQ(c.data, out);
  }
}

TEST_F(registry_values, short_buffer_reports_needed_size) {
  const std::wstring text(L"hello", 6);
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                          static_cast<DWORD>(text.size() * sizeof(wchar_t))));
  BYTE buffer[8];
  DWORD size = sizeof(buffer), type = 0;
  EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key_, L"", nullptr, &type, buffer, &size));
  EXPECT_EQ(6 * sizeof(wchar_t), size);
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key_, L"", nullptr, nullptr, buffer, nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key_, L"missing", nullptr, nullptr, nullptr, nullptr));
}

TEST_F(registry_values, get_value_filters_terminates_and_zeroes) {
  const std::wstring unterminated = L"abc";
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(key_, L"Sub", L"s", REG_SZ, unterminated.data(),
                                           static_cast<DWORD>(unterminated.size() * sizeof(wchar_t))));
  const DWORD number = 7;
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(key_, L"Sub", L"d", REG_DWORD, &number, sizeof(number)));
  const BYTE odd[3] = {1, 2, 3};
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(key_, L"Sub", L"b", REG_BINARY, odd, sizeof(odd)));

  wchar_t text[8];
  DWORD size = sizeof(text), type = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, L"Sub", L"s", RRF_RT_REG_SZ, &type, text, &size));
  EXPECT_EQ(4 * sizeof(wchar_t), size);
  EXPECT_STREQ(L"abc", text);

  DWORD value = 0;
  size = sizeof(value);
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, L"Sub", L"d", RRF_RT_DWORD, &type, &value, &size));
  EXPECT_EQ(7u, value);
  EXPECT_EQ(ERROR_UNSUPPORTED_TYPE, RegGetValueW(key_, L"Sub", L"s", RRF_RT_DWORD, nullptr, &value, &size));
  size = sizeof(value);
  EXPECT_EQ(ERROR_DATATYPE_MISMATCH, RegGetValueW(key_, L"Sub", L"b", RRF_RT_DWORD, nullptr, &value, &size));

  wchar_t small[2] = {L'x', L'y'};
  size = sizeof(small);
  EXPECT_EQ(ERROR_MORE_DATA,
            RegGetValueW(key_, L"Sub", L"s", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, nullptr, small, &size));
  EXPECT_EQ(4 * sizeof(wchar_t), size);
  EXPECT_EQ(L'\0', small[0]);
  EXPECT_EQ(L'\0', small[1]);
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegGetValueW(key_, L"Sub", L"s", 0, nullptr, nullptr, nullptr));
}

TEST_F(registry_values, get_value_expands_unless_told_not_to) {
  const std::wstring path = L"%SystemRoot%\\x;%NoSuchVariable%";
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(key_, nullptr, L"e", REG_EXPAND_SZ, path.c_str(),
                                           static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))));
  wchar_t text[64];
  DWORD size = sizeof(text), type = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, nullptr, L"e", RRF_RT_REG_SZ, &type, text, &size));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_STREQ(L"C:\\Windows\\x;%NoSuchVariable%", text);
  EXPECT_EQ((std::wcslen(text) + 1) * sizeof(wchar_t), size);

  size = sizeof(text);
  ASSERT_EQ(ERROR_SUCCESS,
            RegGetValueW(key_, nullptr, L"e", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text, &size));
  EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), type);
  EXPECT_EQ(path, text);
  // Without RRF_NOEXPAND the value is a REG_SZ to the filter.
  size = sizeof(text);
  EXPECT_EQ(ERROR_UNSUPPORTED_TYPE, RegGetValueW(key_, nullptr, L"e", RRF_RT_REG_MULTI_SZ, nullptr, text, &size));
  // The size query already counts the expanded text.
  size = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, nullptr, L"e", RRF_RT_REG_SZ, nullptr, nullptr, &size));
  EXPECT_EQ((std::wcslen(L"C:\\Windows\\x;%NoSuchVariable%") + 1) * sizeof(wchar_t), size);
}

TEST_F(registry_values, enumeration_keeps_creation_order_and_info_counts_caller_sizes) {
  const DWORD one = 1;
  const std::wstring text(L"twelve chars", 13);
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, L"zeta", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, L"Alpha", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                          static_cast<DWORD>(text.size() * sizeof(wchar_t))));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, L"ZETA", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[32];
    DWORD chars = 32;
    const LSTATUS st = RegEnumValueW(key_, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (st == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, st);
    EXPECT_EQ(std::wcslen(name), chars);
    names.emplace_back(name);
  }
  EXPECT_EQ((std::vector<std::wstring>{L"zeta", L"Alpha"}), names);

  wchar_t tiny[3];
  DWORD chars = 3;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(key_, 0, tiny, &chars, nullptr, nullptr, nullptr, nullptr));

  DWORD values = 0, max_name = 0, max_data = 0, subkeys = 9;
  FILETIME written{};
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                            &max_name, &max_data, nullptr, &written));
  EXPECT_EQ(0u, subkeys);
  EXPECT_EQ(2u, values);
  EXPECT_EQ(5u, max_name);
  EXPECT_EQ(13 * sizeof(wchar_t), max_data);
  EXPECT_NE(0u, written.dwHighDateTime);
}

TEST_F(registry_values, delete_value_and_bad_input) {
  const DWORD one = 1;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, L"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key_, L"X"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key_, L"x"));
  EXPECT_EQ(ERROR_NOACCESS, RegSetValueExW(key_, L"x", 0, REG_BINARY, nullptr, 4));
  const std::wstring long_name(16384, L'n');
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueExW(key_, long_name.c_str(), 0, REG_DWORD,
                                                    reinterpret_cast<const BYTE*>(&one), 4));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegSetValueExW(reinterpret_cast<HKEY>(0x1234), L"x", 0, REG_DWORD,
                                                 reinterpret_cast<const BYTE*>(&one), 4));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExW(nullptr, L"x", nullptr, nullptr, nullptr, nullptr));

  HKEY read_only = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Dorad\\Values", 0, KEY_READ, &read_only));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(read_only, L"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueW(read_only, L"x"));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(read_only));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(read_only));
}

}  // namespace
