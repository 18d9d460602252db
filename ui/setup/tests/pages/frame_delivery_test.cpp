// The hand-over of a page's answer: back and next release the engine thread that waits in the page call with
// the answer, after the frame is disabled and the options stored; a confirmed cancel on the progress page
// raises the progress hub's cancel flag instead and releases nothing; once answered, the frame buttons change
// nothing; a reload of the same page keeps a confirmed cancel, another page starts without one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/progress/progress_callback.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"

namespace {

using plx::setup_testing::open_box;

class FrameDelivery : public plx::setup_testing::frame_page_test {};

TEST_F(FrameDelivery, BackAndNextDisableTheFrameStoreTheOptionsAndReleaseTheEngineThreadOnce) {
  struct row {
    const wchar_t* button;
    std::int32_t answer;
  };
  for (const row& r : {row{L"next", plx::mervik::kGuiNext}, row{L"back", plx::mervik::kGuiBack},
                       row{L"back_xal", plx::mervik::kGuiBack}}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.button)));
    int stored_before = -1;
    int stored_after = -1;
    std::vector<bool> disabled;
    bool event_before = true;
    const std::int32_t answer = show_and_wait(plx::mervik::kPageIntro, [&] {
      stored_before = notify.store_options.load();
      event_before = answer_event_set();
      engine_click(r.button);
      stored_after = notify.store_options.load();
      for (const wchar_t* area : {L"caption", L"dlg_content", L"dlg_bottom"}) disabled.push_back(has(area, "disabled"));
    });
    EXPECT_EQ(answer, r.answer);
    EXPECT_FALSE(event_before) << "nothing is answered while the page waits";
    EXPECT_EQ(stored_after, stored_before + 1) << "one click, one hand-over";
    EXPECT_EQ(disabled, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(window()->PageAnswer(), r.answer);
    EXPECT_FALSE(answer_event_set()) << "the event was set once and taken by the engine thread";
  }
}

TEST_F(FrameDelivery, TheDisabledFrameTakesNoSecondClick) {
  std::int32_t answer_after_back = -1;
  int stored = -1;
  const std::int32_t answer = show_and_wait(plx::mervik::kPageIntro, [&] {
    engine_click(L"next");
    stored = notify.store_options.load();
    engine_click(L"back");
    answer_after_back = window()->PageAnswer();
  });
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_EQ(answer_after_back, plx::mervik::kGuiNext);
  EXPECT_EQ(notify.store_options.load(), stored);
  EXPECT_FALSE(answer_event_set());
}

// The progress page: the engine does not wait for it, the frame stays usable.
class FrameProgressCancel : public plx::setup_testing::frame_page_test {
 protected:
  void SetUp() override {
    frame_page_test::SetUp();
    if (HasFatalFailure()) return;
    storage.progress = &hub;
    storage.progress_type = 1;  // the progress shows in the window
    hub.EnableCancel(true);     // the progress page shows its cancel only while the operation allows it
  }
  // Shows the progress page and waits until its cancel is there to click.
  void show_progress() {
    show(plx::mervik::kPageProgress);
    ASSERT_TRUE(eventually([&] { return !has(L"cancel", "hidden") && !has(L"cancel", "disabled"); }));
  }
  void TearDown() override {
    frame_page_test::TearDown();
    storage.progress = nullptr;
  }
  // Whether the engine's operation sees a cancel at its next report.
  bool cancelled() { return hub.SetDescription(L"step"); }

  // Cancel and yes in the quit question; the box as it showed.
  std::optional<open_box> confirm_cancel() {
    person_click(L"cancel");
    std::optional<open_box> box = open_question();
    if (!box) return box;
    EXPECT_TRUE(plx::setup_testing::press_button(*box, L"yes"));
    EXPECT_TRUE(eventually([&] { return frame_answer() == plx::mervik::kGuiCancel; })) << "yes gave no cancel";
    return box;
  }

  plx::mervik::ProgressCallback hub;
};

TEST_F(FrameProgressCancel, AConfirmedCancelRaisesTheHubsFlagAndReleasesNothing) {
  ASSERT_NO_FATAL_FAILURE(show_progress());
  ASSERT_FALSE(cancelled());
  const int stored = notify.store_options.load();

  const std::optional<open_box> box = confirm_cancel();
  ASSERT_TRUE(box);
  EXPECT_EQ(window()->PageAnswer(), plx::mervik::kGuiCancel);
  EXPECT_TRUE(cancelled()) << "the operation sees the cancel at its next report";
  EXPECT_FALSE(answer_event_set()) << "nobody waits for the progress page";
  EXPECT_EQ(notify.store_options.load(), stored);
  EXPECT_FALSE(has(L"dlg_bottom", "disabled")) << "the progress page's frame stays usable";

  // Answered: the frame's buttons change nothing, and cancel asks no second question.
  for (const wchar_t* button : {L"next", L"back", L"help", L"cancel", L"close"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(button)));
    engine_click(button);
    EXPECT_EQ(window()->PageAnswer(), plx::mervik::kGuiCancel);
    EXPECT_EQ(window()->ModalDialog(), nullptr);
  }
  EXPECT_FALSE(answer_event_set());
}

TEST_F(FrameProgressCancel, AReloadOfTheProgressPageKeepsAConfirmedCancelAndAnotherPageClearsIt) {
  ASSERT_NO_FATAL_FAILURE(show_progress());
  ASSERT_TRUE(confirm_cancel());
  ASSERT_TRUE(cancelled());

  // A display change or a language switch reloads the page shown.
  SendMessageW(hwnd(), plx::mervik::kSetupShowPage, plx::mervik::kPageProgress, 0);
  EXPECT_EQ(frame_answer(), plx::mervik::kGuiNoAnswer) << "the page was attached again";
  EXPECT_TRUE(cancelled()) << "the reload kept the confirmed cancel";

  show(plx::mervik::kPageIntro);
  EXPECT_FALSE(cancelled()) << "a new page starts without a cancel";
  hub.RequestCancel();
  show(plx::mervik::kPageProgress);
  EXPECT_FALSE(cancelled()) << "the progress page after another page starts without a cancel";
}

TEST_F(FrameProgressCancel, DeclinedQuitQuestionKeepsThePageRunning) {
  ASSERT_NO_FATAL_FAILURE(show_progress());
  person_click(L"cancel");
  const std::optional<open_box> box = open_question();
  ASSERT_TRUE(box);
  ASSERT_TRUE(plx::setup_testing::press_button(*box, L"no"));
  ASSERT_TRUE(eventually([&] { return window()->ModalDialog() == nullptr; }));
  // A "no" taken as yes would have answered cancel, which next no longer changes.
  engine_click(L"next");
  EXPECT_EQ(frame_answer(), plx::mervik::kGuiNext);
  EXPECT_EQ(window()->PageAnswer(), plx::mervik::kGuiNext);
  EXPECT_FALSE(cancelled());
}

}  // namespace
