// The wizards of an installed product over the stand-in setup application's real GUI thread: the pages
// walked and the operations called in order from the action page (uninstall with and without the survey,
// change with and without requested groups, update), the uninstallation alone, and the interactive change;
// the consent prompts, their refusal, and the page marks the flows leave.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/tests/support/gui_flows_fixture.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"

// Walks RunMaintenance(), RunUninstall() and RunChangeInteractive() with scripted page answers and
// compares the recorded pages, consents and operations with the expected order. The action page's
// callback writes install_type into the store before the page answers, and the flow branches on
// it; the other two entry points show no action page, so their tests set it themselves. Hooks on
// the engine's operations change the store or answer a page while the operation runs. 2 is the
// result of a walk given up on a page or at the consent, 3 of a finished one, and 4 and 5 come
// from the operation that ended it.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using gui_testing::page_step;
using gui_testing::script;
using Steps = std::vector<std::wstring>;

constexpr std::int32_t kEdition = 2;

class MaintenanceFlows : public gui_testing::gui_flows_test {
 protected:
  void SetUp() override {
    gui_flows_test::SetUp();
    storage.edition = kEdition;
    notify.consent_needed = false;
    // The uninstall progress page answers once the uninstallation has run.
    script().uninstall_answers_at_once = false;
    // The answer comes from the operation itself, so a flow that waited on the page before
    // starting SgwUninstall would never get one. The page test matters for the survey variant,
    // which runs on page 6 and has no such answer to give.
    wizard().on(L"SgwUninstall", [] {
      if (script().current_page == kPageUninstallProgress) script().answer_uninstall_progress();
    });
    ASSERT_TRUE(start_gui());
  }
  // The action page choosing the operation `kind`.
  page_step Choose(std::int32_t kind, std::int32_t answer = kGuiNext) {
    // Runs while the page is up, before its answer reaches the flow. kind is captured by value
    // because the callback outlives this call.
    return {kPageAction, answer, [this, kind] { storage.install_type = kind; }};
  }
  // The engine thread consumed the uninstall progress page's answer.
  static bool AnswerTaken() { return WaitForSingleObject(script().answered, 0) == WAIT_TIMEOUT; }
};

TEST_F(MaintenanceFlows, UninstallWithoutSurveyWaitsOnItsProgressPage) {
  storage.new_uninstall_survey = 0;
  storage.uninstall_survey_element = 0;
  script().answer_pages({Choose(5)});
  EXPECT_EQ(host().RunMaintenance(&wizard()), 3);
  EXPECT_EQ(walked(), (Steps{L"page 4", L"page 8", L"SgwPreUninstall", L"SgwUninstall"})) << "no outro";
  EXPECT_TRUE(AnswerTaken()) << "the flow waited for the page's answer";
  EXPECT_EQ(storage.result_text_id, 0u);
}

TEST_F(MaintenanceFlows, RefusedConsentReturnsToTheActionPageWithTheEditionRestored) {
  storage.new_uninstall_survey = 0;
  storage.uninstall_survey_element = 0;
  notify.consent_needed = true;
  // The consent dialog is not there yet: the window answers nothing, which refuses.
  script().consent_answer = kGuiNoAnswer;
  std::int32_t edition_back_on_the_page = -1;
  page_step choose = Choose(5);
  choose.before = [&] {
    storage.install_type = 5;
    storage.edition = 7;  // the action page's choice of another edition
  };
  script().answer_pages({choose, {kPageAction, kGuiCancel, [&] { edition_back_on_the_page = storage.edition; }}});
  // The 2 comes from the cancel on the second action page; the refusal itself just leads back
  // there.
  EXPECT_EQ(host().RunMaintenance(&wizard()), 2);
  // Page 8 is up before the question is asked, and neither uninstall operation starts after the
  // refusal.
  EXPECT_EQ(walked(), (Steps{L"page 4", L"page 8", L"consent", L"page 4"}));
  EXPECT_EQ(edition_back_on_the_page, kEdition);
}

struct ActionCase {
  const char* name;
  std::int32_t kind;
  std::int32_t survey;
  std::vector<page_step> later;  // the pages after the action page
  std::map<std::wstring, std::vector<int>> outcomes;  // each also marks the operation failed
  Steps walk;
  int result;
  std::uint32_t title_id, text_id;
};

void PrintTo(const ActionCase& c, std::ostream* out) { *out << c.name; }

class MaintenanceActions : public MaintenanceFlows, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(MaintenanceActions, WalkTheChosenOperation) {
  const ActionCase& c = GetParam();
  storage.new_uninstall_survey = c.survey;
  std::vector<page_step> pages = {Choose(c.kind)};
  pages.insert(pages.end(), c.later.begin(), c.later.end());
  script().answer_pages(pages);
  for (const auto& [operation, outcomes] : c.outcomes) {
    wizard().answer(operation, outcomes);
    wizard().on(operation, [this] { storage.result_failed = true; });
  }
  EXPECT_EQ(host().RunMaintenance(&wizard()), c.result);
  EXPECT_EQ(walked(), c.walk);
  EXPECT_EQ(script().pages_left(), 0u);
  EXPECT_EQ(storage.result_title_id, c.title_id);
  EXPECT_EQ(storage.result_text_id, c.text_id);
}

const page_step kOutroNext{kPageOutro, kGuiNext};

// Kinds are 2 update, 3 change, 4 repair and 5 uninstall. The outro follows the uninstallation
// with survey and the change, with one title per kind and a text that tells done from failed:
// uninstall 10021 with 10025 or 10024, change 10018 with 10026 or 10023. A finished update and a
// failed repair end without it, while an update that did not start, outcome 4, still shows it. A
// failed preparation skips the main operation, and for the change the components page as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaintenanceActions,
    ::testing::Values(
        ActionCase{"UninstallWithSurvey", 5, 1, {{kPageSurvey, kGuiNext}, kOutroNext}, {},
                   {L"page 4", L"page 10", L"page 6", L"SgwPreUninstall", L"SgwUninstall", L"page 3"}, 3, 10021,
                   10025},
        ActionCase{"SurveyBackReturnsToTheActionPage", 5, 1,
                   {{kPageSurvey, kGuiBack}, {kPageAction, kGuiCancel}}, {},
                   {L"page 4", L"page 10", L"page 4"}, 2, 0, 0},
        ActionCase{"FailedPreUninstallShowsTheOutro", 5, 1, {{kPageSurvey, kGuiNext}, kOutroNext},
                   {{L"SgwPreUninstall", {5}}},
                   {L"page 4", L"page 10", L"page 6", L"SgwPreUninstall", L"page 3"}, 5, 10021, 10024},
        ActionCase{"ChangeGoesThroughTheComponentsPage", 3, 1, {{kPageGroups, kGuiNext}, kOutroNext}, {},
                   {L"page 4", L"page 6", L"SgwPreChange", L"page 5", L"page 6", L"SgwChange", L"page 3"}, 3, 10018,
                   10026},
        ActionCase{"ChangeWhosePreparationFailed", 3, 1, {kOutroNext}, {{L"SgwPreChange", {5}}},
                   {L"page 4", L"page 6", L"SgwPreChange", L"page 3"}, 5, 10018, 10023},
        ActionCase{"UpdateEndsWithoutOutro", 2, 1, {}, {}, {L"page 4", L"page 6", L"SgwUpdate"}, 3, 0, 0},
        ActionCase{"UpdateNotStartedShowsTheOutro", 2, 1, {kOutroNext}, {{L"SgwUpdate", {4}}},
                   {L"page 4", L"page 6", L"SgwUpdate", L"page 3"}, 4, 10019, 10023},
        ActionCase{"RepairFailingEndsWithoutOutro", 4, 1, {}, {{L"SgwRepair", {5}}},
                   {L"page 4", L"page 6", L"SgwRepair"}, 5, 0, 0}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// Groups the action page asks for skip the components page and survive the preparation's rebuilt selection.
TEST_F(MaintenanceFlows, RequestedGroupsAreWrittenBackAfterThePreparation) {
  page_step choose = Choose(3);
  choose.before = [&] {
    storage.install_type = 3;
    // Built with false and the rebuilt map with true, so all_selected() at the end tells which of
    // the two objects was kept.
    ObjectMap requested(false);
    requested.Set(L"qis_web", 5);
    requested.Set(L"qis_mail", 0);
    storage.selected_groups.emplace(L"program", requested);
  };
  // Rebuilds the selection and so drops the requested groups from the store. The flow then merges
  // them back entry by entry: qis_web 5 is added as 1, qis_mail 0 turns the rebuilt 1 off, and
  // qis_scan, which was not requested, stays 1.
  wizard().on(L"SgwPreChange", [&] {
    storage.selected_groups.clear();
    ObjectMap rebuilt(true);
    rebuilt.Set(L"qis_mail", 1);
    rebuilt.Set(L"qis_scan", 1);
    storage.selected_groups.emplace(L"program", rebuilt);
  });
  script().answer_pages({choose, kOutroNext});
  EXPECT_EQ(host().RunMaintenance(&wizard()), 3);
  EXPECT_EQ(walked(), (Steps{L"page 4", L"page 6", L"SgwPreChange", L"SgwChange", L"page 3"}));
  const ObjectMap& program = storage.selected_groups.at(L"program");
  EXPECT_EQ(program.entries(), (std::map<std::wstring, std::int32_t>{{L"qis_mail", 0}, {L"qis_scan", 1}, {L"qis_web", 1}}));
  EXPECT_TRUE(program.all_selected()) << "the rebuilt map stays";
}

// The action page starts from an empty selection each time it shows.
TEST_F(MaintenanceFlows, TheActionPageStartsFromAnEmptySelection) {
  storage.selected_groups.emplace(L"program", ObjectMap(true));
  // 99 is a value the page cannot produce here, so a callback that never ran fails the comparison
  // with 0.
  std::size_t maps_on_the_page = 99;
  script().answer_pages({{kPageAction, kGuiCancel, [&] { maps_on_the_page = storage.selected_groups.size(); }}});
  EXPECT_EQ(host().RunMaintenance(&wizard()), 2);
  EXPECT_EQ(maps_on_the_page, 0u);
}

TEST_F(MaintenanceFlows, UninstallAloneWaitsOnItsProgressPage) {
  storage.new_uninstall_survey = 0;
  storage.install_type = 5;
  EXPECT_EQ(host().RunUninstall(&wizard()), 3);
  EXPECT_EQ(walked(), (Steps{L"page 8", L"SgwPreUninstall", L"SgwUninstall"}));
  EXPECT_TRUE(AnswerTaken());
}

// Without an action page to return to, a refusal ends the flow with 2, where RunMaintenance()
// shows page 4 again.
TEST_F(MaintenanceFlows, UninstallAloneEndsWithTwoWhenTheConsentIsRefused) {
  storage.new_uninstall_survey = 0;
  storage.install_type = 5;
  storage.edition = 9;
  notify.consent_needed = true;
  script().consent_answer = kGuiNo;
  EXPECT_EQ(host().RunUninstall(&wizard()), 2);
  EXPECT_EQ(walked(), (Steps{L"page 8", L"consent"}));
}

TEST_F(MaintenanceFlows, UninstallAloneWithItsSurvey) {
  storage.install_type = 5;
  script().answer_pages({{kPageSurvey, kGuiNext}, kOutroNext});
  EXPECT_EQ(host().RunUninstall(&wizard()), 3);
  EXPECT_EQ(walked(), (Steps{L"page 10", L"page 6", L"SgwPreUninstall", L"SgwUninstall", L"page 3"}));

  // walked() handed over and emptied the first walk, so the second list starts at page 10 on its
  // own.
  script().answer_pages({{kPageSurvey, kGuiCancel}});
  EXPECT_EQ(host().RunUninstall(&wizard()), 2);
  EXPECT_EQ(walked(), (Steps{L"page 10"}));
}

struct ChangeCase {
  const char* name;
  bool password;  // a settings password makes the change ask for consent
  std::int32_t consent;
  std::vector<page_step> pages;
  std::vector<int> pre_change;
  Steps walk;
  int result;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class InteractiveChange : public MaintenanceFlows, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(InteractiveChange, HidesBackForTheWholeWalk) {
  const ChangeCase& c = GetParam();
  storage.install_type = 3;
  storage.hide_back = false;
  // Consent is needed in all four rows, yet the prompt appears just in the row with a settings
  // password; the others walk past it and their kGuiYes is not asked for.
  notify.consent_needed = true;
  notify.settings_password = c.password;
  script().consent_answer = c.consent;
  std::vector<page_step> pages = c.pages;
  std::vector<bool> hidden;
  // Each page records hide_back at the moment it shows; a look after the run would see just the
  // restored false. The parameter is const, which is why the steps are copied first.
  for (page_step& step : pages) step.before = [&] { hidden.push_back(storage.hide_back); };
  script().answer_pages(pages);
  wizard().answer(L"SgwPreChange", c.pre_change);
  EXPECT_EQ(host().RunChangeInteractive(&wizard()), c.result);
  EXPECT_EQ(walked(), c.walk);
  EXPECT_EQ(hidden, std::vector<bool>(c.pages.size(), true));
  EXPECT_FALSE(storage.hide_back) << "restored";
}

// The question comes after the components page and the progress page, right before SgwChange, so a
// refusal leads back with nothing changed: page 6, consent, page 5, and the cancel there gives 2.
// A failed preparation goes to the outro without showing the components page.
INSTANTIATE_TEST_SUITE_P(
    Cases, InteractiveChange,
    ::testing::Values(
        ChangeCase{"Done", false, kGuiYes, {{kPageGroups, kGuiNext}, kOutroNext}, {},
                   {L"page 6", L"SgwPreChange", L"page 5", L"page 6", L"SgwChange", L"page 3"}, 3},
        ChangeCase{"PreparationFailed", false, kGuiYes, {kOutroNext}, {5},
                   {L"page 6", L"SgwPreChange", L"page 3"}, 5},
        ChangeCase{"CancelledOnTheComponentsPage", false, kGuiYes, {{kPageGroups, kGuiCancel}}, {},
                   {L"page 6", L"SgwPreChange", L"page 5"}, 2},
        ChangeCase{"RefusedConsentReturnsToTheComponentsPage", true, kGuiNo,
                   {{kPageGroups, kGuiNext}, {kPageGroups, kGuiCancel}}, {},
                   {L"page 6", L"SgwPreChange", L"page 5", L"page 6", L"consent", L"page 5"}, 2}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

class MaintenanceWithoutGui : public gui_testing::gui_flows_test {};

// Every page check shows the missing-GUI box and counts as next: the walk still reaches its operation.
TEST_F(MaintenanceWithoutGui, EveryPageCheckShowsTheBoxAndTheWalkGoesOn) {
  notify.consent_needed = false;
  // Set beforehand because no action page can choose; the flow reads it after the first box and
  // runs the update.
  storage.install_type = 2;
  EXPECT_EQ(host().RunMaintenance(&wizard()), 3);
  EXPECT_EQ(walked(), Steps{L"SgwUpdate"});
  // The action page and the progress page.
  EXPECT_EQ(platform::recorded_message_boxes().size(), 2u);
  for (const auto& box : platform::recorded_message_boxes()) {
    EXPECT_EQ(box.text, L"Setup library was not initialized successfully. Setup cannot continue.");
  }
}

}  // namespace
}  // namespace plx::mervik
