// The components page's list over group trees of the test, for the Dorad brand: the leaves by column (all
// of a long list in view), the description pop-ups' widths, the names' languages and fall-backs, the groups
// not listed, and the indent that makes a leaf a sub-feature of the leaf above it.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/groups/groups_page_fixture.h"

namespace {

using plx::setup_testing::leaf;

class ComponentList : public plx::setup_testing::groups_page_test {};

TEST_F(ComponentList, LeavesFillEightPerColumnAndTheLastColumnTakesTheRest) {
  const struct {
    int leaves;
    std::vector<std::size_t> columns;
  } rows[] = {
      {9, {8, 1, 0, 0}}, {32, {8, 8, 8, 8}},
      // Beyond the last limit the rest joins the last column after what it holds: nothing vanishes.
      {40, {8, 8, 8, 16}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.leaves << " leaves");
    define(numbered(r.leaves));
    ASSERT_NE(show_groups(), nullptr);
    EXPECT_EQ(column_counts(), r.columns);
    std::vector<std::wstring> all;
    for (const wchar_t* column : {L"tree_column_1", L"tree_column_2", L"tree_column_3", L"tree_column_4"}) {
      const std::vector<std::wstring> ids = leaves_in(column);
      all.insert(all.end(), ids.begin(), ids.end());
      EXPECT_EQ(has(column, "hidden"), ids.empty()) << "a column shows once it has content";
    }
    ASSERT_EQ(all.size(), static_cast<std::size_t>(r.leaves));
    for (int i = 0; i < r.leaves; ++i) EXPECT_EQ(all[i], L"gen_leaf_leaf_" + std::to_wstring(i + 1)) << "list order";
    EXPECT_FALSE(has(L"block_select_components_simple", "hidden"));
  }
}

TEST_F(ComponentList, ADescriptionsPopUpIsThreeHundredDipUpToAHundredCharactersThenTwicePerCharacter) {
  const struct {
    std::size_t length;
    const wchar_t* width;  // null: no pop-up
  } rows[] = {{0, nullptr}, {1, L"300"}, {100, L"300"}, {101, L"202"}, {200, L"400"}};
  std::vector<plx::mervik::SelectionNode> leaves;
  for (const auto& r : rows)
    leaves.push_back(leaf(L"d" + std::to_wstring(r.length), L"Named", std::wstring(r.length, L'x')));
  define(leaves);
  ASSERT_NE(show_groups(), nullptr);
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.length << " characters");
    const std::wstring code = L"d" + std::to_wstring(r.length);
    const std::wstring tooltip = L"gen_tooltip_" + code;
    ASSERT_TRUE(has((L"gen_leaf_" + code).c_str(), "type"));
    if (!r.width) {
      EXPECT_EQ(attribute(tooltip.c_str(), "style"), std::nullopt);
      continue;
    }
    EXPECT_EQ(attribute(tooltip.c_str(), "style"), L"width: " + std::wstring(r.width) + L"dip;");
    EXPECT_EQ(text(tooltip.c_str()), L"Named" + std::wstring(r.length, L'x'));
    EXPECT_EQ(attribute((L"gen_leaf_" + code).c_str(), "acc_text"), L"Named " + std::wstring(r.length, L'x'));
  }
  // The question mark names its pop-up.
  gui([&] {
    HELEMENT mark = plx::ui::window::FirstVisited(window()->GetElementById(L"tree_column_1"), nullptr, "titleid",
                                                  L"gen_tooltip_d100");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(plx::ui::window::Matches(mark, L".question_mark_div"));
    EXPECT_EQ(plx::ui::window::InnerText(mark), L"?");
  });
}

TEST_F(ComponentList, NamesComeFromTheSetupLanguageThenEnglishUnlessTheEntryAsksToBeHidden) {
  storage.language = 1031;
  auto texts = [](const wchar_t* code, std::map<std::uint16_t, std::wstring> names,
                  std::map<std::uint16_t, std::wstring> descriptions, bool hide, std::uint32_t name_id = 0) {
    plx::mervik::SelectionNode node = leaf(code);
    node.names = std::move(names);
    node.descriptions = std::move(descriptions);
    node.hideIfNotTranslated = hide;
    node.nameIds = name_id;
    return node;
  };
  define({texts(L"german", {{1031, L"Deutsch"}, {1033, L"English"}}, {{1031, L"Beschreibung"}}, false),
          texts(L"english", {{1033, L"English"}}, {{1033, L"Description"}}, false),
          texts(L"untranslated", {{1033, L"English"}}, {}, true),
          texts(L"half", {{1031, L"Halb"}}, {{1033, L"English only"}}, true),
          texts(L"by_id", {}, {}, false, 1701),
          texts(L"nameless", {}, {}, false)});
  ASSERT_NE(show_groups(), nullptr);
  const struct {
    const wchar_t* code;
    const wchar_t* name;         // null: not listed
    const wchar_t* description;  // null: no pop-up
  } rows[] = {
      {L"german", L"Deutsch", L"Beschreibung"},
      {L"english", L"English", L"Description"},
      {L"untranslated", nullptr, nullptr},
      {L"half", L"Halb", nullptr},
      {L"by_id", L"Minimal protection", nullptr},
      {L"nameless", L"<nameless>", nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.code)));
    const std::wstring box = L"gen_leaf_" + std::wstring(r.code);
    const std::wstring tooltip = L"gen_tooltip_" + std::wstring(r.code);
    ASSERT_EQ(has(box.c_str(), "type"), r.name != nullptr);
    if (!r.name) continue;
    EXPECT_EQ(text(box.c_str()), r.name);
    EXPECT_EQ(has(tooltip.c_str(), "style"), r.description != nullptr);
    if (r.description) {
      EXPECT_EQ(text(tooltip.c_str()), std::wstring(r.name) + r.description);
    }
    EXPECT_EQ(attribute(box.c_str(), "part"), L"program");
  }
}

TEST_F(ComponentList, ExcludedHiddenParentAndCompanionEntriesAreNotListed) {
  plx::mervik::SelectionNode parent = leaf(L"parent", L"Parent");
  parent.children = {leaf(L"child_1", L"Child 1"), leaf(L"child_2", L"Child 2")};
  define({leaf(L"shown", L"Shown"), leaf(L"excluded", L"Excluded"), leaf(L"hidden", L"Hidden"), parent,
          leaf(L"qis_cmp_tarnix", L"Tarnix"), leaf(L"qis_cmp_morsk", L"Morsk"), leaf(L"qis_cmp_other", L"Other")});
  storage.excluded_groups.try_emplace(L"program", false).first->second.Select(L"excluded");
  storage.hidden_groups.try_emplace(L"program", false).first->second.Select(L"hidden");
  const struct {
    std::int32_t edition;
    bool debug;
    std::vector<std::wstring> listed;
    std::vector<std::wstring> minimal;  // what the build adds to the minimal set
  } rows[] = {
      {1, false,
       {L"gen_leaf_shown", L"gen_leaf_child_1", L"gen_leaf_child_2", L"gen_leaf_qis_cmp_tarnix",
        L"gen_leaf_qis_cmp_morsk", L"gen_leaf_qis_cmp_other"},
       {}},
      {15, false, {L"gen_leaf_shown", L"gen_leaf_child_1", L"gen_leaf_child_2", L"gen_leaf_qis_cmp_other"},
       {L"qis_cmp_tarnix", L"qis_cmp_morsk"}},
      {16, false, {L"gen_leaf_shown", L"gen_leaf_child_1", L"gen_leaf_child_2", L"gen_leaf_qis_cmp_other"},
       {L"qis_cmp_tarnix", L"qis_cmp_morsk"}},
      {16, true,
       {L"gen_leaf_shown", L"gen_leaf_child_1", L"gen_leaf_child_2", L"gen_leaf_qis_cmp_tarnix",
        L"gen_leaf_qis_cmp_morsk", L"gen_leaf_qis_cmp_other"},
       {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "edition " << r.edition << (r.debug ? " debug" : ""));
    storage.edition = r.edition;
    storage.debug = r.debug;
    storage.minimal_components = {L"qis_core"};
    ASSERT_NE(show_groups(), nullptr);
    EXPECT_EQ(leaves_in(L"block_select_components_simple"), r.listed);
    std::vector<std::wstring> minimal = {L"qis_core"};
    minimal.insert(minimal.end(), r.minimal.begin(), r.minimal.end());
    std::vector<std::wstring> now;
    gui([&] { now = storage.minimal_components; });
    EXPECT_EQ(now, minimal);
  }
}

TEST_F(ComponentList, AnIndentedLeafIsASubFeatureOfTheLeafAboveItAndFollowsItsClick) {
  define({leaf(L"orphan", L"Orphan"), leaf(L"p1", L"P1"), leaf(L"s1", L"S1"), leaf(L"s2", L"S2"), leaf(L"p2", L"P2"),
          leaf(L"s3", L"S3")});
  auto& indented = storage.indented_groups.try_emplace(L"program", false).first->second;
  for (const wchar_t* code : {L"orphan", L"s1", L"s2", L"s3"}) indented.Select(code);
  storage.enabled_groups.try_emplace(L"program", true);
  PxBehav_Groups* page = show_groups();
  ASSERT_NE(page, nullptr);
  std::map<std::wstring, std::set<std::wstring>> subs;
  gui([&] { subs = page->SubFeatures(); });
  EXPECT_EQ(subs, (std::map<std::wstring, std::set<std::wstring>>{{L"p1", {L"s1", L"s2"}}, {L"p2", {L"s3"}}}))
      << "the orphan is indented but has no parent";
  gui([&] {
    for (const wchar_t* code : {L"orphan", L"p1", L"s1"}) {
      HELEMENT item = nullptr;
      HTMLayoutSelectParentW(window()->GetElementById((L"gen_leaf_" + std::wstring(code)).c_str()), L".item_div", 0,
                             &item);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(plx::ui::window::Matches(item, L".fe_indent"), std::wstring(code) != L"p1") << code;
    }
  });

  engine.take();
  engine_click(L"gen_leaf_p1");
  const std::vector<plx::setup_testing::selection_call> expected = {
      {L"program", L"s1", true, true}, {L"program", L"s2", true, true}, {L"program", L"p1", true, true}};
  EXPECT_EQ(engine.take(), expected) << "the sub-features first, then the parent, each evaluated";
  for (const wchar_t* code : {L"gen_leaf_p1", L"gen_leaf_s1", L"gen_leaf_s2"}) EXPECT_TRUE(checked(code)) << code;
  EXPECT_FALSE(checked(L"gen_leaf_s3"));
}

}  // namespace
