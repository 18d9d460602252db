/*
 * Exercises the in-memory store through its public calls and compares the reported changes with
 * what a later read returns, then checks the INI text conversions. The fixture attaches the change
 * log before each test body, so writes that merely prepare a test are recorded too and are cleared
 * where they would disturb the counts. One test replaces the log with throwing callbacks to see
 * which errors reach the caller.
 */
#include "settings/accessors/map_accessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "settings/accessors/ini_forms.h"
#include "settings/accessors/tests/recorded_changes.h"
#include "settings/values/value_text.h"

namespace {

using plx::settings_accessor::ChangeType;
using plx::settings_accessor::MapAccessor;
using plx::settings_lite::Value;

class MemoryStore : public ::testing::Test {
 protected:
  void SetUp() override { log.attach(store); }
  MapAccessor store;
  plx::settings_accessor::testing::change_log log;
  std::vector<plx::settings_accessor::testing::recorded>& changes = log.records();
};

TEST_F(MemoryStore, NamesMatchWithoutAsciiCaseAndKeepTheirFirstSpelling) {
  store.Write(L"Common", L"LogLevel", Value(std::int32_t{3}));
  ASSERT_TRUE(store.Read(L"COMMON", L"loglevel"));
  EXPECT_EQ(store.Read(L"COMMON", L"loglevel")->ToInt32(), 3);
  store.Write(L"COMMON", L"LOGLEVEL", Value(std::int32_t{4}));
  // The second write found the existing entry under another spelling and replaced its value alone,
  // so there is one key, still spelled as first written.
  EXPECT_EQ(store.Enumerate(L"common"), std::vector<std::wstring>{L"LogLevel"});
  EXPECT_FALSE(store.Read(L"Common", L"Log\u00e9vel"));
  store.Write(L"\u00e9", L"k", Value(L"x"));
  // Only ASCII letters are folded, so the small and the capital accented letter name two different
  // sections.
  EXPECT_FALSE(store.Read(L"\u00c9", L"k"));
  // "/" and "." mean nothing here.
  store.Write(L"a/b", L"k", Value(L"x"));
  EXPECT_FALSE(store.Read(L"a.b", L"k"));
  EXPECT_TRUE(store.Enumerate(L"missing").empty());
  // Empty and narrow values are stored as given.
  store.Write(L"s", L"e", Value());
  // A key holding an empty value is present, unlike a missing key, for which Read gives no value
  // at all.
  ASSERT_TRUE(store.Read(L"s", L"e"));
  EXPECT_TRUE(store.Read(L"s", L"e")->IsEmpty());
  Value marked(L"m");
  marked.isDefault = true;
  store.Write(L"s", L"m", marked);
  EXPECT_TRUE(store.Read(L"s", L"m")->isDefault);
}

// Eight writes give seven records, because the second write to k1 is equal after conversion. The
// expected numbers are the kinds of the new values: 7 for wide text, 2 for a 32-bit integer, 0 for
// empty. Writing an empty value over 7 is Modified, not Removed; the key stays.
TEST_F(MemoryStore, WritesNotifyOnlyWhatChanges) {
  store.Write(L"s", L"k1", Value(L"5"));
  store.Write(L"s", L"k1", Value(std::int32_t{5}));  // converted to the stored kind: "5", equal
  store.Write(L"s", L"k2", Value(L"05"));
  store.Write(L"s", L"k2", Value(std::int32_t{5}));  // "5" differs from "05"
  store.Write(L"s", L"k3", Value(std::int32_t{5}));
  store.Write(L"s", L"k3", Value(L"abc"));           // no number: a difference
  store.Write(L"s", L"k4", Value(std::int32_t{7}));
  store.Write(L"s", L"k4", Value());
  // Keeps just type and kind, so the expected list shows at a glance that the value is reported in
  // its new kind, not converted to the old one.
  const auto kinds = [this] {
    std::vector<std::pair<ChangeType, std::size_t>> out;
    for (const auto& c : changes) out.emplace_back(c.type, c.value.Kind());
    return out;
  };
  EXPECT_EQ(kinds(), (std::vector<std::pair<ChangeType, std::size_t>>{{ChangeType::Added, 7},
                                                                      {ChangeType::Added, 7},
                                                                      {ChangeType::Modified, 2},
                                                                      {ChangeType::Added, 2},
                                                                      {ChangeType::Modified, 7},
                                                                      {ChangeType::Added, 2},
                                                                      {ChangeType::Modified, 0}}));
  EXPECT_EQ(store.Read(L"s", L"k2")->Kind(), 2u);
  // An equal write is silent but not skipped: the text "5" has been replaced by the integer 5.
  EXPECT_EQ(store.Read(L"s", L"k1")->Kind(), 2u);  // the equal value is stored all the same

  const std::size_t before = changes.size();
  store.DisableNotifications();
  store.Write(L"s", L"k1", Value(L"quiet"));
  EXPECT_EQ(changes.size(), before);
}

TEST_F(MemoryStore, DeletionsNotifyEachRemovedKey) {
  store.Write(L"s", L"a", Value(L"1"));
  store.Write(L"s", L"b", Value(L"2"));
  store.Write(L"s", L"c", Value(L"3"));
  // Forgets the three Added records of the preparation, so the counts below cover deletions alone.
  changes.clear();
  // A missing key and a missing section each return early, without a record or an error.
  store.DeleteValue(L"s", L"missing");
  store.DeleteValue(L"missing", L"a");
  EXPECT_TRUE(changes.empty());
  store.DeleteValue(L"S", L"A");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].type, ChangeType::Removed);
  // The record carries the spelling of the deleting call, not the "s" that created the section.
  EXPECT_EQ(changes[0].section, L"S");
  EXPECT_TRUE(changes[0].value.IsEmpty());
  changes.clear();
  store.DeleteSection(L"s");
  ASSERT_EQ(changes.size(), 2u);
  std::vector<std::wstring> keys{changes[0].key, changes[1].key};
  // Keys are removed in the order of an unordered map, so they are sorted before the comparison.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"b", L"c"}));
  EXPECT_FALSE(store.Read(L"s", L"b"));
  changes.clear();
  // The section itself is gone after the first deletion, so a repeat finds nothing to report.
  store.DeleteSection(L"s");
  EXPECT_TRUE(changes.empty());
}

TEST_F(MemoryStore, FrameworkErrorsOfTheCallbackAreDroppedOthersPropagate) {
  store.Write(L"s", L"a", Value(L"1"));
  store.Write(L"s", L"b", Value(L"2"));
  int calls = 0;
  store.SetChangeCallback([&](ChangeType, std::wstring_view, std::wstring_view, const Value&) {
    ++calls;
    throw plx::exceptions::error(5, "refused");
  });
  store.DeleteSection(L"s");
  // The error thrown for the first key does not stop the delivery for the second.
  EXPECT_EQ(calls, 2);
  store.SetChangeCallback([&](ChangeType, std::wstring_view, std::wstring_view, const Value&) {
    throw std::runtime_error("other");
  });
  EXPECT_THROW(store.Write(L"s", L"c", Value(L"3")), std::runtime_error);
  // The value is stored before the callback runs, so an error that escapes Write does not undo the
  // write.
  EXPECT_TRUE(store.Read(L"s", L"c"));
}

TEST(IniForms, Conversions) {
  EXPECT_EQ(plx::settings_accessor::ToIniSectionName(L"a/b/c"), L"a.b.c");
  // Carriage returns and line feeds are dropped one by one, so unpaired ones disappear as well as
  // the pair.
  EXPECT_EQ(plx::settings_accessor::StripLineBreaks(L"a\r\nb\nc\r"), L"abc");
  EXPECT_EQ(plx::settings_accessor::WithBlobPrefix(L"AQID"), L"BLOB:AQID");
}

}  // namespace
