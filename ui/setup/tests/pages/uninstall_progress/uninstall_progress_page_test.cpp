// The uninstall progress page over the engine's uninstallation reports through the real progress hub: the
// percent capped on the page and the taskbar button, the description that reaches the bar's tooltip only when
// it changes, the outcome the end report brings with its restart and log elements and its analytics as the
// result screen, the answers of the outcome buttons with the restart choice, and the quit question of a cancel
// during the progress.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_messages.h"
#include "ui/setup/tests/pages/uninstall_progress/uninstall_progress_page_fixture.h"

namespace {

using plx::setup_testing::open_box;

class UninstallProgressPage : public plx::setup_testing::uninstall_progress_page_test {};

TEST_F(UninstallProgressPage, ThePercentIsCappedAndTheDescriptionIsWrittenOnlyWhenItChanges) {
  show_frame_page();
  wait_for_taskbar_list();
  PxBehav_UninstallProgress* page = show_page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(taskbar_record().taskbar_state, TBPF_NORMAL);
  EXPECT_TRUE(has(L"up_progress_desc", "hidden")) << "the description reaches the user only as the tooltip";

  // The hub never reports more than its range; a listener may be told anything, and shows at most 100.
  page->SetProgress(&hub, 40, 250);
  copy(page);
  EXPECT_EQ(value(L"percent"), L"100%");
  EXPECT_EQ(attribute(L"progress", "value"), L"100");
  auto record = taskbar_record();
  EXPECT_EQ(record.taskbar_completed, 100u);
  EXPECT_EQ(record.taskbar_total, 100u);

  // The copy timer brings what the hub reports without being asked.
  hub.SetPosition0(37, 0);
  EXPECT_TRUE(eventually([&] { return value(L"percent") == L"37%"; }));
  EXPECT_EQ(attribute(L"progress", "value"), L"37");
  EXPECT_EQ(taskbar_record().taskbar_completed, 37u);

  hub.SetDescription(L"Removing files");
  copy(page);
  EXPECT_EQ(attribute(L"progress", "tooltip"), L"Removing files");
  set_attribute(L"progress", "tooltip", L"written behind the page");
  hub.SetDescription(L"Removing files");
  copy(page);
  EXPECT_EQ(attribute(L"progress", "tooltip"), L"written behind the page") << "the same description is written once";
  hub.SetDescription(L"removing files");
  copy(page);
  EXPECT_EQ(attribute(L"progress", "tooltip"), L"removing files") << "a change of case is a change";
  hub.SetDescription(nullptr);
  copy(page);
  EXPECT_EQ(attribute(L"progress", "tooltip"), L"");
}

TEST_F(UninstallProgressPage, TheEndReportSwitchesToTheOutcomeWithItsRestartAndLogElements) {
  struct row {
    const char* name;
    bool failed;
    std::int32_t restart_state;
    bool screen_reader;
    bool restart_buttons, log;
  };
  const row rows[] = {
      {"success", false, 1, false, false, false},
      {"success, restart state 0", false, 0, false, false, false},
      {"success needing a restart", false, 2, false, true, false},
      {"success with restart state 3", false, 3, false, true, false},
      {"failure", true, 1, false, false, true},
      {"failure needing a restart", true, 3, false, true, true},
      {"failure with a screen reader", true, 1, true, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh GUI per row: the page's behaviour keeps what it was told for the process's life.
    stop_gui();
    notify.screen_reader = r.screen_reader;
    storage.result_failed = false;
    ASSERT_TRUE(start_gui());
    PxBehav_UninstallProgress* page = show_page();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shown(L"progress_section"));
    EXPECT_FALSE(shown(L"outro_section"));
    EXPECT_FALSE(shown(L"progress")) << "until the engine shows the bar";

    report_start();
    copy(page);
    EXPECT_TRUE(shown(L"progress"));
    EXPECT_TRUE(has(L"cancel", "disabled"));
    EXPECT_TRUE(has(L"close", "hidden"));
    EXPECT_FALSE(page->OutroShown());

    gui_events();  // the page's own hit
    report_end(r.failed, r.restart_state);
    copy(page);
    EXPECT_TRUE(page->OutroShown());
    // The outcome counts as the result screen: its hit and the installation event.
    const auto events = all_gui_events();
    ASSERT_EQ(gui_events(), (std::vector<std::string>{"1.2.1", "1.2.8"}));
    EXPECT_EQ(plx::event_manager::testing::TextParam(*events[events.size() - 2], L"ScreenName"),
              r.failed ? L"uninstall-fail" : L"uninstall-done");
    EXPECT_FALSE(shown(L"progress_section"));
    EXPECT_TRUE(shown(L"outro_section"));
    EXPECT_EQ(shown(L"success_section"), !r.failed);
    EXPECT_EQ(shown(L"failed_section"), r.failed);
    EXPECT_EQ(shown(L"restart_div"), r.restart_buttons);
    EXPECT_EQ(shown(L"no_restart_div"), !r.restart_buttons);
    EXPECT_EQ(shown(L"view_log"), r.log);
    EXPECT_NE(state_of(r.failed ? L"up_outro_fail_caption" : L"up_outro_succ_caption") & STATE_FOCUS, 0u)
        << "the outcome's caption has the focus for screen readers";
    if (r.failed) {
      EXPECT_EQ(text(L"up_outro_fail_caption"), L"Error occurred during uninstallation");
      EXPECT_EQ(attribute(L"up_outro_fail_caption", "style"), std::nullopt);
    }
    // The next copy allows the cancel again, for the outcome's own answer.
    copy(page);
    EXPECT_FALSE(has(L"cancel", "disabled"));
    EXPECT_FALSE(has(L"close", "hidden"));
  }
}

TEST_F(UninstallProgressPage, TheOutcomeButtonsAnswerAtOnceWithTheRestartChoice) {
  struct row {
    const wchar_t* button;
    std::int32_t restart_state;
    bool restart_now;
    std::int32_t answer;
  };
  const row rows[] = {
      {L"restart_now", 2, true, plx::mervik::kGuiNext},
      {L"restart_later", 3, false, plx::mervik::kGuiNext},
      {L"done", 1, false, plx::mervik::kGuiNext},
      {L"cancel", 1, false, plx::mervik::kGuiCancel},
      {L"close", 2, false, plx::mervik::kGuiCancel},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.button)));
    stop_gui();
    ASSERT_TRUE(start_gui());
    storage.restart_now = !r.restart_now;
    PxBehav_UninstallProgress* page = show_page();
    ASSERT_NE(page, nullptr);
    report_start();
    report_end(false, r.restart_state);
    copy(page);
    copy(page);
    ASSERT_TRUE(page->OutroShown());
    EXPECT_FALSE(answer_event_set());

    engine_click(r.button);
    EXPECT_TRUE(answer_event_set()) << "answered within the click";
    EXPECT_EQ(window()->ModalDialog(), nullptr) << "no quit question";
    EXPECT_EQ(window()->PageAnswer(), r.answer);
    EXPECT_EQ(storage.restart_now, r.restart_now);
  }
}

TEST_F(UninstallProgressPage, CancelDuringTheProgressAsksTheQuitQuestion) {
  PxBehav_UninstallProgress* page = show_page();
  ASSERT_NE(page, nullptr);
  storage.restart_now = true;
  hub.ShowProgress(true);
  hub.EnableCancel(true);
  copy(page);
  ASSERT_FALSE(has(L"cancel", "disabled"));

  // "done" has no meaning before the outcome: it reaches the frame, which has nothing to answer.
  engine_click(L"done");
  EXPECT_FALSE(answer_event_set());

  person_click(L"cancel");
  std::optional<open_box> box = open_question();
  ASSERT_TRUE(box) << "no quit question";
  EXPECT_EQ(box->text.rfind(L"Uninstall did not finish.", 0), 0u) << testing::PrintToString(box->text);
  EXPECT_FALSE(answer_event_set()) << "the question comes first";
  EXPECT_TRUE(plx::setup_testing::press_button(*box, L"yes"));
  EXPECT_EQ(wizard()->WaitForGuiResult(), plx::mervik::kGuiCancel);
  EXPECT_TRUE(storage.restart_now) << "the progress's cancel leaves the restart choice alone";
  EXPECT_FALSE(page->OutroShown());
}

}  // namespace
