// Value queries: value-name enumeration, whole-key reads as typed values and raw views, the single raw
// query, key trees, and the bounded retries when a value changes size between the size and data calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "system/registry/value_queries.h"
#include "system/registry/tests/test_support.h"
#include "tests/support/machine_fixture.h"

namespace plx::registry {
namespace {

constexpr const wchar_t* k_base = L"SOFTWARE\\Dorad\\Values";

using testing::wide_bytes;

class value_queries : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, k_base, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key_, nullptr));
  }
  void TearDown() override {
    if (key_) RegCloseKey(key_);
    machine_test::TearDown();
  }
  void set(const wchar_t* name, DWORD type, const std::vector<BYTE>& data, HKEY where = nullptr) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(where ? where : key_, name, 0, type, data.data(),
                                            static_cast<DWORD>(data.size())));
  }
  static key_path path(const std::wstring& relative = {}) {
    return key_path(relative.empty() ? std::wstring(k_base) : std::wstring(k_base) + L"\\" + relative);
  }
  HKEY key_ = nullptr;
};

TEST_F(value_queries, read_all_values_converts_each_type_and_leaves_out_types_without_an_alternative) {
  const DWORD dword = 0x01020304;
  const std::uint64_t qword = 0x0102030405060708ULL;
  set(L"dword", REG_DWORD, std::vector<BYTE>(reinterpret_cast<const BYTE*>(&dword),
                                             reinterpret_cast<const BYTE*>(&dword) + 4));
  set(L"big", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1});
  set(L"qword", REG_QWORD, std::vector<BYTE>(reinterpret_cast<const BYTE*>(&qword),
                                             reinterpret_cast<const BYTE*>(&qword) + 8));
  set(L"text", REG_SZ, wide_bytes(std::wstring(L"abc\0\0\0", 6)));
  set(L"expand", REG_EXPAND_SZ, wide_bytes(std::wstring(L"%PATH%\0", 7)));
  set(L"link", REG_LINK, wide_bytes(L"\\Registry\\Machine\\X"));
  set(L"multi", REG_MULTI_SZ, wide_bytes(std::wstring(L"a\0\0b\0\0", 6)));
  set(L"bytes", REG_BINARY, {9, 8});
  set(L"nothing", REG_NONE, {});
  set(L"short", REG_DWORD, {5});  // a malformed record reads zero-filled, never past its data

  const value_list values = read_all_values(key_);
  const value_list expected = {
      {L"dword", value_variant(DWORD{0x01020304})},
      {L"qword", value_variant(std::uint64_t{0x0102030405060708ULL})},
      {L"text", value_variant(std::wstring(L"abc"))},
      {L"expand", value_variant(expand_string{L"%PATH%"})},
      {L"multi", value_variant(std::vector<std::wstring>{L"a", L"", L"b"})},
      {L"bytes", value_variant(std::vector<BYTE>{9, 8})},
      {L"nothing", value_variant(none{})},
      {L"short", value_variant(DWORD{5})},
  };
  EXPECT_EQ(expected, values);
}

TEST(multi_string_parse, splits_at_nuls_and_takes_the_last_character_as_the_terminator) {
  struct parse_case {
    const char* label;
    std::wstring chars;
    std::vector<std::wstring> expected;
  };
  const parse_case cases[] = {
      {"two strings", std::wstring(L"a\0b\0\0", 5), {L"a", L"b"}},
      {"empty between", std::wstring(L"a\0\0b\0", 5), {L"a", L"", L"b"}},
      {"one nul only", std::wstring(L"abc\0", 4), {}},
      {"nothing", std::wstring(), {}},
      {"last character is the terminator", std::wstring(L"a\0b\0c", 5), {L"a", L"b"}},
  };
  for (const parse_case& c : cases) {
    EXPECT_EQ(c.expected, parse_multi_string(c.chars.data(), c.chars.size())) << c.label;
  }
}

TEST_F(value_queries, enumeration_lists_names_with_types_and_an_empty_key_gives_nothing) {
  EXPECT_TRUE(key_vessel(path()).enum_value_names().empty());
  EXPECT_TRUE(read_all_values(key_).empty());
  set(L"one", REG_DWORD, {1, 0, 0, 0});
  set(L"two", REG_SZ, wide_bytes(std::wstring(L"x\0", 2)));
  const std::vector<value_name_entry> names = key_vessel(path()).enum_value_names();
  ASSERT_EQ(2u, names.size());
  EXPECT_EQ(L"one", names[0].name);
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), names[0].type);
  EXPECT_EQ(L"two", names[1].name);
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), names[1].type);
  EXPECT_THROW(key_vessel(path(L"Missing")).enum_value_names(), exceptions::key_not_exists);
}

TEST_F(value_queries, walk_hands_over_raw_views_and_stops_when_the_visitor_says_so) {
  set(L"a", REG_BINARY, {1, 2, 3});
  set(L"b", REG_DWORD, {4, 0, 0, 0});
  set(L"c", REG_SZ, wide_bytes(std::wstring(L"z\0", 2)));
  std::vector<std::wstring> seen;
  walk_all_values_custom(key_vessel(key_, false), [&](const std::wstring& name, const raw_value_view& view, bool&) {
    seen.push_back(name);
    if (name == L"a") {
      EXPECT_EQ(static_cast<DWORD>(REG_BINARY), view.type);
      ASSERT_EQ(3u, view.size);
      EXPECT_EQ(3, view.data[2]);
    }
  });
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), seen);
  seen.clear();
  walk_all_values_custom(key_vessel(key_, false), [&](const std::wstring& name, const raw_value_view&, bool& more) {
    seen.push_back(name);
    more = name != L"b";
  });
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), seen);
}

TEST_F(value_queries, read_tree_gives_every_key_by_relative_path) {
  HKEY deep = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(key_, L"A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deep, nullptr));
  set(L"leaf", REG_DWORD, {2, 0, 0, 0}, deep);
  RegCloseKey(deep);
  set(L"top", REG_DWORD, {1, 0, 0, 0});
  const value_tree tree = read_tree(path());
  ASSERT_EQ(3u, tree.size());
  EXPECT_EQ((value_list{{L"top", value_variant(DWORD{1})}}), tree.at(L""));
  EXPECT_TRUE(tree.at(L"A").empty());
  EXPECT_EQ((value_list{{L"leaf", value_variant(DWORD{2})}}), tree.at(L"A\\B"));
}

TEST_F(value_queries, the_first_text_buffer_holds_128_characters_and_a_longer_value_takes_a_second_call) {
  for (const std::size_t chars : {std::size_t{127}, std::size_t{128}, std::size_t{129}, std::size_t{5000}}) {
    const std::wstring text(chars, L'q');
    set(L"long", REG_SZ, wide_bytes(text + L'\0'));
    EXPECT_EQ(text, key_vessel(path()).query_string(L"long")) << chars;
  }
  std::vector<BYTE> bytes(300, 7);
  set(L"blob", REG_BINARY, bytes);
  EXPECT_EQ(bytes, key_vessel(path()).query_binary(L"blob"));
}

TEST_F(value_queries, a_value_that_keeps_changing_size_fails_after_five_retries) {
  set(L"grows", REG_SZ, wide_bytes(std::wstring(200, L'g') + L'\0'));
  set(L"blob", REG_BINARY, std::vector<BYTE>(200, 1));

  // Four changes are absorbed by the retries.
  ASSERT_EQ(ERROR_SUCCESS, plx::platform::set_registry_value_growth(HKEY_LOCAL_MACHINE, k_base, L"grows", 4));
  EXPECT_EQ(std::wstring(4, L'x') + std::wstring(200, L'g'), key_vessel(path()).query_string(L"grows"));

  ASSERT_EQ(ERROR_SUCCESS, plx::platform::set_registry_value_growth(HKEY_LOCAL_MACHINE, k_base, L"grows", 100));
  try {
    key_vessel(path()).query_string(L"grows");
    FAIL() << "read a value that never stopped changing";
  } catch (const exceptions::registry_error& e) {
    EXPECT_EQ(-1, e.code());
    EXPECT_STREQ("Cannot query registry data due to 'grows' value changed too often", e.what());
  }
  ASSERT_EQ(ERROR_SUCCESS, plx::platform::set_registry_value_growth(HKEY_LOCAL_MACHINE, k_base, L"blob", 100));
  EXPECT_THROW(key_vessel(path()).query_binary(L"blob"), exceptions::registry_error);
  int calls = 0;
  EXPECT_EQ(ERROR_MORE_DATA, query_raw_value(key_, L"blob", [&](const raw_value_view&) {
              ++calls;
              return ERROR_SUCCESS;
            }));
  EXPECT_EQ(0, calls);

  ASSERT_EQ(ERROR_SUCCESS, plx::platform::set_registry_value_growth(HKEY_LOCAL_MACHINE, k_base, L"blob", 0));
  DWORD size = 0;
  EXPECT_EQ(ERROR_SUCCESS, query_raw_value(key_, L"blob", [&](const raw_value_view& view) {
              size = view.size;
              return ERROR_SUCCESS;
            }));
  EXPECT_GT(size, 200u);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, query_raw_value(key_, L"missing", [](const raw_value_view&) { return 0L; }));
}

}  // namespace
}  // namespace plx::registry
