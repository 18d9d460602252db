/*
 * Checks the stack against real in-memory stores, with one failing store for the error path. The
 * fixture's build adds the stores in order of falling priority and attaches the change log to the
 * stack, not to the stores, so the log holds just what the stack passes on. Tests then write to a
 * store directly to act as a member reporting a change, and compare the log or a read through the
 * stack. The stores report on the calling thread, so the records can be examined right after a
 * write without waiting.
 */
#include "settings/accessors/aggregating_accessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "settings/accessors/map_accessor.h"
#include "settings/accessors/tests/recorded_changes.h"

namespace {

using plx::settings_accessor::aggregating_accessor;
using plx::settings_accessor::ChangeType;
using plx::settings_accessor::MapAccessor;
using plx::settings_lite::Value;

using plx::settings_accessor::testing::recorded;

// A member whose reads fail, as a store without read rights does.
class failing_store final : public plx::settings_accessor::AccessorBase {
 public:
  // Grants no access rights, and its enumeration still works although reads throw, so one object
  // covers both the skipped read and the merged names.
  failing_store() : AccessorBase(0) {}
  std::optional<Value> Read(std::wstring_view, std::wstring_view) override { throw std::runtime_error("no read"); }
  void Write(std::wstring_view, std::wstring_view, const Value&) override {}
  void DeleteSection(std::wstring_view) override {}
  void DeleteValue(std::wstring_view, std::wstring_view) override {}
  std::vector<std::wstring> Enumerate(std::wstring_view) override { return {L"K", L"only"}; }
};

class Aggregate : public ::testing::Test {
 protected:
  // May follow an AddAccessor made by the test itself; the new stores then rank below that member,
  // and stores[0] is no longer the top of the stack.
  void build(std::size_t members) {
    for (std::size_t i = 0; i < members; ++i) {
      stores.push_back(std::make_shared<MapAccessor>());
      stack->AddAccessor(stores.back());
    }
    log.attach(*stack);
  }
  std::shared_ptr<aggregating_accessor> stack = std::make_shared<aggregating_accessor>();
  std::vector<std::shared_ptr<MapAccessor>> stores;
  plx::settings_accessor::testing::change_log log;
  std::vector<plx::settings_accessor::testing::recorded>& changes = log.records();
};

TEST_F(Aggregate, WithoutMembersNothingIsReadAndNothingWritten) {
  build(0);
  EXPECT_FALSE(stack->Read(L"s", L"k"));
  EXPECT_TRUE(stack->Enumerate(L"s").empty());
  // Caught by hand because the message is checked as well as the type.
  try {
    stack->Write(L"s", L"k", Value(L"v"));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Operation not supported");
  }
}

TEST_F(Aggregate, OneMemberPassesChangesAndWritesThrough) {
  build(1);
  stack->Write(L"s", L"k", Value(L"v"));
  EXPECT_EQ(stores[0]->Read(L"s", L"k")->ToWString(), L"v");
  stack->DeleteValue(L"s", L"k");
  // With a single member the kind of change arrives as the store reported it, here Added; the
  // tests with two members see Changed instead.
  EXPECT_EQ(changes, (std::vector<recorded>{{ChangeType::Added, L"s", L"k", Value(L"v")},
                                            {ChangeType::Removed, L"s", L"k", Value()}}));
}

// The order is failing store, stores[0], stores[1], then the late extra one. The first read passes
// over the throwing member and the empty stores[0] to reach "low"; once stores[0] has the key,
// "high" wins.
TEST_F(Aggregate, ReadsTakeTheFirstMemberAndSkipFailingOnes) {
  auto failing = std::make_shared<failing_store>();
  stack->AddAccessor(failing);
  build(2);
  stores[1]->Write(L"s", L"K", Value(L"low"));
  EXPECT_EQ(stack->Read(L"s", L"K")->ToWString(), L"low");
  stores[0]->Write(L"s", L"K", Value(L"high"));
  EXPECT_EQ(stack->Read(L"s", L"K")->ToWString(), L"high");
  auto extra = std::make_shared<MapAccessor>();
  extra->Write(L"s", L"k", Value(L"other case"));
  stack->AddAccessor(extra);
  // "K" and "only" come from the failing store, the "K" of the two stores is a repeat, and "k"
  // counts as a new name because the comparison is exact.
  EXPECT_EQ(stack->Enumerate(L"s"), (std::vector<std::wstring>{L"K", L"only", L"k"}));
  EXPECT_THROW(stack->Write(L"s", L"K", Value(L"v")), std::runtime_error);
}

TEST_F(Aggregate, ChangesHiddenByAHigherMemberAreDropped) {
  build(2);
  stores[0]->Write(L"s", L"k", Value(L"high"));  // not cached yet: reported after a fresh read
  EXPECT_EQ(changes, (std::vector<recorded>{{ChangeType::Changed, L"s", L"k", Value(L"high")}}));
  changes.clear();
  // The key's known supplier is now member 0, so a report from member 1 cannot be visible.
  stores[1]->Write(L"s", L"k", Value(L"lower"));
  EXPECT_TRUE(changes.empty());
  // The supplier goes away: the next member's value shows.
  stores[0]->DeleteValue(L"s", L"k");
  // The store reported a removal, but the stack still has a value for the key, so the removal
  // turns into a change that carries the lower member's value.
  EXPECT_EQ(changes, (std::vector<recorded>{{ChangeType::Changed, L"s", L"k", Value(L"lower")}}));
  changes.clear();
  stores[1]->DeleteValue(L"s", L"k");
  // No member has the key any more, so this time the removal itself is passed on, with an empty
  // value.
  EXPECT_EQ(changes, (std::vector<recorded>{{ChangeType::Removed, L"s", L"k", Value()}}));
  changes.clear();
  // A higher member supplying a key cached from a lower one is visible at once.
  stores[1]->Write(L"s", L"k", Value(L"again"));
  stores[0]->Write(L"s", L"k", Value(L"top"));
  // Looks at the last record alone, since the write to the lower member comes first and is visible
  // too.
  EXPECT_EQ(changes.back(), (recorded{ChangeType::Changed, L"s", L"k", Value(L"top")}));
}

TEST_F(Aggregate, ResynchronizeReportsWhatTheNewStackShowsDifferently) {
  build(2);
  stores[0]->Write(L"s", L"same", Value(L"1"));
  stores[0]->Write(L"s", L"gone", Value(L"2"));
  stores[1]->Write(L"s", L"changed", Value(L"3"));
  // Resynchronize compares just the keys the old stack has read, so these reads decide what can be
  // reported. "never" has no value here, and that absence is compared as well.
  for (const wchar_t* key : {L"same", L"gone", L"changed", L"never"}) stack->Read(L"s", key);

  auto fresh = std::make_shared<aggregating_accessor>();
  auto only = std::make_shared<MapAccessor>();
  // The number 1 equals the old text "1" after conversion, so "same" must be missing from the
  // reports although the kinds differ.
  only->Write(L"s", L"same", Value(std::int32_t{1}));
  only->Write(L"s", L"changed", Value(L"4"));
  only->Write(L"s", L"never", Value(L"5"));
  fresh->AddAccessor(only);
  std::vector<recorded> reported;
  // Must be set before Resynchronize, which reports the differences through it.
  fresh->SetChangeCallback([&](ChangeType type, std::wstring_view section, std::wstring_view key, const Value& value) {
    reported.push_back({type, std::wstring(section), std::wstring(key), value});
  });
  aggregating_accessor::Resynchronize(*fresh, *stack);
  // The old stack's cache is an unordered map, so the order of the reports is not fixed.
  std::sort(reported.begin(), reported.end(), [](const recorded& a, const recorded& b) { return a.key < b.key; });
  EXPECT_EQ(reported, (std::vector<recorded>{{ChangeType::Changed, L"s", L"changed", Value(L"4")},
                                             {ChangeType::Removed, L"s", L"gone", Value()},
                                             {ChangeType::Changed, L"s", L"never", Value(L"5")}}));
}

TEST_F(Aggregate, DestroyingTheStackDetachesItsMembers) {
  build(2);
  // Drops the sole owner, so the destructor runs here, while the stores live on in the fixture. A
  // callback left in a store would make the next write call into a destroyed stack.
  stack.reset();
  stores[0]->Write(L"s", L"k", Value(L"after"));
  EXPECT_TRUE(changes.empty());
}

}  // namespace
