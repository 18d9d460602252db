// The survey page's question pages in the setup window: the choices each edition shows with "Something else"
// last, one shuffled order for the GUI's life (a language change too, which keeps the typed text and the
// sub-page), no back arrows without the debug switch, page 9's send button following its answers (or a
// running screen reader), and a new survey only when the page comes from the action or progress page.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/survey/survey_page_fixture.h"
#include "ui/setup/tests/support/screen_reader.h"

namespace {

using plx::setup_testing::survey_page_test;

class SurveyChoices : public survey_page_test {
 protected:
  // Page 1 as it shows: `choices` and "Something else" last, "never intended" among them only in base editions.
  void expect_first_page(std::size_t choices, bool never_intended) {
    PxBehav_Survey* survey = show_survey();
    ASSERT_NE(survey, nullptr);
    const std::vector<std::wstring> texts = first_page_texts();
    ASSERT_EQ(texts.size(), choices + 1);
    EXPECT_EQ(texts.back(), L"Something else");
    EXPECT_EQ(std::find(texts.begin(), texts.end(), L"I never intended to install it") != texts.end(), never_intended);
    EXPECT_EQ(shown_page(survey), 1u);
    EXPECT_EQ(text(L"skip"), L"Skip and uninstall");
    EXPECT_EQ(attribute(L"skip", "IDS"), L"2135");
  }
};
class OtherEditionSurveyChoices : public SurveyChoices {
 protected:
  std::int32_t edition() const override { return 14; }
};

TEST_F(SurveyChoices, ABaseEditionShowsSixChoicesAndSomethingElseLast) { expect_first_page(6, true); }
TEST_F(OtherEditionSurveyChoices, ShowFiveChoicesAndSomethingElseLast) { expect_first_page(5, false); }

TEST_F(SurveyChoices, ALanguageChangeKeepsTheOrderTheTypedTextAndTheSubPage) {
  PxBehav_Survey* survey = show_survey();
  ASSERT_NE(survey, nullptr);
  const std::vector<std::wstring> before = first_page_texts();
  const std::uint32_t issues = position_of(survey, 1, 15);
  ASSERT_NE(issues, 0u);
  engine_click(active_id(1, issues).c_str());
  ASSERT_EQ(shown_page(survey), 9u);
  const std::uint32_t box = position_of(survey, 9, 17);
  engine_click(checkbox_id(9, box).c_str());
  set_text(L"page_answer_9", L"kept text");
  const std::string session = survey->SessionId();

  // The language box's choice saves the answers; the reload that follows shows the page in the new language.
  gui([&] { survey->SaveAnswers(); });
  gui([&] { store().language = 1031; });
  survey = show_survey();
  ASSERT_NE(survey, nullptr);
  EXPECT_EQ(text(L"block_1").rfind(L"Bitte sagen Sie uns", 0), 0u) << "the reload is in German";
  const std::vector<std::wstring> after = first_page_texts();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.back(), L"Etwas anderes");
  for (std::size_t i = 0; i + 1 < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "position " << i + 1;
  EXPECT_EQ(shown_page(survey), 9u) << "the sub-page stays";
  EXPECT_EQ(value(L"page_answer_9"), L"kept text");
  gui([&] {
    HL_VALUE v{};
    HTMLayoutControlGetValue(window()->GetElementById(checkbox_id(9, box).c_str()), &v);
    EXPECT_EQ(v.int_value, 1) << "the box stays checked";
  });
  EXPECT_EQ(survey->SessionId(), session) << "a reload of page 10 keeps the session";
}

TEST_F(SurveyChoices, WithoutTheDebugSwitchNoBackArrowShows) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    gui([&] { store().debug = debug; });
    PxBehav_Survey* survey = show_survey();
    ASSERT_NE(survey, nullptr);
    for (const std::uint32_t page : {1u, 2u, 5u, 6u, 7u, 8u, 9u, 10u, 20u}) {
      const std::wstring id = L"btn_back_" + std::to_wstring(page);
      EXPECT_EQ(has(id.c_str(), "hidden"), !debug || page == 1 || page == 20) << page;
    }
    if (debug) {
      // With one page on the history the arrow does nothing; with two it goes back.
      engine_click(L"btn_back_2");
      EXPECT_EQ(shown_page(survey), 1u);
      engine_click(active_id(1, position_of(survey, 1, 1)).c_str());
      ASSERT_EQ(shown_page(survey), 2u);
      engine_click(L"btn_back_2");
      EXPECT_EQ(shown_page(survey), 1u);
    }
  }
}

TEST_F(SurveyChoices, IssuesSubmitStaysDisabledUntilABoxIsCheckedOrTextTyped) {
  PxBehav_Survey* survey = show_survey();
  ASSERT_NE(survey, nullptr);
  engine_click(active_id(1, position_of(survey, 1, 15)).c_str());
  ASSERT_EQ(shown_page(survey), 9u);
  EXPECT_EQ(text(L"btn_send_9"), L"SUBMIT AND CONTINUE");
  EXPECT_TRUE(has(L"btn_send_9", "disabled"));
  const std::wstring box = checkbox_id(9, position_of(survey, 9, 16));
  engine_click(box.c_str());
  EXPECT_FALSE(has(L"btn_send_9", "disabled")) << "a checked box";
  engine_click(box.c_str());
  EXPECT_TRUE(has(L"btn_send_9", "disabled")) << "unchecked again";

  // A person types into the text box.
  person_click(L"page_answer_9");
  ASSERT_TRUE(plx::setup_testing::input_taken(plx::platform::detail::deliver_keys(hwnd(), "why")));
  EXPECT_TRUE(eventually([&] { return value(L"page_answer_9") == L"why"; }));
  EXPECT_TRUE(eventually([&] { return !has(L"btn_send_9", "disabled"); })) << "typed text";
  ASSERT_TRUE(plx::setup_testing::input_taken(plx::platform::detail::deliver_keys(hwnd(), "{BACKSPACE}{BACKSPACE}{BACKSPACE}")));
  EXPECT_TRUE(eventually([&] { return has(L"btn_send_9", "disabled"); })) << "the text removed";
}

// A screen reader is a process of the machine under the reader's image name.
class SurveyWithScreenReader : public survey_page_test {
 protected:
  void install_engine() override {
    survey_page_test::install_engine();
    reader_.start(machine());
  }
  void TearDown() override {
    survey_page_test::TearDown();
    reader_.stop();
  }
  plx::setup_testing::running_screen_reader reader_;
};

TEST_F(SurveyWithScreenReader, TheSubmitButtonIsEnabledWithoutAnAnswer) {
  std::int32_t code = 0;
  gui([&] { store().notify->SgnIsScreenReaderActive(&code); });
  ASSERT_GT(code, 1) << "the engine sees the reader";
  PxBehav_Survey* survey = show_survey();
  ASSERT_NE(survey, nullptr);
  engine_click(active_id(1, position_of(survey, 1, 15)).c_str());
  ASSERT_EQ(shown_page(survey), 9u);
  EXPECT_FALSE(has(L"btn_send_9", "disabled"));
}

struct entry_case {
  const char* name;
  std::int32_t before;  // the page shown before the survey again
  bool restarts;
};

void PrintTo(const entry_case& c, std::ostream* out) { *out << c.name; }

class SurveyEntry : public SurveyChoices, public ::testing::WithParamInterface<entry_case> {};

TEST_P(SurveyEntry, ANewSurveyStartsOnlyWhenComingFromTheActionOrProgressPage) {
  const entry_case& r = GetParam();
  PxBehav_Survey* survey = show_survey();
  ASSERT_NE(survey, nullptr);
  engine_click(active_id(1, position_of(survey, 1, 10)).c_str());
  ASSERT_EQ(shown_page(survey), 7u);
  const std::string session = survey->SessionId();
  if (r.before != plx::mervik::kPageSurvey) show(r.before);
  survey = show_survey();
  ASSERT_NE(survey, nullptr);
  EXPECT_EQ(survey->SessionId() != session, r.restarts);
  EXPECT_EQ(shown_page(survey), r.restarts ? 1u : 7u);
  EXPECT_EQ(survey->History().size(), r.restarts ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Pages, SurveyEntry,
                         ::testing::Values(entry_case{"Reload", plx::mervik::kPageSurvey, false},
                                           entry_case{"FromAction", plx::mervik::kPageAction, true},
                                           entry_case{"FromOutro", plx::mervik::kPageOutro, false},
                                           entry_case{"FromProgress", plx::mervik::kPageProgress, true}),
                         [](const ::testing::TestParamInfo<entry_case>& info) { return std::string(info.param.name); });

}  // namespace
