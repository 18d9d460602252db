// The quit question of "cancel" and "close": its text and second line by the operation kind, yes answering
// cancel with the window's closing event and no keeping the page; the pages that quit without asking.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/frame_page_fixture.h"

namespace {

using plx::setup_testing::open_box;

constexpr const char* kWindowClosedEvent = "1.2.9";

class FrameQuit : public plx::setup_testing::frame_page_test {
 protected:
  long closing_events() {
    const std::vector<std::string> types = gui_events();
    return std::count(types.begin(), types.end(), kWindowClosedEvent);
  }
};

TEST_F(FrameQuit, TheQuestionFollowsTheOperationAndOnlyYesQuits) {
  struct row {
    std::int32_t install_type;
    const wchar_t* button;
    const wchar_t* text_start;
    const char* second_line;  // empty: none
    bool yes;
  };
  const row rows[] = {
      {1, L"cancel", L"Do you want to quit setup?", "(You can run the setup later again and finish the installation)", true},
      {1, L"close", L"Do you want to quit setup?", "(You can run the setup later again and finish the installation)", false},
      {2, L"cancel", L"Update did not finish.", "", true},
      {3, L"close", L"Components change did not finish.", "", false},
      {4, L"cancel", L"Components change did not finish.", "", true},
      {5, L"close", L"Uninstall did not finish.", "", true},
      {7, L"cancel", L"Do you really want to quit setup?", "", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "install_type " << r.install_type << (r.yes ? " yes" : " no"));
    storage.install_type = r.install_type;
    closing_events();
    std::optional<open_box> box;
    const std::int32_t answer = show_and_wait(plx::setup_testing::k_bare_page, [&] {
      person_click(r.button);
      box = open_question();
      if (!box) {
        send_close_request();
        return;
      }
      EXPECT_TRUE(plx::setup_testing::press_button(*box, r.yes ? L"yes" : L"no"));
      if (r.yes) return;
      EXPECT_TRUE(eventually([&] { return window()->ModalDialog() == nullptr; }));
      engine_click(L"next");  // the page still waits: a no taken as yes would have answered cancel
    });
    ASSERT_TRUE(box) << "no question";
    EXPECT_EQ(box->text.rfind(r.text_start, 0), 0u) << testing::PrintToString(box->text);
    EXPECT_NE(box->text.find(L"quit setup?"), std::wstring::npos);
    if (*r.second_line) {
      EXPECT_NE(box->text_small_html.find(r.second_line), std::string::npos) << box->text_small_html;
    } else {
      EXPECT_EQ(box->text_small_html, "");
    }
    EXPECT_EQ(box->title, L"Question");
    EXPECT_EQ(box->buttons, (std::vector<std::wstring>{L"yes", L"no"}));
    EXPECT_EQ(answer, r.yes ? plx::mervik::kGuiCancel : plx::mervik::kGuiNext);
    EXPECT_EQ(closing_events(), r.yes ? 1 : 0);
  }
}

TEST_F(FrameQuit, ThePagesWithoutAQuestionQuitAtOnce) {
  struct row {
    std::int32_t page;
    bool skip_on_groups;
    bool asks;
  };
  const row rows[] = {
      {plx::mervik::kPageCompatibility, false, false}, {plx::mervik::kPageAction, false, false},
      {plx::mervik::kPageSurvey, false, false},        {plx::mervik::kPageGroups, true, false},
      {plx::mervik::kPageGroups, false, true},         {plx::mervik::kPageClear, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "page " << r.page << " skip " << r.skip_on_groups);
    storage.skip_quit_question_on_groups = r.skip_on_groups;
    closing_events();
    bool asked = false;
    const std::int32_t answer = show_and_wait(r.page, [&] {
      if (!r.asks) {
        engine_click(L"cancel");  // a question would hold this call until the box closes
        return;
      }
      person_click(L"cancel");
      const std::optional<open_box> box = open_question();
      asked = box.has_value();
      if (!box || !plx::setup_testing::press_button(*box, L"yes")) send_close_request();
    });
    EXPECT_EQ(answer, plx::mervik::kGuiCancel);
    EXPECT_EQ(asked, r.asks);
    EXPECT_EQ(closing_events(), r.asks ? 1 : 0) << "only a confirmed question reports the closing";
  }
}

}  // namespace
