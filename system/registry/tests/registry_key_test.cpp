// Key objects: opening, existence, typed queries, enumeration and the texts of the registry exceptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "system/registry/key.h"
#include "system/registry/tests/test_support.h"
#include "tests/support/machine_fixture.h"

namespace plx::registry {
namespace {

using testing::wide_bytes;

class registry_key : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Keys", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key_, nullptr));
  }
  void TearDown() override {
    if (key_) RegCloseKey(key_);
    machine_test::TearDown();
  }
  void set(const wchar_t* name, DWORD type, const std::vector<BYTE>& data) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, name, 0, type, data.data(), static_cast<DWORD>(data.size())));
  }
  key_vessel vessel() const { return key_path(std::wstring(L"SOFTWARE\\Dorad\\Keys")); }
  HKEY key_ = nullptr;
};

TEST_F(registry_key, missing_key_does_not_exist_and_opening_it_names_the_key) {
  key_path missing(std::wstring(L"SOFTWARE\\Example"));
  missing.flags = KEY_WOW64_64KEY;
  const key_vessel vessel(missing);
  EXPECT_FALSE(vessel.exists());
  EXPECT_FALSE(vessel.value_exists(L"x"));
  try {
    vessel.open(KEY_QUERY_VALUE);
    FAIL() << "opened a missing key";
  } catch (const exceptions::key_not_exists& e) {
    EXPECT_EQ(2, e.code());
    EXPECT_STREQ("Registry key or value does not exist: Cannot open registry key "
                 "(on 64-bit path: HKEY_LOCAL_MACHINE\\SOFTWARE\\Example)",
                 e.what());
  }
}

TEST_F(registry_key, error_texts_name_view_root_and_value) {
  struct text_case {
    const char* label;
    REGSAM flags;
    bool handle_kind;
    const wchar_t* value;
    const wchar_t* expected;
  };
  const text_case cases[] = {
      {"no view", 0, false, L"", L"m (on path: HKEY_CURRENT_USER\\A\\B)"},
      {"64-bit", KEY_WOW64_64KEY, false, L"", L"m (on 64-bit path: HKEY_CURRENT_USER\\A\\B)"},
      {"32-bit", KEY_WOW64_32KEY, false, L"", L"m (on 32-bit path: HKEY_CURRENT_USER\\A\\B)"},
      {"both views", KEY_WOW64_32KEY | KEY_WOW64_64KEY, false, L"v",
       L"m (on 32-bit path: HKEY_CURRENT_USER\\A\\B) (on value: v)"},
      {"handle kind", KEY_WOW64_64KEY, true, L"v", L"m (on value: v)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    key_path path(HKEY_CURRENT_USER, L"A\\B");
    path.flags = c.flags;
    const key_vessel vessel = c.handle_kind ? key_vessel(HKEY_CURRENT_USER, false) : key_vessel(path);
    EXPECT_EQ(c.expected, key_to_string(vessel.context(L"m", c.value)));
  }
  const key_path below_opened(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234)), L"x");
  EXPECT_EQ(L"m (on path: <Unknown or opened key>\\x)", key_to_string({L"m", &below_opened, {}}));
}

TEST_F(registry_key, error_mapping_picks_the_exception_by_code) {
  const error_context context{L"Cannot open registry key", nullptr, {}};
  EXPECT_NO_THROW(throw_on_error(0, context));
  EXPECT_THROW(throw_on_error(2, context), exceptions::key_not_exists);
  try {
    throw_on_error(5, context);
    FAIL();
  } catch (const exceptions::insufficient_permissions& e) {
    EXPECT_STREQ("Insufficient registry permissions: Cannot open registry key", e.what());
  }
  try {
    throw_on_error(1018, context);
    FAIL();
  } catch (const exceptions::deleted_key& e) {
    EXPECT_EQ(1018, e.code());
    EXPECT_STREQ("Use of opened key which is scheduled for deletion: Cannot open registry key", e.what());
  }
  // NT statuses are passed on as they are.
  try {
    throw_on_error(static_cast<LONG>(0xC0000034), context);
    FAIL();
  } catch (const exceptions::registry_error& e) {
    EXPECT_EQ(static_cast<int>(0xC0000034), e.code());
    EXPECT_STREQ("Cannot open registry key", e.what());
  }
}

TEST_F(registry_key, query_string_accepts_text_types_and_strips_terminators) {
  SetEnvironmentVariableW(L"DORAD_TEST_DIR", L"C:\\Dorad");
  const std::wstring long_text(300, L'x');
  struct string_case {
    const char* label;
    DWORD type;
    std::wstring stored;
    std::wstring expected;
  };
  const string_case cases[] = {
      {"several terminators", REG_SZ, std::wstring(L"abc\0\0\0", 6), L"abc"},
      {"empty", REG_SZ, std::wstring(1, L'\0'), L""},
      {"embedded NUL kept", REG_SZ, std::wstring(L"a\0b\0", 4), std::wstring(L"a\0b", 3)},
      {"expand without percent", REG_EXPAND_SZ, L"plain", L"plain"},
      {"expand with variable", REG_EXPAND_SZ, L"%DORAD_TEST_DIR%\\bin", L"C:\\Dorad\\bin"},
      {"expand with unset variable", REG_EXPAND_SZ, L"%DORAD_NOT_SET%\\x", L"%DORAD_NOT_SET%\\x"},
      {"link", REG_LINK, L"\\Registry\\MACHINE\\X", L"\\Registry\\MACHINE\\X"},
      {"beyond the first buffer", REG_SZ, long_text, long_text},
      {"outside the BMP", REG_SZ, L"a\U0001F600b", L"a\U0001F600b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    set(L"s", c.type, wide_bytes(c.stored));
    EXPECT_EQ(c.expected, vessel().query_string(L"s"));
  }
  set(L"d", REG_DWORD, {1, 0, 0, 0});
  try {
    vessel().query_string(L"d");
    FAIL();
  } catch (const exceptions::bad_type_queried& e) {
    EXPECT_EQ(REG_SZ, e.expected_type());
    EXPECT_EQ(REG_DWORD, e.found_type());
    EXPECT_STREQ("Querying registry value (d), but queried different type than expected", e.what());
  }
  try {
    vessel().query_string(L"missing", 7);
    FAIL();
  } catch (const exceptions::key_not_exists& e) {
    EXPECT_STREQ("Registry key or value does not exist: Cannot query registry value size (on value: missing)",
                 e.what());
  }
}

TEST_F(registry_key, fixed_size_queries_check_size_and_type) {
  set(L"d", REG_DWORD, {0x78, 0x56, 0x34, 0x12});
  set(L"q", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
  set(L"wide dword", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0});
  set(L"binary", REG_BINARY, {1, 0, 0, 0});
  EXPECT_EQ(0x12345678u, vessel().query_dword(L"d"));
  EXPECT_EQ(0x0807060504030201ull, vessel().query_qword(L"q"));
  try {
    vessel().query_dword(L"wide dword");
    FAIL();
  } catch (const exceptions::bad_type_queried&) {
    FAIL() << "a size failure is reported as a type failure";
  } catch (const exceptions::registry_error& e) {
    EXPECT_EQ(ERROR_MORE_DATA, e.code());
  }
  try {
    vessel().query_dword(L"binary");
    FAIL();
  } catch (const exceptions::bad_type_queried& e) {
    EXPECT_EQ(REG_DWORD, e.expected_type());
    EXPECT_EQ(REG_BINARY, e.found_type());
  }
  EXPECT_THROW(vessel().query_qword(L"d"), exceptions::bad_type_queried);
  EXPECT_EQ((std::vector<BYTE>{1, 0, 0, 0}), vessel().query_binary(L"binary"));
  const std::vector<BYTE> big(1000, 7);
  set(L"big", REG_BINARY, big);
  EXPECT_EQ(big, vessel().query_binary(L"big"));
}

TEST_F(registry_key, enumerates_subkeys_and_works_on_an_opened_handle) {
  HKEY child = nullptr;
  for (const wchar_t* name : {L"First", L"Second"}) {
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(key_, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr));
    RegCloseKey(child);
  }
  std::vector<std::wstring> names = vessel().enum_subkeys();
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::wstring>{L"First", L"Second"}), names);

  set(L"d", REG_DWORD, {5, 0, 0, 0});
  const key_vessel by_handle(key_, false);
  EXPECT_TRUE(by_handle.exists());
  EXPECT_TRUE(by_handle.value_exists(L"d"));
  EXPECT_EQ(5u, by_handle.query_dword(L"d"));
  EXPECT_EQ(2u, by_handle.enum_subkeys().size());

  key_path missing(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Nothing");
  EXPECT_THROW(key_vessel(missing).enum_subkeys(), exceptions::key_not_exists);
}

TEST_F(registry_key, owned_key_closes_its_handle_and_a_copy_does_not) {
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Keys", 0, KEY_READ, &handle));
  {
    key_vessel owner(handle, true);
    const key_vessel copy(owner);
    { key_vessel temporary(copy); }
    EXPECT_TRUE(owner.exists()) << "a copy closed the owner's handle";
  }
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(handle)) << "the owner left its handle open";
}

// A failing close throws nothing and leaves its code as the thread's last error; an unowned handle is only
// forgotten.
TEST_F(registry_key, a_failing_close_leaves_its_code_as_the_last_error) {
  HKEY handle = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Keys", 0, KEY_READ, &handle));
  ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(handle));  // the key below still names it
  key<> closed_twice(handle, true);
  SetLastError(0);
  closed_twice.reset();
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_FALSE(closed_twice);

  key<> borrowed(key_, false);
  SetLastError(0);
  borrowed.reset();
  EXPECT_EQ(0u, GetLastError());
  EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr))
      << "the borrowed handle was closed";
}

}  // namespace
}  // namespace plx::registry
