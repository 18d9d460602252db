// The short flows, the removal tool's walk and the outro over the stand-in setup application's real GUI
// thread: consent, progress page, operations and outro in order, the failure and restart marks, the outro's
// result texts by operation and outcome, and what each does without a GUI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/tests/support/gui_flows_fixture.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"

// Scripts the user's answers and the operations' results, runs one flow through the host, then
// compares the order of its steps, its result and the marks it leaves in the shared storage. A
// walk mixes three kinds of step: the consent prompt, the shown pages as "page N" and the
// operations by name. Scripting has to come first, because the flow takes its answers while it
// walks. Reading walked() starts a new walk, while the recorded message boxes add up over a whole
// test.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using gui_testing::script;
using Steps = std::vector<std::wstring>;
using Flow = int (GuiWizard::*)(ISetupGuiWizard*);

const std::wstring kNoGui = L"Setup library was not initialized successfully. Setup cannot continue.";

// One flow and what it must leave behind. In this table result 3 is a finished run and 2 a refusal
// or a cancel; the others are the failing operation's own code, such as 7 from SgwRepair.
struct ShortCase {
  const char* name;
  Flow flow;
  std::int32_t consent;             // the consent prompt's answer
  // Results by operation name. An operation not named here ends well, so an empty list is a run in
  // which no operation fails.
  std::vector<std::pair<std::wstring, std::vector<int>>> outcomes;
  // Set in one row only, where it puts page 6 in front of the SFX update that otherwise runs
  // without a page.
  bool debug;
  Steps walk;                       // an outro page is answered with next
  int result;
  bool failed;                      // the failure mark afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShortCase; without it a failing row would be printed as raw bytes.
void PrintTo(const ShortCase& c, std::ostream* out) { *out << c.name; }

class ShortFlows : public gui_testing::gui_flows_test, public ::testing::WithParamInterface<ShortCase> {
 protected:
  void SetUp() override {
    gui_flows_test::SetUp();
    // A settings password: the protected area asks for consent.
    notify.consent_needed = true;
    notify.settings_password = true;
    // A fatal failure here keeps the test body from running, so no row walks its flow without the
    // GUI.
    ASSERT_TRUE(start_gui());
  }
};

TEST_P(ShortFlows, RunTheirStepsInOrder) {
  const ShortCase& c = GetParam();
  script().consent_answer = c.consent;
  storage.debug = c.debug;
  storage.install_type = 2;
  // The marked flows start from no failure and no restart.
  storage.result_failed = true;
  // Only makes the starting state differ from the reset one; MarkedFlows checks what becomes of
  // it.
  storage.result_kind = 3;
  for (const auto& [operation, outcomes] : c.outcomes) wizard().answer(operation, outcomes);
  // Scripted for each row, also for those that never reach the outro. The answer then stays
  // unused, which is why this test doesn't ask for pages_left() to be 0.
  script().answer_pages({{kPageOutro, kGuiNext}});
  // The inner parentheses are needed: a call binds tighter than .* does.
  EXPECT_EQ((host().*c.flow)(&wizard()), c.result);
  EXPECT_EQ(walked(), c.walk);
  // The mark was true before the run, so false proves that the flow cleared it. True after a
  // finished change, update or repair only means that the flow left the mark alone.
  EXPECT_EQ(storage.result_failed, c.failed);
}

// The outro is what differs most. Change shows it after success and failure; update and repair
// show it after success only in their forms without consent. Those two rows answer the consent
// with no, so a prompt would end them with 2. The SFX update shows it for a failure (5) but not
// for a cancel (2). When SgwPreFinishing fails, finishing ends before its progress page and with
// the failure mark cleared.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortFlows,
    ::testing::Values(
        ShortCase{"ChangeDone", &GuiWizard::RunChange, kGuiYes, {}, false,
                  {L"consent", L"page 6", L"SgwPreChange", L"SgwChange", L"page 3"}, 3, true},
        ShortCase{"ChangeNotPrepared", &GuiWizard::RunChange, kGuiYes, {{L"SgwPreChange", {5}}}, false,
                  {L"consent", L"page 6", L"SgwPreChange", L"page 3"}, 5, true},
        ShortCase{"ChangeRefused", &GuiWizard::RunChange, kGuiNo, {}, false, {L"consent"}, 2, true},
        ShortCase{"UpdateDone", &GuiWizard::RunUpdate, kGuiYes, {}, false, {L"consent", L"page 6", L"SgwUpdate"}, 3,
                  true},
        ShortCase{"UpdateFailed", &GuiWizard::RunUpdate, kGuiYes, {{L"SgwUpdate", {5}}}, false,
                  {L"consent", L"page 6", L"SgwUpdate", L"page 3"}, 5, true},
        ShortCase{"UpdateRefused", &GuiWizard::RunUpdate, kGuiNo, {}, false, {L"consent"}, 2, true},
        ShortCase{"RepairDone", &GuiWizard::RunRepair, kGuiYes, {}, false, {L"consent", L"page 6", L"SgwRepair"}, 3,
                  true},
        ShortCase{"RepairFailed", &GuiWizard::RunRepair, kGuiYes, {{L"SgwRepair", {7}}}, false,
                  {L"consent", L"page 6", L"SgwRepair", L"page 3"}, 7, true},
        ShortCase{"RepairRefused", &GuiWizard::RunRepair, kGuiNo, {}, false, {L"consent"}, 2, true},
        ShortCase{"UpdateWithoutConsent", &GuiWizard::RunUpdateWithoutConsent, kGuiNo, {}, false,
                  {L"page 6", L"SgwUpdate", L"page 3"}, 3, true},
        ShortCase{"RepairWithoutConsent", &GuiWizard::RunRepairWithoutConsent, kGuiNo, {}, false,
                  {L"page 6", L"SgwRepair", L"page 3"}, 3, true},
        ShortCase{"SfxSetupUpdateDone", &GuiWizard::RunSfxSetupUpdate, kGuiNo, {}, false, {L"SgwSfxSetupUpdate"},
                  3, false},
        ShortCase{"SfxSetupUpdateDebugShowsTheProgress", &GuiWizard::RunSfxSetupUpdate, kGuiNo, {}, true,
                  {L"page 6", L"SgwSfxSetupUpdate"}, 3, false},
        ShortCase{"SfxSetupUpdateCancelled", &GuiWizard::RunSfxSetupUpdate, kGuiNo, {{L"SgwSfxSetupUpdate", {2}}},
                  false, {L"SgwSfxSetupUpdate"}, 2, false},
        ShortCase{"SfxSetupUpdateFailed", &GuiWizard::RunSfxSetupUpdate, kGuiNo, {{L"SgwSfxSetupUpdate", {5}}},
                  false, {L"SgwSfxSetupUpdate", L"page 3"}, 5, true},
        ShortCase{"FinishingNotPrepared", &GuiWizard::RunFinishing, kGuiNo, {{L"SgwPreFinishing", {5}}}, false,
                  {L"SgwPreFinishing"}, 5, false},
        ShortCase{"FinishingDone", &GuiWizard::RunFinishing, kGuiNo, {}, false,
                  {L"SgwPreFinishing", L"page 6", L"SgwFinishing"}, 3, false},
        ShortCase{"FinishingFailed", &GuiWizard::RunFinishing, kGuiNo, {{L"SgwFinishing", {5}}}, false,
                  {L"SgwPreFinishing", L"page 6", L"SgwFinishing", L"page 3"}, 5, true},
        ShortCase{"DefinitionsUpdate", &GuiWizard::RunDefinitionsUpdate, kGuiNo, {}, false,
                  {L"page 6", L"SgwUpdateVps", L"page 3"}, 3, false}),
    [](const ::testing::TestParamInfo<ShortCase>& info) { return std::string(info.param.name); });

// Does not start the GUI in the set-up, because its test needs the time before the start as well.
class MarkedFlows : public gui_testing::gui_flows_test {};

// The marked flows reset the restart mark too; without a GUI they run nothing and answer 1.
TEST_F(MarkedFlows, ResetTheRestartMarkAndNeedTheGui) {
  for (const Flow flow : {&GuiWizard::RunSfxSetupUpdate, &GuiWizard::RunFinishing, &GuiWizard::RunDefinitionsUpdate}) {
    storage.result_kind = 3;
    EXPECT_EQ((host().*flow)(&wizard()), 1);
    EXPECT_EQ(storage.result_kind, 3) << "untouched without a GUI";
  }
  EXPECT_TRUE(walked().empty());
  // One box for each of the three flows: each gives up at its first question for the GUI.
  EXPECT_EQ(platform::recorded_message_boxes().size(), 3u);

  ASSERT_TRUE(start_gui());
  for (const Flow flow : {&GuiWizard::RunSfxSetupUpdate, &GuiWizard::RunFinishing, &GuiWizard::RunDefinitionsUpdate}) {
    // Set again for each flow; otherwise the reset by the first one would make the later ones
    // pass.
    storage.result_kind = 3;
    // The definitions update ends in the outro even when all went well, so it needs this answer.
    script().answer_pages({{kPageOutro, kGuiNext}});
    (host().*flow)(&wizard());
    EXPECT_EQ(storage.result_kind, 1);
  }
}

// One operation kind with one outcome. The ids are what the outro must store; a null text goes
// with text id 0, for which GetString finds nothing.
struct OutroCase {
  std::int32_t kind;
  bool failed;
  std::uint32_t title_id, text_id;
  const wchar_t* text;
};

class Outro : public gui_testing::gui_flows_test {};

TEST_F(Outro, ChoosesItsTextsByTheOperationAndItsOutcome) {
  ASSERT_TRUE(start_gui());
  // Kind 3 takes its texts from kind 2 but its title from kind 1. Kind 7 has no text for success
  // and shares the failure text 10022 with kind 1.
  const OutroCase cases[] = {
      {1, false, 10018, 10068, L"Your installation is now complete."},
      {1, true, 10018, 10022, L"There was an error while completing the setup process"},
      {2, false, 10019, 10026, L"The product was successfully updated."},
      {2, true, 10019, 10023, L"There was an error while changing the product configuration"},
      {3, false, 10018, 10026, L"The product was successfully updated."},
      {3, true, 10018, 10023, L"There was an error while changing the product configuration"},
      {4, false, 10020, 10123, L"The product was successfully repaired."},
      {4, true, 10020, 10124, L"There was an error while repairing the product"},
      {5, false, 10021, 10025,
       L"The product was successfully uninstalled.\nSome files may stay in their current locations until the next "
       L"reboot, though."},
      {5, true, 10021, 10024, L"There was an error during product uninstallation"},
      {7, false, 10018, 0, nullptr},
      {7, true, 10018, 10022, L"There was an error while completing the setup process"},
  };
  for (const OutroCase& c : cases) {
    storage.install_type = c.kind;
    storage.result_failed = c.failed;
    // Both ids have to be 0 before each row, since the outro keeps ids that are already set: the
    // second row would otherwise still find 10068 instead of 10022.
    storage.result_title_id = 0;
    storage.result_text_id = 0;
    // Back rather than next, to show that ShowOutro hands on the page's own answer.
    script().answer_pages({{kPageOutro, kGuiBack}});
    EXPECT_EQ(host().ShowOutro(), kGuiBack) << c.kind << c.failed;
    EXPECT_EQ(walked(), Steps{L"page 3"});
    EXPECT_EQ(storage.result_title_id, c.title_id) << c.kind << c.failed;
    EXPECT_EQ(storage.result_text_id, c.text_id) << c.kind << c.failed;
    std::wstring text;
    EXPECT_EQ(host().GetString(c.text_id, text), c.text != nullptr);
    if (c.text) {
      EXPECT_EQ(text, c.text);
    }
  }
  // Texts the run chose already stay.
  storage.result_title_id = 10116;
  storage.result_text_id = 10117;
  script().answer_pages({{kPageOutro, kGuiNext}});
  EXPECT_EQ(host().ShowOutro(), kGuiNext);
  // Kind 7 with the failure mark, left from the last row, would have given 10018 and 10022.
  EXPECT_EQ(storage.result_title_id, 10116u);
  EXPECT_EQ(storage.result_text_id, 10117u);
}

TEST_F(Outro, WithoutAGuiIsTheBoxAlone) {
  EXPECT_EQ(host().ShowOutro(), kGuiNoAnswer);
  EXPECT_EQ(storage.result_title_id, 0u);
  // Fatal, because the next line indexes the first box.
  ASSERT_EQ(platform::recorded_message_boxes().size(), 1u);
  EXPECT_EQ(platform::recorded_message_boxes()[0].text, kNoGui);
}

// The removal tool's walk: page 7, the uninstall consent outside safe mode, the removal, the outro.
class ClearFlow : public gui_testing::gui_flows_test {
 protected:
  // Takes the base profile and changes safe mode alone. The value comes from a virtual method, so
  // a derived fixture switches the machine by overriding one number.
  platform::machine_profile profile() const override {
    platform::machine_profile p = gui_flows_test::profile();
    p.safe_mode = safe_mode();
    return p;
  }
  virtual int safe_mode() const { return 0; }
  // No settings password here, unlike ShortFlows: the removal asks for consent without one.
  void SetUp() override {
    gui_flows_test::SetUp();
    notify.consent_needed = true;
    ASSERT_TRUE(start_gui());
  }
};

TEST_F(ClearFlow, AsksForConsentOutsideSafeMode) {
  // Only next leaves page 7 for the consent. Back and any other answer show the page again, so the
  // last row sees it three times; cancel ends the run with 2 before the consent is asked.
  struct {
    std::vector<gui_testing::page_step> pages;
    std::int32_t consent;
    Steps walk;
    int result;
  } const cases[] = {
      {{{kPageClear, kGuiNext}, {kPageOutro, kGuiNext}}, kGuiYes,
       {L"page 7", L"consent", L"page 6", L"SgwSfxClear", L"page 3"}, 3},
      {{{kPageClear, kGuiNext}}, kGuiNo, {L"page 7", L"consent"}, 2},
      {{{kPageClear, kGuiCancel}}, kGuiYes, {L"page 7"}, 2},
      {{{kPageClear, kGuiBack}, {kPageClear, kGuiOther}, {kPageClear, kGuiNext}, {kPageOutro, kGuiNext}}, kGuiYes,
       {L"page 7", L"page 7", L"page 7", L"consent", L"page 6", L"SgwSfxClear", L"page 3"}, 3},
  };
  for (const auto& c : cases) {
    script().consent_answer = c.consent;
    script().answer_pages(c.pages);
    // Cleared before each run, so a mark found afterwards was set by this run and not by the one
    // before.
    storage.result_failed = false;
    EXPECT_EQ(host().RunClear(&wizard()), c.result);
    EXPECT_EQ(walked(), c.walk);
    // Nothing left means that the flow asked for as many pages as were scripted.
    EXPECT_EQ(script().pages_left(), 0u);
    // Marked failed from the start until the removal is done.
    EXPECT_EQ(storage.result_failed, c.result != 3);
  }
}

class ClearFlowInSafeMode : public ClearFlow {
  int safe_mode() const override { return 1; }
};

TEST_F(ClearFlowInSafeMode, AsksNoConsent) {
  // Proves that the profile reached the system call; otherwise the test would walk the normal
  // mode.
  ASSERT_NE(GetSystemMetrics(SM_CLEANBOOT), 0);
  // A prompt would show at once: the run would end with 2 after page 7.
  script().consent_answer = kGuiNo;
  script().answer_pages({{kPageClear, kGuiNext}, {kPageOutro, kGuiNext}});
  EXPECT_EQ(host().RunClear(&wizard()), 3);
  EXPECT_EQ(walked(), (Steps{L"page 7", L"page 6", L"SgwSfxClear", L"page 3"}));
}

class ShortFlowsWithoutGui : public gui_testing::gui_flows_test {};

// Without a GUI the pages are the missing-GUI box and count as next: the operations still run.
TEST_F(ShortFlowsWithoutGui, PagesAreTheBoxAndTheWalkGoesOn) {
  // Takes the consent prompt out of the walk, which leaves the operation as its only step.
  notify.consent_needed = false;
  EXPECT_EQ(host().RunClear(&wizard()), 3);
  EXPECT_EQ(walked(), Steps{L"SgwSfxClear"});
  // The clear page, the progress page and the outro.
  EXPECT_EQ(platform::recorded_message_boxes().size(), 3u);
  EXPECT_EQ(host().RunUpdate(&wizard()), 3);
  EXPECT_EQ(walked(), Steps{L"SgwUpdate"});
  // One more than before, not four new ones: a finished update shows no outro, so only its
  // progress page asks for the GUI.
  EXPECT_EQ(platform::recorded_message_boxes().size(), 4u) << "the progress page";
  for (const auto& box : platform::recorded_message_boxes()) EXPECT_EQ(box.text, kNoGui);
}

}  // namespace
}  // namespace plx::mervik
