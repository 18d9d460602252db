/*
 * Pins down Value: the kind each constructor picks, the conversions between kinds, comparison and
 * the printed form. Several tests run over tables of inputs and expected results. Failed
 * conversions are told apart by the error they carry: code 1804 for a pair of kinds that has no
 * conversion or a blob of the wrong size, and code -1 with a text for content that can't be parsed
 * or doesn't fit. The tests share constants but no changing state.
 */
#include "settings/values/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "settings/values/value_lists.h"
#include "settings/values/value_text.h"

namespace {

using plx::settings_lite::Blob;
using plx::settings_lite::Value;
using plx::settings_lite::WStringList;

// The code and text of the framework error that `action` throws; {0, ""} when it throws none.
std::pair<int, std::string> failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const plx::exceptions::error& e) {
    // value.cpp throws 1804 as a bare code without a text of its own, so the text is dropped and
    // only the code is compared.
    return {e.code(), e.code() == 1804 ? "" : e.what()};
  }
  return {0, ""};
}

const std::pair<int, std::string> no_conversion{1804, ""};

TEST(SettingsValue, KindsAndMarker) {
  EXPECT_EQ(Value().Kind(), 0u);
  EXPECT_FALSE(Value().isDefault);
  EXPECT_EQ(Value(true).Kind(), 1u);
  EXPECT_EQ(Value(std::int32_t{5}).Kind(), 2u);
  EXPECT_EQ(Value(std::int64_t{5}).Kind(), 3u);
  EXPECT_EQ(Value(std::uint32_t{5}).Kind(), 4u);
  EXPECT_EQ(Value(std::uint64_t{5}).Kind(), 5u);
  // A pointer converts to bool more readily than to std::string, so these literals would become
  // bools if Value had no constructor that takes them as text.
  EXPECT_EQ(Value("n").Kind(), 6u);
  EXPECT_EQ(Value(L"w").Kind(), 7u);
  EXPECT_EQ(Value(WStringList{}).Kind(), 8u);
  EXPECT_EQ(Value(Blob{}).Kind(), 9u);
  Value marked(L"x");
  marked.isDefault = true;
  const Value copy = marked;
  EXPECT_TRUE(copy.isDefault);
  Value moved = std::move(marked);
  EXPECT_TRUE(moved.isDefault);
  EXPECT_EQ(moved.GetAs<std::wstring>(), L"x");
  // GetAs converts nothing: it wants the kind that is held, and the error names the type asked
  // for.
  EXPECT_EQ(failure([&] { moved.GetAs<std::int32_t>(); }),
            std::make_pair(-1, std::string("value doesn't contain required type int32_t")));
}

TEST(SettingsValue, ToBool) {
  EXPECT_TRUE(Value(L"TRUE").ToBool());
  EXPECT_FALSE(Value(L"False").ToBool());
  EXPECT_TRUE(Value("1").ToBool());
  EXPECT_FALSE(Value(L"0").ToBool());
  EXPECT_TRUE(Value(std::uint64_t{7}).ToBool());
  EXPECT_TRUE(Value(Blob{0x02}).ToBool());
  EXPECT_FALSE(Value(Blob{0x00}).ToBool());
  // Blanks aren't skipped here, unlike in the integer conversions, where leading ones are passed
  // over.
  EXPECT_EQ(failure([] { Value(L" 1").ToBool(); }),
            std::make_pair(-1, std::string("cannot convert value ' 1' to bool: parse error")));
  EXPECT_EQ(failure([] { Value(L"yes").ToBool(); }).second, "cannot convert value 'yes' to bool: parse error");
  // A blob has to be exactly one byte long, and a list is refused even when its sole element would
  // convert.
  EXPECT_EQ(failure([] { Value(Blob{1, 0}).ToBool(); }), no_conversion);
  EXPECT_EQ(failure([] { Value().ToBool(); }), no_conversion);
  EXPECT_EQ(failure([] { Value(WStringList{L"1"}).ToBool(); }), no_conversion);
}

TEST(SettingsValue, ToIntegers) {
  EXPECT_EQ(Value(L"  -17xyz").ToInt32(), -17);
  EXPECT_EQ(Value(L"+42").ToInt64(), 42);
  EXPECT_EQ(Value(true).ToUInt64(), 1u);
  // An int32 of -1 keeps its 32 bits as a uint32, while an int64 of -1 fails in the table below.
  EXPECT_EQ(Value(std::int32_t{-1}).ToUInt32(), 4294967295u);
  EXPECT_EQ(Value(L"-1").ToUInt32(), 4294967295u);
  EXPECT_EQ(Value(std::int64_t{-1}).ToUInt64(), std::numeric_limits<std::uint64_t>::max());
  // The sign is extended to 64 bits, so the result is not 4294967295.
  EXPECT_EQ(Value(std::int32_t{-1}).ToUInt64(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(Value(std::uint32_t{4000000000u}).ToInt64(), 4000000000);
  EXPECT_EQ(Value(L"-2147483648").ToInt32(), std::numeric_limits<std::int32_t>::min());
  // The lowest byte comes first, so these bytes are 0x8000000000000001, one above the smallest
  // int64.
  EXPECT_EQ(Value(Blob{1, 0, 0, 0, 0, 0, 0, 0x80}).ToInt64(), -9223372036854775807);
  EXPECT_EQ(Value(Blob{0x78, 0x56, 0x34, 0x12}).ToUInt32(), 0x12345678u);

  const struct {
    Value value;
    std::function<void(const Value&)> convert;
    std::pair<int, std::string> expected;
  } cases[] = {
      {Value(L"2147483648"), [](const Value& v) { v.ToInt32(); }, {-1, "cannot convert value '2147483648' to int32: out of range"}},
      {Value(L"abc"), [](const Value& v) { v.ToInt32(); }, {-1, "cannot convert value 'abc' to int32: parse error"}},
      {Value(L"-"), [](const Value& v) { v.ToInt64(); }, {-1, "cannot convert value '-' to int64: parse error"}},
      {Value("99999999999999999999"), [](const Value& v) { v.ToUInt64(); }, {-1, "cannot convert value '99999999999999999999' to uint64: out of range"}},
      {Value(L"4294967296"), [](const Value& v) { v.ToUInt32(); }, {-1, "cannot convert value '4294967296' to uint32: out of range"}},
      {Value(std::uint32_t{2147483648u}), [](const Value& v) { v.ToInt32(); }, {-1, "cannot convert value '2147483648' to int32: narrowing error"}},
      {Value(std::int64_t{-2147483649}), [](const Value& v) { v.ToInt32(); }, {-1, "cannot convert value '-2147483649' to int32: narrowing error"}},
      {Value(std::int64_t{-1}), [](const Value& v) { v.ToUInt32(); }, {-1, "cannot convert value '-1' to uint32: narrowing error"}},
      {Value(std::uint64_t{4294967296u}), [](const Value& v) { v.ToUInt32(); }, {-1, "cannot convert value '4294967296' to uint32: narrowing error"}},
      {Value(std::uint64_t{9223372036854775808u}), [](const Value& v) { v.ToInt64(); }, {-1, "cannot convert value '9223372036854775808' to int64: narrowing error"}},
      {Value(Blob{1, 2, 3, 4}), [](const Value& v) { v.ToInt64(); }, no_conversion},
      {Value(), [](const Value& v) { v.ToInt32(); }, no_conversion},
      {Value(WStringList{}), [](const Value& v) { v.ToUInt32(); }, no_conversion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.second);
    // The copy lets the loop check that a failed conversion leaves its source unchanged. The
    // variants themselves are compared, as Equals could convert and so hide a changed kind.
    const Value before = c.value;
    EXPECT_EQ(failure([&] { c.convert(c.value); }), c.expected);
    EXPECT_EQ(c.value.value, before.value);
  }
}

TEST(SettingsValue, TextsListsAndBytes) {
  EXPECT_EQ(Value(true).ToWString(), L"1");
  EXPECT_EQ(Value(std::int64_t{-5}).ToString(), "-5");
  EXPECT_EQ(Value("\xc3\xa9").ToWString(), L"\u00e9");
  EXPECT_EQ(Value(L"\U0001F600").ToString(), "\xf0\x9f\x98\x80");
  // The blob is read as UTF-16, and the odd last byte is dropped. ToString below takes the bytes
  // of a blob as they are.
  EXPECT_EQ(Value(Blob{0x41, 0x00, 0x42}).ToWString(), L"A");
  EXPECT_EQ(Value(Blob{0x41, 0x00, 0x00, 0x00, 0x42, 0x00}).ToWString(), std::wstring(L"A\0B", 3));
  EXPECT_EQ(Value(Blob{'a', 0, 'b'}).ToString(), std::string("a\0b", 3));
  EXPECT_EQ(failure([] { Value().ToWString(); }), no_conversion);

  // A semicolon or backslash inside an element is escaped, and the closing empty element leaves a
  // semicolon at the end of the joined text.
  const WStringList three{L"a;b", L"c\\d", L""};
  EXPECT_EQ(Value(three).ToWString(), L"a\\;b;c\\\\d;");
  EXPECT_EQ(Value(Value(three).ToWString()).ToWStringList(), three);
  EXPECT_EQ(Value(L"a;").ToWStringList(), (WStringList{L"a", L""}));
  EXPECT_EQ(Value(L";").ToWStringList(), (WStringList{L"", L""}));
  // Empty text is a list without elements, so a list of one empty string can't be told from it
  // once both are text. The blob form keeps them apart.
  EXPECT_EQ(Value(L"").ToWStringList(), WStringList{});
  EXPECT_EQ(Value(WStringList{L""}).ToWString(), L"");
  EXPECT_EQ(failure([] { Value(L"x\\y").ToWStringList(); }),
            std::make_pair(-1, std::string("unexpected escape character 'y'")));
  EXPECT_EQ(failure([] { Value(L"x\\").ToWStringList(); }), std::make_pair(-1, std::string("unexpected end of input")));
  EXPECT_EQ(failure([] { Value(std::int32_t{1}).ToWStringList(); }), no_conversion);

  // Each string ends with a two-byte zero and the list with one more: no elements give two bytes,
  // one empty element gives four.
  EXPECT_EQ(Value(WStringList{}).ToBlob(), (Blob{0, 0}));
  EXPECT_EQ(Value(WStringList{L""}).ToBlob(), (Blob{0, 0, 0, 0}));
  for (const WStringList& list : {WStringList{}, WStringList{L""}, three, WStringList{L"\U0001F600", L"", L"z"}}) {
    EXPECT_EQ(Value(Value(list).ToBlob()).ToWStringList(), list);
  }
  EXPECT_EQ(Value(Blob{}).ToWStringList(), WStringList{});
  EXPECT_EQ(Value(true).ToBlob(), (Blob{1}));
  EXPECT_EQ(Value(std::int32_t{-2}).ToBlob(), (Blob{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Value(std::uint64_t{0x0102}).ToBlob(), (Blob{2, 1, 0, 0, 0, 0, 0, 0}));
  // U+1F600 is the surrogate pair D83D DE00, each half stored low byte first.
  EXPECT_EQ(Value(L"A\U0001F600").ToBlob(), (Blob{0x41, 0, 0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_EQ(failure([] { Value().ToBlob(); }), no_conversion);
}

// The comparison isn't symmetric. Text 01 against int32 1 turns the number into the text 1 and
// differs, while int32 1 against text 01 parses the text to 1 and matches. A conversion that
// fails, such as abc to int32, counts as unequal and doesn't throw.
TEST(SettingsValue, EqualsConvertsTheOtherValueToThisKind) {
  const struct {
    Value left, right;
    bool equal;
  } cases[] = {
      {Value(), Value(), true},
      {Value(L"1"), Value(std::int32_t{1}), true},
      {Value(L"01"), Value(std::int32_t{1}), false},
      {Value(std::int32_t{1}), Value(L"01"), true},
      {Value(std::int32_t{5}), Value(L"abc"), false},
      {Value(std::int32_t{5}), Value(), false},
      {Value(), Value(std::int32_t{0}), false},
      {Value(L"abc"), Value(L"ABC"), false},
      {Value(WStringList{L"a", L"b"}), Value(L"a;b"), true},
      {Value(Blob{1, 0, 0, 0}), Value(std::uint32_t{1}), true},
      {Value(true), Value(L"true"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plx::settings_lite::VariantText(c.left) + L" " + plx::settings_lite::VariantText(c.right));
    EXPECT_EQ(c.left.Equals(c.right), c.equal);
  }
  // isDefault takes no part in the comparison.
  Value marked(L"x");
  marked.isDefault = true;
  EXPECT_TRUE(marked.Equals(Value(L"x")));
}

// The printed form can't be parsed back: list elements are joined by commas without escapes, so
// the two elements a,b and c print like three. Blobs appear as padded Base64 in the standard
// alphabet, with the slash that the URL alphabet replaces.
TEST(SettingsValue, TextForm) {
  const struct {
    Value value;
    const wchar_t* text;
  } cases[] = {
      {Value(), L"Variant(empty)"},
      {Value(true), L"Variant(bool: true)"},
      {Value(std::int32_t{5}), L"Variant(int32_t: 5)"},
      {Value(std::int64_t{-6}), L"Variant(int64_t: -6)"},
      {Value(std::uint32_t{7}), L"Variant(uint32_t: 7)"},
      {Value(std::uint64_t{8}), L"Variant(uint64_t: 8)"},
      {Value("\xc3\xa9"), L"Variant(string: '\u00e9')"},
      {Value(L"w"), L"Variant(wstring: 'w')"},
      {Value(WStringList{}), L"Variant(wstring_list: )"},
      {Value(WStringList{L"a,b", L"c"}), L"Variant(wstring_list: a,b,c)"},
      {Value(Blob{0xFF}), L"Variant(blob: /w==)"},
      {Value(Blob{}), L"Variant(blob: )"},
  };
  for (const auto& c : cases) EXPECT_EQ(plx::settings_lite::VariantText(c.value), c.text);
  EXPECT_EQ(fmt::format(L"{}", Value(std::int32_t{5})), L"Variant(int32_t: 5)");
  EXPECT_EQ(fmt::format("{}", Value(L"\u00e9")), "Variant(wstring: '\xc3\xa9')");
}

}  // namespace
