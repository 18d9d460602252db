// The survey's page table and markup without a window: the entries each edition gets, the shuffle that keeps
// "Something else" and the free-text entries in place, the back arrows by the debug switch, the send buttons'
// upper case, texts with markup characters, and the post-survey answer's action.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/pages/survey/survey_pages.h"
#include "ui/setup/pages/survey/survey_result.h"

namespace {

using plx::survey::SurveyAnswerKind;
using plx::survey::SurveyPages;

std::vector<std::int32_t> Values(const SurveyPages& pages, std::uint32_t page) {
  std::vector<std::int32_t> values;
  for (const auto& answer : pages.at(page).answers) values.push_back(answer.value);
  return values;
}

std::vector<std::int32_t> Sorted(std::vector<std::int32_t> values) {
  std::sort(values.begin(), values.end());
  return values;
}

TEST(SurveyPages, EachEditionGetsItsOwnChoicesAndSomethingElseLast) {
  struct row {
    std::int32_t edition;
    std::vector<std::int32_t> first_page;  // sorted, without "Something else"
    std::vector<std::int32_t> no_need;
  };
  const row rows[] = {
      {1, {1, 4, 5, 10, 15, 19}, {5, 6, 7, 8, 9}},
      {15, {1, 4, 5, 10, 15, 19}, {5, 6, 7, 8, 9}},
      {21, {1, 4, 5, 10, 15, 19}, {5, 6, 7, 8, 9}},
      {23, {1, 4, 5, 10, 15, 19}, {5, 6, 7, 8, 9}},
      {2, {1, 5, 10, 15, 19}, {5, 6, 8, 9, 21, 22}},
      {14, {1, 5, 10, 15, 19}, {5, 6, 8, 9, 21, 22}},
      {-1, {1, 5, 10, 15, 19}, {5, 6, 8, 9, 21, 22}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.edition);
    std::mt19937 generator(7);
    const SurveyPages pages = plx::survey::BuildSurveyPages(r.edition, generator);
    for (const auto& [page, expected] : {std::pair{1u, r.first_page}, std::pair{5u, r.no_need}}) {
      std::vector<std::int32_t> values = Values(pages, page);
      ASSERT_FALSE(values.empty());
      EXPECT_EQ(values.back(), 42) << "Something else is last on page " << page;
      EXPECT_EQ(pages.at(page).answers.back().text_id, 2152u);
      values.pop_back();
      EXPECT_EQ(Sorted(values), expected) << "page " << page;
    }
  }
}

TEST(SurveyPages, TheShuffleMovesOnlyTheShuffledEntries) {
  std::set<std::vector<std::int32_t>> first_orders;
  for (std::uint32_t seed = 0; seed < 40; ++seed) {
    std::mt19937 generator(seed);
    const SurveyPages pages = plx::survey::BuildSurveyPages(1, generator);
    first_orders.insert(Values(pages, 1));
    const auto& issues = pages.at(9).answers;
    ASSERT_EQ(issues.size(), 7u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(issues[i].kind, SurveyAnswerKind::Checkbox);
    EXPECT_EQ(issues[4].kind, SurveyAnswerKind::Text);
    EXPECT_EQ(issues[5].kind, SurveyAnswerKind::TextArea);
    EXPECT_EQ(issues[6].name, "issues_other");
    for (const std::uint32_t free_text : {6u, 8u, 10u}) {
      const auto& answers = pages.at(free_text).answers;
      ASSERT_EQ(answers.size(), 3u);
      EXPECT_EQ(answers[2].kind, SurveyAnswerKind::Send);
    }
    EXPECT_EQ(pages.at(10).answers[2].name, "other");
    EXPECT_EQ(pages.at(6).answers[2].name, "noneed_other");
    EXPECT_EQ(pages.at(8).answers[2].name, "didnt_work_other");
  }
  EXPECT_GT(first_orders.size(), 10u) << "the seeds give other orders";
  std::mt19937 a(99);
  std::mt19937 b(99);
  EXPECT_EQ(Values(plx::survey::BuildSurveyPages(1, a), 1), Values(plx::survey::BuildSurveyPages(1, b), 1))
      << "one generator state, one order";
}

plx::survey::MarkupTexts Texts(bool debug) {
  plx::survey::MarkupTexts texts;
  texts.load = [](std::uint32_t id) -> std::wstring {
    if (id == 2136) return L"Submit and continue";
    if (id == 2105) return L"Why <leave> & go?";
    if (id == 2159) return L"{} slowed \"it\"";
    return L"text " + std::to_wstring(id);
  };
  texts.product = L"Dorad";
  texts.back = L"Back";
  texts.debug = debug;
  return texts;
}

bool BackHidden(const std::wstring& html, std::uint32_t page) {
  const std::wstring id = L"id=\"btn_back_" + std::to_wstring(page) + L"\"";
  const std::size_t at = html.find(id);
  EXPECT_NE(at, std::wstring::npos) << page;
  const std::size_t end = html.find(L'>', at);
  return html.substr(at, end - at).find(L" hidden") != std::wstring::npos;
}

TEST(SurveyMarkup, BackArrowsShowOnlyWithTheDebugSwitchAndNeverOnTheFirstOrWaitingPage) {
  std::mt19937 generator(1);
  const SurveyPages pages = plx::survey::BuildSurveyPages(1, generator);
  const std::wstring off = plx::survey::BuildSurveyMarkup(pages, Texts(false));
  const std::wstring on = plx::survey::BuildSurveyMarkup(pages, Texts(true));
  for (const auto& [page, unused] : pages) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(BackHidden(off, page));
    EXPECT_EQ(BackHidden(on, page), page == 1 || page == 20);
  }
}

TEST(SurveyMarkup, TextsAreEscapedNamedAndTheSendButtonsUpperCase) {
  std::mt19937 generator(1);
  const std::wstring html = plx::survey::BuildSurveyMarkup(plx::survey::BuildSurveyPages(1, generator), Texts(false));
  EXPECT_NE(html.find(L"Why &lt;leave&gt; &amp; go?"), std::wstring::npos);
  EXPECT_NE(html.find(L"acc_text=\"Dorad slowed &quot;it&quot;\""), std::wstring::npos);
  EXPECT_NE(html.find(L"<div id=\"btn_send_9\" class=\"btn_classic\">SUBMIT AND CONTINUE</div>"), std::wstring::npos);
  EXPECT_NE(html.find(L"<textarea id=\"page_answer_10\"></textarea>"), std::wstring::npos);
  EXPECT_EQ(html.find(L"page_answer_1\""), std::wstring::npos) << "page 1 has no text area";
  EXPECT_LT(html.find(L"id=\"block_1\""), html.find(L"id=\"block_20\"")) << "ascending page order";
}

TEST(SurveyResult, OnlyTheStringActionOfAnAnsweredObjectCounts) {
  struct row {
    const char* name;
    bool answered;
    const char* json;  // null: null value
    std::string action;
    UINT broadcast;
  };
  const row rows[] = {
      {"close-silent", true, R"({"action": "close-silent"})", "close-silent", 13013},
      {"uninstall", true, R"({"action": "uninstall", "x": 1})", "uninstall", 13015},
      {"another text", true, R"({"action": "show"})", "show", 0},
      {"the call failed", false, R"({"action": "close-silent"})", "uninstall", 13015},
      {"no action", true, R"({"result": "close-silent"})", "uninstall", 13015},
      {"a number", true, R"({"action": 1})", "uninstall", 13015},
      {"not an object", true, R"(["action", "close-silent"])", "uninstall", 13015},
      {"upper case", true, R"({"action": "Close-Silent"})", "Close-Silent", 0},
      {"null", true, nullptr, "uninstall", 13015},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    Json::Value output;
    if (r.json) {
      Json::CharReaderBuilder builder;
      std::string errors;
      const std::string text = r.json;
      const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &output, &errors));
    }
    const std::string action = plx::survey::SurveyResultAction(r.answered, output);
    EXPECT_EQ(action, r.action);
    EXPECT_EQ(plx::survey::SurveyResultBroadcast(action), r.broadcast);
  }
}

}  // namespace
