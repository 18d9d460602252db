// The uninstall survey's question pages: the page table (numbered pages, each with its heading, description,
// name and entries), built once per survey for the edition, its shuffled entries put into one random order
// for the survey's life, and the markup of all pages that the survey page shows inside its "main_block".
//
// Threading: a table is built on the GUI thread and then only read there; it holds no handles.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace plx::survey {

inline constexpr std::uint32_t kWaitingPage = 20;
inline constexpr std::uint32_t kFirstPage = 1;

enum class SurveyAnswerKind : std::int32_t { Arrow = 1, Checkbox = 2, Text = 3, TextArea = 4, Progress = 5, Send = 6 };

struct SurveyAnswer {
  SurveyAnswerKind kind = SurveyAnswerKind::Arrow;
  std::uint32_t text_id = 0;
  std::wstring text;  // used when the text id is 0 or gives an empty text
  std::uint32_t next_page = 0;
  std::string name;   // the action sent to the product as "p_scr"
  std::int32_t value = 0;
};

struct SurveyPage {
  std::uint32_t title = 0;
  std::uint32_t description = 0;
  std::string name;
  std::vector<SurveyAnswer> answers;
  bool update_send_button = false;  // on_show: the send button follows the answers
};

using SurveyPages = std::map<std::uint32_t, SurveyPage>;

// Edition codes 1, 15, 21 and 23.
bool IsBaseEdition(std::int32_t edition);

// The table for `edition`, its shuffled entries in an order drawn from `generator` (a Fisher-Yates shuffle:
// for each position from the second on, an index from 0 to it, then the two swap).
SurveyPages BuildSurveyPages(std::int32_t edition, std::mt19937& generator);
// A generator seeded with one 32-bit value of the system's cryptographic random source.
std::mt19937 SeededGenerator();

// The texts the markup shows: `load` answers the text of a string id in the current language (empty when
// unknown); `product` replaces the "{}" in a text.
struct MarkupTexts {
  std::function<std::wstring(std::uint32_t)> load;
  std::wstring product;
  std::wstring back;  // the back arrow's accessible text
  bool debug = false;
};
// The entry's shown text: its string (with the product's name) or its own text.
std::wstring EntryText(const SurveyAnswer& answer, const MarkupTexts& texts);
// The markup of every page in ascending page order.
std::wstring BuildSurveyMarkup(const SurveyPages& pages, const MarkupTexts& texts);

}  // namespace plx::survey
