// The survey's page table, its shuffle and the markup of its pages.
#include "ui/setup/pages/survey/survey_pages.h"

#include <cwctype>
#include <utility>

#include <openssl/rand.h>

namespace plx::survey {

namespace {

using Kind = SurveyAnswerKind;

constexpr std::uint32_t kSomethingElse = 2152;
constexpr std::uint32_t kPleaseType = 2128;
constexpr std::uint32_t kSubmit = 2136;
constexpr std::uint32_t kMaybeWeCanHelp = 2126;
constexpr std::int32_t kElseValue = 42;

// One table row: whether it is shuffled and for which editions it exists.
enum class Only { all, base, other };
struct Row {
  SurveyAnswer answer;
  bool shuffled = false;
  Only only = Only::all;
};

SurveyAnswer Arrow(std::uint32_t text, std::uint32_t next, std::string name, std::int32_t value) {
  return {Kind::Arrow, text, {}, next, std::move(name), value};
}
SurveyAnswer Box(std::uint32_t text, std::int32_t value) { return {Kind::Checkbox, text, {}, 0, "issues", value}; }
SurveyAnswer Of(Kind kind, std::uint32_t text = 0, std::string name = {}, std::int32_t value = 0) {
  return {kind, text, {}, 0, std::move(name), value};
}

// The shuffled rows first, in table order, then the rest; rows of other editions left out.
std::vector<SurveyAnswer> Entries(const std::vector<Row>& rows, bool base, std::mt19937& generator) {
  std::vector<SurveyAnswer> shuffled;
  std::vector<SurveyAnswer> after;
  for (const Row& row : rows) {
    if ((row.only == Only::base && !base) || (row.only == Only::other && base)) continue;
    (row.shuffled ? shuffled : after).push_back(row.answer);
  }
  for (std::size_t i = 1; i < shuffled.size(); ++i) {
    std::uniform_int_distribution<std::size_t> pick(0, i);
    std::swap(shuffled[i], shuffled[pick(generator)]);
  }
  shuffled.insert(shuffled.end(), after.begin(), after.end());
  return shuffled;
}

std::vector<Row> FreeText(std::string send_name) {
  return {{Of(Kind::Text, kPleaseType)}, {Of(Kind::TextArea)}, {Of(Kind::Send, kSubmit, std::move(send_name), kElseValue)}};
}

std::wstring Escaped(const std::wstring& text) {
  std::wstring out;
  for (const wchar_t c : text) {
    switch (c) {
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'&': out += L"&amp;"; break;
      case L'"': out += L"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::wstring WithProduct(std::wstring text, const std::wstring& product) {
  if (const auto at = text.find(L"{}"); at != std::wstring::npos) text.replace(at, 2, product);
  return text;
}

std::wstring Number(std::uint32_t n) { return std::to_wstring(n); }

}  // namespace

bool IsBaseEdition(std::int32_t edition) { return edition == 1 || edition == 15 || edition == 21 || edition == 23; }

std::mt19937 SeededGenerator() {
  std::uint32_t seed = 0;
  // A failed draw keeps the seed 0: the order is then fixed, never a fault.
  RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed);
  return std::mt19937(seed);
}

SurveyPages BuildSurveyPages(std::int32_t edition, std::mt19937& generator) {
  const bool base = IsBaseEdition(edition);
  SurveyPages pages;
  pages[1] = {2105, 2125, "survey-overview",
              Entries({{Arrow(2145, 2, "", 1), true},
                       {Arrow(2147, 0, "never_installed", 4), true, Only::base},
                       {Arrow(2148, 5, "", 5), true},
                       {Arrow(2149, 7, "", 10), true},
                       {Arrow(2150, 9, "", 15), true},
                       {Arrow(2151, 0, "popups", 19), true},
                       {Arrow(kSomethingElse, 10, "", kElseValue)}},
                      base, generator)};
  pages[2] = {2106, kMaybeWeCanHelp, "survey-reinstall",
              Entries({{Arrow(2153, 0, "reinstall_same", 2), true}, {Arrow(2154, 0, "reinstall_other", 3), true}}, base,
                      generator)};
  pages[5] = {2111, kMaybeWeCanHelp, "survey-noneed",
              Entries({{Arrow(2166, 0, "noneed_value", 6), true},
                       {Arrow(2167, 0, "noneed_how_use", 7), true, Only::base},
                       {Arrow(2168, 0, "noneed_fix_problem", 8), true},
                       {Arrow(2169, 0, "noneed_security_products", 5), true},
                       {Arrow(2170, 0, "noneed_defender", 9), true},
                       {Arrow(2163, 0, "noneed_expensive", 21), true, Only::other},
                       {Arrow(2174, 0, "noneed_useful", 22), true, Only::other},
                       {Arrow(kSomethingElse, 6, "", kElseValue)}},
                      base, generator)};
  pages[6] = {2114, 0, "survey-else", Entries(FreeText("noneed_other"), base, generator), true};
  pages[7] = {2107, kMaybeWeCanHelp, "survey-expectation",
              Entries({{Arrow(2155, 0, "didnt_work_fp", 11), true},
                       {Arrow(2156, 0, "didnt_work_internet", 12), true},
                       {Arrow(2157, 0, "didnt_work_threats", 13), true},
                       {Arrow(2158, 0, "didnt_work_difficult", 14), true},
                       {Arrow(kSomethingElse, 8, "", kElseValue)}},
                      base, generator)};
  pages[8] = {2109, 0, "survey-else", Entries(FreeText("didnt_work_other"), base, generator), true};
  pages[9] = {2108, 2127, "survey-issue",
              Entries({{Box(2159, 16), true},
                       {Box(2160, 17), true},
                       {Box(2161, 12), true},
                       {Box(2162, 18), true},
                       {Of(Kind::Text, 2171)},
                       {Of(Kind::TextArea)},
                       {Of(Kind::Send, kSubmit, "issues_other", kElseValue)}},
                      base, generator),
              true};
  pages[10] = {2109, 0, "survey-else", Entries(FreeText("other"), base, generator), true};
  pages[kWaitingPage] = {2117, 2129, "", Entries({{Of(Kind::Progress)}, {Of(Kind::Send, 2137)}}, base, generator)};
  return pages;
}

std::wstring EntryText(const SurveyAnswer& answer, const MarkupTexts& texts) {
  std::wstring text = answer.text_id != 0 && texts.load ? texts.load(answer.text_id) : std::wstring();
  if (text.empty()) text = answer.text;
  return WithProduct(text, texts.product);
}

std::wstring BuildSurveyMarkup(const SurveyPages& pages, const MarkupTexts& texts) {
  const auto load = [&](std::uint32_t id) { return id != 0 && texts.load ? WithProduct(texts.load(id), texts.product) : std::wstring(); };
  std::wstring html;
  for (const auto& [number, page] : pages) {
    const std::wstring p = Number(number);
    html += L"<div class=\"block\" id=\"block_" + p + L"\">";
    const std::wstring title = page.title != 0 ? load(page.title) : std::wstring(L" ");
    html += L"<div class=\"hd\" role=\"text\">" + Escaped(title) + L"</div>";
    if (page.description != 0) html += L"<div class=\"ds\" role=\"text\">" + Escaped(load(page.description)) + L"</div>";
    const bool back_hidden = number == kFirstPage || number == kWaitingPage || !texts.debug;
    html += L"<div class=\"subblock_1\"><div class=\"subblock_2\"><div class=\"btn_arrow_back\" id=\"btn_back_" + p +
            L"\" acc_text=\"" + Escaped(texts.back) + L"\"" + (back_hidden ? L" hidden" : L"") + L"></div></div></div>";
    html += L"<div class=\"subblock_3\">";
    for (std::size_t i = 0; i < page.answers.size(); ++i) {
      const SurveyAnswer& answer = page.answers[i];
      const std::wstring n = Number(static_cast<std::uint32_t>(i + 1));
      const std::wstring text = Escaped(EntryText(answer, texts));
      if (i > 0) html += L"<div class=\"spacer\"></div>";
      switch (answer.kind) {
        case Kind::Arrow:
          html += L"<div id=\"btn_active_" + p + L"_" + n + L"\" class=\"btn_with_arrow\"><div class=\"btn_text\">" + text +
                  L"</div><div class=\"btn_arrow\"></div></div>";
          break;
        case Kind::Checkbox:
          html += L"<div class=\"btn_with_checkbox\"><widget id=\"btn_checkbox_" + p + L"_" + n +
                  L"\" type=\"checkbox\" class=\"btn_text\" acc_text=\"" + text + L"\">" + text + L"</widget></div>";
          break;
        case Kind::Text: html += L"<div role=\"text\" class=\"page_text\">" + text + L"</div>"; break;
        case Kind::TextArea: html += L"<textarea id=\"page_answer_" + p + L"\"></textarea>"; break;
        case Kind::Progress: html += L"<div class=\"unlimited_progress\"></div>"; break;
        case Kind::Send: {
          std::wstring upper = EntryText(answer, texts);
          // The process's locale (the C runtime's, as the program sets it) decides each letter's upper case.
          for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(c)));
          html += L"<div id=\"btn_send_" + p + L"\" class=\"btn_classic\">" + Escaped(upper) + L"</div>";
          break;
        }
      }
    }
    html += L"</div></div>";
  }
  return html;
}

}  // namespace plx::survey
