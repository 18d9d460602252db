// The last-error functions that create, delete, enumerate, test and write; the try-get functions over key
// objects; the logging wrappers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "platform/base/errors.h"
#include "system/registry/registry_functions.h"
#include "system/registry/registry_logging.h"
#include "system/registry/registry_try_get.h"
#include "system/registry/tests/test_support.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::registry {
namespace {

constexpr const wchar_t* k_base = L"SOFTWARE\\Dorad\\Layer";

using testing::wide_bytes;

std::wstring below(const std::wstring& relative) { return std::wstring(k_base) + L"\\" + relative; }

class registry_function_layer : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_TRUE(create_key(HKEY_LOCAL_MACHINE, k_base));
    log::testing::calls().clear();
  }
  void set(const wchar_t* name, DWORD type, const std::vector<BYTE>& data) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetKeyValueW(HKEY_LOCAL_MACHINE, k_base, name, type, data.data(), static_cast<DWORD>(data.size())));
  }
};

TEST_F(registry_function_layer, required_sub_keys_and_null_roots_are_invalid_parameters) {
  SetLastError(0);
  EXPECT_FALSE(create_key(HKEY_LOCAL_MACHINE, L""));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(delete_key_tree(HKEY_LOCAL_MACHINE, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(delete_value(HKEY_LOCAL_MACHINE, L"", L"v"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  std::vector<std::wstring> names;
  EXPECT_FALSE(enum_subkeys(nullptr, k_base, names));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(set_raw(HKEY_LOCAL_MACHINE, k_base, L"v", nullptr, 4, REG_BINARY));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(registry_function_layer, delete_key_tree_removes_the_key_and_all_below_and_enumeration_lists_them) {
  ASSERT_TRUE(create_key(HKEY_LOCAL_MACHINE, below(L"T\\A\\A1").c_str()));
  ASSERT_TRUE(create_key(HKEY_LOCAL_MACHINE, below(L"T\\B").c_str()));
  ASSERT_TRUE(set_string(HKEY_LOCAL_MACHINE, below(L"T\\A").c_str(), L"s", L"x", REG_SZ));
  std::vector<std::wstring> names{L"stale"};
  ASSERT_TRUE(enum_subkeys(HKEY_LOCAL_MACHINE, below(L"T").c_str(), names));
  EXPECT_EQ((std::vector<std::wstring>{L"A", L"B"}), names);
  std::vector<std::pair<std::wstring, DWORD>> values{{L"stale", 0}};
  ASSERT_TRUE(enum_values(HKEY_LOCAL_MACHINE, below(L"T\\A").c_str(), values));
  EXPECT_EQ((std::vector<std::pair<std::wstring, DWORD>>{{L"s", REG_SZ}}), values);

  EXPECT_TRUE(delete_key_tree(HKEY_LOCAL_MACHINE, below(L"T").c_str()));
  EXPECT_FALSE(value_exists(HKEY_LOCAL_MACHINE, below(L"T").c_str(), nullptr));
  EXPECT_FALSE(delete_key_tree(HKEY_LOCAL_MACHINE, below(L"T").c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_FALSE(enum_subkeys(HKEY_LOCAL_MACHINE, below(L"T").c_str(), names));
  EXPECT_TRUE(names.empty());
}

TEST_F(registry_function_layer, value_exists_tells_absence_from_failure) {
  set(L"here", REG_DWORD, {1, 0, 0, 0});
  SetLastError(99);
  EXPECT_TRUE(value_exists(HKEY_LOCAL_MACHINE, k_base, L"here"));
  EXPECT_EQ(0u, GetLastError());
  SetLastError(99);
  EXPECT_FALSE(value_exists(HKEY_LOCAL_MACHINE, k_base, L"missing"));
  EXPECT_EQ(0u, GetLastError());
  EXPECT_FALSE(value_exists(HKEY_LOCAL_MACHINE, below(L"Missing").c_str(), L"here"));
  EXPECT_EQ(0u, GetLastError());
  EXPECT_TRUE(value_exists(HKEY_LOCAL_MACHINE, k_base, nullptr));  // the key alone

  ASSERT_EQ(ERROR_SUCCESS, plx::platform::set_registry_access_denied(HKEY_LOCAL_MACHINE, k_base, true));
  EXPECT_FALSE(value_exists(HKEY_LOCAL_MACHINE, k_base, L"here"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
}

TEST_F(registry_function_layer, get_multi_string_keeps_empty_pieces_and_duplicates) {
  struct multi_case {
    const char* label;
    std::vector<BYTE> bytes;
    std::vector<std::wstring> expected;
    DWORD last_error;
  };
  const multi_case cases[] = {
      {"two strings", wide_bytes(std::wstring(L"a\0b\0\0", 5)), {L"a", L"b"}, 0},
      {"empty piece", wide_bytes(std::wstring(L"a\0\0b\0\0", 6)), {L"a", L"", L"b"}, 0},
      {"duplicates", wide_bytes(std::wstring(L"a\0a\0\0", 5)), {L"a", L"a"}, 0},
      {"empty", {}, {L""}, 0},
  };
  for (const multi_case& c : cases) {
    SCOPED_TRACE(c.label);
    set(L"m", REG_MULTI_SZ, c.bytes);
    std::vector<std::wstring> strings{L"stale"};
    EXPECT_TRUE(get_multi_string(HKEY_LOCAL_MACHINE, k_base, L"m", strings));
    EXPECT_EQ(c.last_error, GetLastError());
    EXPECT_EQ(c.expected, strings);
  }
  set(L"s", REG_SZ, wide_bytes(std::wstring(L"a\0", 2)));
  std::vector<std::wstring> strings;
  EXPECT_FALSE(get_multi_string(HKEY_LOCAL_MACHINE, k_base, L"s", strings));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
}

TEST_F(registry_function_layer, string_writers_check_the_type_and_store_one_terminator) {
  EXPECT_FALSE(set_string_w(HKEY_LOCAL_MACHINE, below(L"W").c_str(), L"b", L"x", REG_BINARY));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
  EXPECT_FALSE(value_exists(HKEY_LOCAL_MACHINE, below(L"W").c_str(), nullptr));  // nothing was touched

  EXPECT_TRUE(set_string_w(HKEY_LOCAL_MACHINE, below(L"W").c_str(), L"cut", std::wstring(L"ab\0cd", 5), REG_SZ));
  EXPECT_TRUE(set_string_utf8(HKEY_LOCAL_MACHINE, below(L"W").c_str(), L"utf8", "Gr\xC3\xB6\xC3\x9F" "e"));
  EXPECT_TRUE(set_string(HKEY_LOCAL_MACHINE, below(L"W").c_str(), L"exp", L"%X%", REG_EXPAND_SZ));
  std::vector<BYTE> bytes;
  DWORD type = 0;
  ASSERT_TRUE(query_raw(HKEY_LOCAL_MACHINE, below(L"W").c_str(), L"cut", bytes, &type, 0));
  EXPECT_EQ(wide_bytes(std::wstring(L"ab\0", 3)), bytes);
  std::wstring text;
  ASSERT_TRUE(get_string(HKEY_LOCAL_MACHINE, below(L"W").c_str(), L"utf8", text));
  EXPECT_EQ(L"Gr\u00f6\u00dfe", text);
  ASSERT_TRUE(query_raw(HKEY_LOCAL_MACHINE, below(L"W").c_str(), L"exp", bytes, &type, 0));
  EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), type);
}

TEST_F(registry_function_layer, set_raw_passes_a_denied_key_with_the_restore_privilege_only) {
  ASSERT_TRUE(create_key(HKEY_LOCAL_MACHINE, below(L"Locked").c_str()));
  ASSERT_EQ(ERROR_SUCCESS, plx::platform::set_registry_access_denied(HKEY_LOCAL_MACHINE, below(L"Locked").c_str(),
                                                                     true));
  const DWORD value = 3;
  testing::set_privilege(SE_RESTORE_NAME, false);
  EXPECT_FALSE(set_raw(HKEY_LOCAL_MACHINE, below(L"Locked").c_str(), L"v", &value, 4, REG_DWORD));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  testing::set_privilege(SE_RESTORE_NAME, true);
  EXPECT_TRUE(set_raw(HKEY_LOCAL_MACHINE, below(L"Locked").c_str(), L"v", &value, 4, REG_DWORD));
  DWORD read = 0;
  EXPECT_FALSE(get_dword(HKEY_LOCAL_MACHINE, below(L"Locked").c_str(), L"v", read));  // plain opens stay denied
  ASSERT_EQ(ERROR_SUCCESS, plx::platform::set_registry_access_denied(HKEY_LOCAL_MACHINE, below(L"Locked").c_str(),
                                                                     false));
  EXPECT_TRUE(get_dword(HKEY_LOCAL_MACHINE, below(L"Locked").c_str(), L"v", read));
  EXPECT_EQ(3u, read);
}

TEST_F(registry_function_layer, query_raw_gives_up_on_a_value_that_keeps_changing_size) {
  set(L"grows", REG_BINARY, std::vector<BYTE>(600, 1));
  ASSERT_EQ(ERROR_SUCCESS, plx::platform::set_registry_value_growth(HKEY_LOCAL_MACHINE, k_base, L"grows", 1000));
  std::vector<BYTE> bytes{1};
  EXPECT_FALSE(query_raw(HKEY_LOCAL_MACHINE, k_base, L"grows", bytes, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_MORE_DATA), GetLastError());
  EXPECT_TRUE(bytes.empty());
}

TEST_F(registry_function_layer, try_get_functions_answer_false_instead_of_raising) {
  set(L"d", REG_DWORD, {5, 0, 0, 0});
  set(L"q", REG_QWORD, {6, 0, 0, 0, 0, 0, 0, 0});
  set(L"s", REG_SZ, wide_bytes(std::wstring(L"text\0", 5)));
  const key_vessel base = key_path(std::wstring(k_base));
  const key_vessel missing = key_path(below(L"Missing"));
  DWORD d = 0;
  std::uint64_t q = 0;
  std::wstring s;
  EXPECT_TRUE(try_get_dword(base, d, L"d"));
  EXPECT_EQ(5u, d);
  EXPECT_TRUE(try_get_qword(base, q, L"q"));
  EXPECT_EQ(6u, q);
  EXPECT_TRUE(TryGetStringValue(base, s, L"s"));
  EXPECT_EQ(L"text", s);
  d = 77;
  EXPECT_FALSE(try_get_dword(base, d, L"s"));  // wrong type
  EXPECT_FALSE(try_get_dword(missing, d, L"d"));
  EXPECT_EQ(77u, d);
  EXPECT_EQ(9u, get_dword_or_default(9, base, L"q"));
  EXPECT_EQ(5u, get_dword_or_default(9, base, L"d"));

  const key<> opened = OpenKeyCopy(key_path(std::wstring(k_base)));
  const value_ref ref(opened, L"dxx", 1);
  EXPECT_EQ(L"d", ref.name());
  EXPECT_TRUE(ref.try_get_dword(d));
  EXPECT_EQ(5u, d);
  EXPECT_FALSE(ref.try_get_qword(q));
  EXPECT_EQ(5u, ref.get_dword_or(1));
  EXPECT_EQ(1u, value_ref(opened, L"none", 4).get_dword_or(1));
  EXPECT_THROW(OpenKeyCopy(key_path(below(L"Missing"))), exceptions::key_not_exists);
}

TEST_F(registry_function_layer, logging_wrappers_log_failures_but_not_a_missing_value) {
  log::testing::process_logger()->threshold = log::debug;
  DWORD d = 0;
  std::wstring s;
  EXPECT_FALSE(GetValueImpl(HKEY_LOCAL_MACHINE, k_base, L"missing", d, 0));
  EXPECT_FALSE(GetValueImpl(HKEY_LOCAL_MACHINE, k_base, L"missing", s, 0));
  EXPECT_TRUE(log::testing::calls_snapshot().empty());

  set(L"b", REG_BINARY, {1, 2, 3, 4});
  EXPECT_FALSE(GetValueImpl(HKEY_LOCAL_MACHINE, k_base, L"b", d, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
  ASSERT_TRUE(SetValueImpl(HKEY_LOCAL_MACHINE, k_base, L"d", 12));
  ASSERT_TRUE(GetValueImpl(HKEY_LOCAL_MACHINE, k_base, L"d", d, 0));
  EXPECT_EQ(12u, d);
  ASSERT_TRUE(SetValueImpl(HKEY_LOCAL_MACHINE, k_base, L"s", L"v"));
  ASSERT_TRUE(GetValueImpl(HKEY_LOCAL_MACHINE, k_base, L"s", s, 0));
  EXPECT_EQ(L"v", s);
  EXPECT_FALSE(SetValueImpl(HKEY_LOCAL_MACHINE, L"Direct", L"d", 1));  // no new keys below the hive root

  const auto calls = log::testing::calls_snapshot();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(log::error, calls[0].level);
  EXPECT_EQ("GetValueImpl: cannot get value 'SOFTWARE\\Dorad\\Layer\\b', code " + error_code_text(ERROR_INVALID_DATA),
            calls[0].text);
  EXPECT_EQ("SetValueImpl: cannot set value 'd' = '1', code 5 (0x00000005) [Access is denied.]", calls[1].text);
  EXPECT_EQ("regis", calls[1].site.substr(0, 5));
}

}  // namespace
}  // namespace plx::registry

namespace plx::registry {
namespace {

class registry_links : public plx::testing::machine_test {};

TEST_F(registry_links, a_link_resolves_to_its_target_and_takes_over_what_stood_at_its_path) {
  // A link path that did not exist: the missing target is created empty.
  ASSERT_TRUE(create_link(L"SOFTWARE\\Dorad\\Link", L"SOFTWARE\\Dorad\\Target"));
  bool flag = false;
  ASSERT_TRUE(is_link(L"SOFTWARE\\Dorad\\Link", flag));
  EXPECT_TRUE(flag);
  ASSERT_TRUE(set_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Link", L"through", L"link", REG_SZ));
  std::wstring text;
  EXPECT_TRUE(get_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Target", L"through", text));
  EXPECT_EQ(L"link", text);
  ASSERT_TRUE(is_link(L"SOFTWARE\\Dorad\\Target", flag));
  EXPECT_FALSE(flag);

  // An existing key becomes a link; its values and sub-keys move to the target first.
  ASSERT_TRUE(set_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Old\\Sub", L"kept", L"yes", REG_SZ));
  ASSERT_TRUE(create_link(L"SOFTWARE\\Dorad\\Old", L"SOFTWARE\\Dorad\\New"));
  EXPECT_TRUE(get_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\New\\Sub", L"kept", text));
  EXPECT_TRUE(get_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Old\\Sub", L"kept", text));

  ASSERT_TRUE(delete_link(L"SOFTWARE\\Dorad\\Link"));
  EXPECT_FALSE(is_link(L"SOFTWARE\\Dorad\\Link", flag));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_TRUE(value_exists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Target", L"through"));  // the target stays

  EXPECT_FALSE(create_link(L"SOFTWARE\\Dorad\\Same", L"software\\dorad\\SAME"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

}  // namespace
}  // namespace plx::registry

namespace plx::registry {
namespace {

class registry_link_moves : public plx::testing::machine_test {
 protected:
  static std::wstring text(const wchar_t* key, const wchar_t* name, REGSAM view = 0) {
    std::wstring value;
    return get_string(HKEY_LOCAL_MACHINE, key, name, value, view) ? value : L"<none>";
  }
};

TEST_F(registry_link_moves, every_value_and_sub_key_reads_back_before_the_key_becomes_a_link) {
  ASSERT_TRUE(set_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Old", L"s", L"text", REG_SZ));
  const DWORD number = 7;
  ASSERT_TRUE(set_raw(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Old\\A\\B\\C", L"d", &number, 4, REG_DWORD));
  ASSERT_TRUE(set_raw(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Old\\A", L"", "\x01\x00\x02", 3, REG_BINARY));
  // The target's own values stay beside what moves in; one of the same name takes the moved value.
  ASSERT_TRUE(set_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\New", L"own", L"kept", REG_SZ));
  ASSERT_TRUE(set_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\New", L"s", L"older", REG_SZ));
  ASSERT_TRUE(create_link(L"SOFTWARE\\Dorad\\Old", L"SOFTWARE\\Dorad\\New"));
  EXPECT_EQ(text(L"SOFTWARE\\Dorad\\New", L"s"), L"text");
  EXPECT_EQ(text(L"SOFTWARE\\Dorad\\New", L"own"), L"kept");
  DWORD read = 0;
  EXPECT_TRUE(get_dword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\New\\A\\B\\C", L"d", read));
  EXPECT_EQ(read, 7u);
  std::vector<BYTE> bytes;
  ASSERT_TRUE(query_raw(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Old\\A", L"", bytes, nullptr, 0));
  EXPECT_EQ(bytes, (std::vector<BYTE>{1, 0, 2}));
  bool flag = false;
  EXPECT_TRUE(is_link(L"SOFTWARE\\Dorad\\Old", flag) && flag);
}

TEST_F(registry_link_moves, a_copy_that_cannot_finish_deletes_nothing) {
  ASSERT_TRUE(set_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Old", L"s", L"text", REG_SZ));
  ASSERT_TRUE(set_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Old\\Sub", L"t", L"below", REG_SZ));
  // A sub-key cannot be copied below a volatile target.
  HKEY target = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Volatile", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &target, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(target);
  EXPECT_FALSE(create_link(L"SOFTWARE\\Dorad\\Old", L"SOFTWARE\\Dorad\\Volatile"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CHILD_MUST_BE_VOLATILE));
  EXPECT_EQ(text(L"SOFTWARE\\Dorad\\Old", L"s"), L"text");
  EXPECT_EQ(text(L"SOFTWARE\\Dorad\\Old\\Sub", L"t"), L"below");
  bool flag = true;
  EXPECT_TRUE(is_link(L"SOFTWARE\\Dorad\\Old", flag));
  EXPECT_FALSE(flag);
}

TEST_F(registry_link_moves, a_link_key_left_without_its_target_is_made_again) {
  HKEY half = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Half", 0, nullptr, REG_OPTION_CREATE_LINK,
                            KEY_ALL_ACCESS, nullptr, &half, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(half);
  ASSERT_TRUE(set_string(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Target", L"v", L"there", REG_SZ));
  ASSERT_TRUE(create_link(L"SOFTWARE\\Dorad\\Half", L"SOFTWARE\\Dorad\\Target")) << GetLastError();
  EXPECT_EQ(text(L"SOFTWARE\\Dorad\\Half", L"v"), L"there");
}

}  // namespace
}  // namespace plx::registry
