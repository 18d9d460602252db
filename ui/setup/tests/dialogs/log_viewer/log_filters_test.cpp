// The log viewer's filters as a person uses them: each verbosity shows the entries from its level up (Debug
// every one, with an empty level cell for the levels the GUI does not name), the component list holds each
// component once beside the blank one, a component shows only its entries, the blank one all again, and the
// two filters hold together whichever list changes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ui/setup/tests/dialogs/log_viewer/log_viewer_fixture.h"

namespace {

using plx::setup_testing::open_viewer;

class LogFilters : public plx::setup_testing::log_viewer_test {
 protected:
  void SetUp() override {
    log_viewer_test::SetUp();
    if (HasFatalFailure()) return;
    request_ = ask_viewer();
    const std::optional<open_viewer> viewer = look();
    ASSERT_TRUE(viewer);
    viewer_ = *viewer;
  }
  void TearDown() override {
    if (request_) {
      type(viewer_, "{ESC}");
      EXPECT_EQ(request_->answer(), plx::mervik::kGuiCancel);
      request_.reset();
    }
    log_viewer_test::TearDown();
  }

  // The seeded lines' messages at `minimum` and above, of `component` only when one is given.
  std::vector<std::wstring> messages(int minimum, const char* component = nullptr) const {
    std::vector<std::wstring> out;
    for (const plx::setup_testing::log_line& line : lines())
      if (line.level >= minimum && (!component || std::string(line.component) == component))
        out.push_back(plx::platform::from_utf8(line.message));
    return out;
  }

  // Chooses `value` in `list` and reads the viewer once its table shows `expected`.
  open_viewer after_choosing(const wchar_t* list, const std::wstring& value, const std::vector<std::wstring>& expected) {
    EXPECT_TRUE(choose(viewer_, list, value)) << plx::platform::to_utf8(value);
    const std::optional<open_viewer> seen = look([&](const open_viewer& v) { return descriptions(v) == expected; });
    if (seen) return *seen;
    ADD_FAILURE() << "the table never showed the entries for " << plx::platform::to_utf8(value);
    return look().value_or(open_viewer{});
  }

  // The page hides the component list's container; it is shown here so that a person can reach the list.
  void reveal_components() {
    ASSERT_TRUE(on_gui([&] {
      HELEMENT container = plx::testing::by_id(plx::testing::root_of(viewer_.window), L"comp_div");
      HTMLayoutSetAttributeByName(container, "hidden", nullptr);
      HTMLayoutUpdateElement(container, TRUE);
    }));
    const std::optional<open_viewer> seen = look([](const open_viewer& v) { return !v.components_hidden; });
    ASSERT_TRUE(seen);
    viewer_ = *seen;
  }

  std::unique_ptr<plx::setup_testing::box_request> request_;
  open_viewer viewer_;
};

TEST_F(LogFilters, EachVerbosityShowsTheEntriesFromItsLevelUp) {
  ASSERT_EQ(descriptions(viewer_), messages(2));
  for (const int level : {0, 8, 4, 7, 5, 2}) {
    SCOPED_TRACE(level);
    const open_viewer seen = after_choosing(L"combo_verb", std::to_wstring(level), messages(level));
    EXPECT_EQ(seen.verbosity, std::to_wstring(level));
    EXPECT_EQ(seen.pattern_rows, 1);
  }
}

TEST_F(LogFilters, DebugShowsEveryEntryAndTheUnnamedLevelsLeaveTheirCellEmpty) {
  const open_viewer seen = after_choosing(L"combo_verb", L"0", messages(0));
  ASSERT_EQ(seen.rows.size(), 9u);
  const std::vector<std::pair<std::wstring, std::wstring>> looks = {
      {L"Debug", L"debug"}, {L"", L"<none>"},     {L"Info", L"info"},   {L"", L"<none>"},    {L"Notice", L"notice"},
      {L"Warning", L"warning"}, {L"", L"<none>"}, {L"Error", L"error"}, {L"Fatal", L"fatal"}};
  for (std::size_t i = 0; i < seen.rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen.rows[i].level, looks[i].first);
    EXPECT_EQ(seen.rows[i].level_attribute, looks[i].second);
  }
}

TEST_F(LogFilters, TheComponentListHoldsEachComponentOnceBesideTheSelectedBlankOne) {
  const std::multiset<std::wstring> values(viewer_.components.begin(), viewer_.components.end());
  EXPECT_EQ(values, (std::multiset<std::wstring>{kLogBlankComponent, L"wizard", L"engine", L"net"}));
  EXPECT_EQ(viewer_.component_texts, viewer_.components) << "each option shows its component";
  EXPECT_EQ(viewer_.selected_component, kLogBlankComponent);
  // The list is built once: changing the verbosity adds nothing to it.
  const open_viewer seen = after_choosing(L"combo_verb", L"0", messages(0));
  EXPECT_EQ(seen.components, viewer_.components);
}

TEST_F(LogFilters, AComponentShowsOnlyItsEntriesTheBlankOneAllAndTheVerbosityKeepsTheComponent) {
  ASSERT_NO_FATAL_FAILURE(reveal_components());
  open_viewer seen = after_choosing(L"combo_comp", L"engine", messages(2, "engine"));
  for (const plx::setup_testing::shown_row& row : seen.rows) EXPECT_EQ(row.component, L"engine");
  EXPECT_EQ(seen.rows.size(), 3u);

  // The verbosity list's change reads the component list's choice too.
  seen = after_choosing(L"combo_verb", L"5", messages(5, "engine"));
  EXPECT_EQ(seen.rows.size(), 1u);
  seen = after_choosing(L"combo_comp", L"net", messages(5, "net"));
  EXPECT_EQ(seen.rows.size(), 2u);

  seen = after_choosing(L"combo_comp", kLogBlankComponent, messages(5));
  EXPECT_EQ(seen.rows.size(), 4u) << "the blank component is no filter";
  EXPECT_EQ(seen.components.size(), 4u) << "a filter never rebuilds the list";
}

}  // namespace
