// A survey choice that names an action: the waiting page 20 and the product UI's peer asked
// "app.setup.RunPostSurvey" with {"p_scr": <action>}; its answer "close-silent" ends the page with 1,
// "uninstall" with 3, any other text keeps the waiting page; without the peer the uninstallation goes on. While
// the product takes its time, the 3-second timer minimises the setup window and enables "Show solution".
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/survey/survey_page_fixture.h"

namespace {

using plx::setup_testing::survey_page_test;

class SurveyProduct : public survey_page_test {
 protected:
  void declare_receiver() override {}  // each test counts its records
  // "Too many ads and pop-ups" on page 1: the waiting page shows.
  PxBehav_Survey* choose_popups() {
    PxBehav_Survey* survey = show_survey();
    if (!survey) return nullptr;
    gui([&] { attach_recorder(); });
    const std::wstring popups = active_id(1, position_of(survey, 1, 19));
    // In one call of the GUI thread, so that no timer tick comes between the click and the look.
    gui([&] {
      HL_METHOD_PARAMS click{DO_CLICK};
      HTMLayoutCallBehaviorMethod(window()->GetElementById(popups.c_str()), &click);
      LPCWSTR disabled = nullptr;
      HTMLayoutGetAttributeByName(window()->GetElementById(L"btn_send_20"), "disabled", &disabled);
      EXPECT_NE(disabled, nullptr) << "Show solution waits for the timer";
    });
    EXPECT_EQ(shown_page(survey), 20u);
    EXPECT_EQ(text(L"btn_send_20"), L"SHOW SOLUTION");
    return survey;
  }
  // The clicks on "skip" and "cancel" that the post-survey task's broadcasts led to, once it has ended: its
  // broadcasts are then posted, and the click each posts when handled comes before a second marker click
  // posted after the first one arrived.
  std::vector<std::wstring> clicks_after_post_survey(PxBehav_Survey* survey) {
    gui([&] { survey->WaitForPostSurvey(); });
    for (std::size_t markers = 1; markers <= 2; ++markers) {
      gui([&] {
        if (HELEMENT marker = window()->GetElementById(kMarker)) HTMLayoutPostEvent(marker, BUTTON_CLICK, marker, 0);
      });
      EXPECT_TRUE(eventually([&] {
        std::size_t seen = 0;
        gui([&] { seen = static_cast<std::size_t>(std::count(clicks_.begin(), clicks_.end(), kMarker)); });
        return seen == markers;
      })) << "marker " << markers;
    }
    std::vector<std::wstring> seen;
    gui([&] {
      for (const std::wstring& id : clicks_)
        if (id != kMarker) seen.push_back(id);
      clicks_.clear();
    });
    return seen;
  }

 private:
  static constexpr const wchar_t* kMarker = L"survey_click_marker";

  // On the GUI thread: the clicks of "skip", "cancel" and the marker from now on, as they sink from the root.
  void attach_recorder() {
    clicks_.clear();
    HELEMENT root = nullptr;
    if (HTMLayoutGetRootElement(window()->m_hWnd, &root) != HL_OK || !root) return;
    if (root != root_) HTMLayoutAttachEventHandler(root, &SurveyProduct::on_event, this, HANDLE_BEHAVIOR_EVENT);
    root_ = root;
    HELEMENT body = window()->GetElementById(L"body");
    HELEMENT marker = nullptr;
    if (!body || HTMLayoutCreateElement("button", nullptr, &marker) != HL_OK) return;
    HTMLayoutInsertElement(marker, body, 0x7FFFFFFF);
    HTMLayoutSetAttributeByName(marker, "id", kMarker);
  }
  static BOOL CALLBACK on_event(LPVOID tag, HELEMENT, UINT group, LPVOID params) {
    const auto* event = static_cast<const HL_BEHAVIOR_EVENT_PARAMS*>(params);
    if (group != HANDLE_BEHAVIOR_EVENT || event->code != (BUTTON_CLICK | HL_SINKING) || !event->target) return FALSE;
    LPCWSTR id = nullptr;
    HTMLayoutGetAttributeByName(event->target, "id", &id);
    if (id && (std::wstring(id) == L"skip" || std::wstring(id) == L"cancel" || std::wstring(id) == kMarker))
      static_cast<SurveyProduct*>(tag)->clicks_.push_back(id);
    return FALSE;
  }

  std::vector<std::wstring> clicks_;  // GUI thread only
  HELEMENT root_ = nullptr;
};

struct answer_case {
  const char* name;
  const char* answer;
  std::int32_t page_answer;  // 0: none, the waiting page stays
  const wchar_t* click;
};

void PrintTo(const answer_case& c, std::ostream* out) { *out << c.name; }

class SurveyProductAnswer : public SurveyProduct, public ::testing::WithParamInterface<answer_case> {};

TEST_P(SurveyProductAnswer, EndsThePageOrKeepsTheWaitingPage) {
  const answer_case& r = GetParam();
  plx::testing::net::expect_survey_posts(receiver, 1);
  const auto peer = start_product_ui();
  peer->survey_answer(r.answer);
  PxBehav_Survey* survey = choose_popups();
  ASSERT_NE(survey, nullptr);
  EXPECT_EQ(peer->wait_for_surveys(1).back(), R"({"p_scr":"popups"})");
  const std::vector<std::wstring> clicks = clicks_after_post_survey(survey);
  if (r.click) {
    EXPECT_EQ(clicks, std::vector<std::wstring>{r.click});
    EXPECT_TRUE(eventually([&] { return frame_answer() == r.page_answer; })) << frame_answer();
  } else {
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(frame_answer(), 0);
    EXPECT_EQ(shown_page(survey), 20u);
  }
  UINT_PTR timer = 1;
  gui([&] { timer = survey->SolutionTimer(); });
  EXPECT_EQ(timer, 0u) << "the task's request stopped the timer before its answer's broadcast";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SurveyProductAnswer,
    ::testing::Values(answer_case{"CloseSilent", R"({"action": "close-silent"})", plx::mervik::kGuiCancel, L"cancel"},
                      answer_case{"Uninstall", R"({"action": "uninstall"})", plx::mervik::kGuiNext, L"skip"},
                      answer_case{"OtherText", R"({"action": "show-again"})", 0, nullptr},
                      answer_case{"NoStringAction", R"({"action": 3})", plx::mervik::kGuiNext, L"skip"},
                      answer_case{"Refused", "refuse", plx::mervik::kGuiNext, L"skip"}),
    [](const ::testing::TestParamInfo<answer_case>& info) { return std::string(info.param.name); });

TEST_F(SurveyProduct, WithoutTheProductsUiTheUninstallationGoesOn) {
  plx::testing::net::expect_survey_posts(receiver, 1);
  PxBehav_Survey* survey = choose_popups();
  ASSERT_NE(survey, nullptr);
  EXPECT_EQ(clicks_after_post_survey(survey), std::vector<std::wstring>{L"skip"});
  EXPECT_TRUE(eventually([&] { return frame_answer() == plx::mervik::kGuiNext; }));
}

TEST_F(SurveyProduct, WhileTheProductThinksTheTimerMinimisesTheWindowAndEnablesShowSolution) {
  const auto peer = start_product_ui();
  peer->survey_answer(R"({"action": "uninstall"})");
  peer->hold_surveys(true);
  plx::testing::net::expect_survey_posts(receiver, 1);
  const std::string product_window = peer->show_window();
  ASSERT_FALSE(product_window.empty());
  PxBehav_Survey* survey = choose_popups();
  ASSERT_NE(survey, nullptr);
  peer->wait_for_surveys(1);
  EXPECT_TRUE(eventually([&] { return IsIconic(hwnd()) != FALSE; })) << "the 3-second timer minimises";
  EXPECT_FALSE(has(L"btn_send_20", "disabled"));
  const HWND found = FindWindowW(L"CefHeaderWindow", nullptr);
  DWORD owner = 0;
  GetWindowThreadProcessId(found, &owner);
  EXPECT_EQ(owner, peer->pid()) << "the product's window that Show solution brings forward";
  engine_click(L"btn_send_20");
  EXPECT_EQ(shown_page(survey), 20u) << "Show solution sends nothing and stays";
  EXPECT_EQ(frame_answer(), 0);
  peer->hold_surveys(false);
  EXPECT_EQ(clicks_after_post_survey(survey), std::vector<std::wstring>{L"skip"});
  EXPECT_TRUE(eventually([&] { return frame_answer() == plx::mervik::kGuiNext; }));
}

}  // namespace
