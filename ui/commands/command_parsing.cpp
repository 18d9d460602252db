#include "ui/commands/command_parsing.h"

#include <array>
#include <exception>
#include <utility>

#include <boost/regex.hpp>

#include "framework/strings/wide_text.h"

namespace plx::ui::commands {
namespace {

struct LegacyRow {
  const wchar_t* pattern;
  const wchar_t* replacement;
};

// In the order they are tried.
constexpr std::array<LegacyRow, 5> kLegacyRows{{
    {L"[\\{]?load_page\\:page_home[\\}]?", L"load_page:page_status"},
    {L".*\\{load_page\\:page_update\\}\\{click_button\\:\\#update_program\\}", L"update_program"},
    {L".*shred_start\\:.+", L"load_page:page_shredder"},
    {L"behavior:Behav_PasswordChanger:switch_to_account_login", L"behavior:Behav_TethraSetup:switch_to_account_login"},
    {L"show_chromium_dialog\\(element=268.+", L"tethra_setup"},
}};

// Boost's "." outside a class skips its own set of separators (form feed and U+0085 among them, and every
// character whose low 16 bits are U+2028 or U+2029); the ECMAScript dot skips exactly the four line
// terminators, so each unescaped dot outside a class becomes that class.
std::wstring WithEcmaScriptDots(std::wstring_view pattern) {
  std::wstring result;
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const wchar_t c = pattern[i];
    if (c == L'\\' && i + 1 < pattern.size()) {
      result += c;
      result += pattern[++i];
    } else if (c == L'[') {
      in_class = true;
      result += c;
    } else if (c == L']') {
      in_class = false;
      result += c;
    } else if (c == L'.' && !in_class) {
      result += L"[^\\n\\r\\x{2028}\\x{2029}]";
    } else {
      result += c;
    }
  }
  return result;
}

const std::vector<boost::wregex>& LegacyPatterns() {
  static const std::vector<boost::wregex> patterns = [] {
    std::vector<boost::wregex> compiled;
    for (const LegacyRow& row : kLegacyRows) {
      compiled.emplace_back(WithEcmaScriptDots(row.pattern), boost::regex_constants::ECMAScript);
    }
    return compiled;
  }();
  return patterns;
}

bool FullMatch(const std::wstring& text, const boost::wregex& pattern) {
  try {
    return boost::regex_match(text, pattern);
  } catch (const std::exception&) {
    // Boost gives up on a match whose cost passes its bound; the text then stays as written.
    return false;
  }
}

}  // namespace

std::wstring RewriteLegacyCommand(const std::wstring& text) {
  const std::vector<boost::wregex>& patterns = LegacyPatterns();
  for (std::size_t row = 0; row < patterns.size(); ++row) {
    if (FullMatch(text, patterns[row])) return kLegacyRows[row].replacement;
  }
  return text;
}

std::vector<std::wstring> SplitQuoted(std::wstring_view text, wchar_t separator) {
  std::vector<std::wstring> pieces;
  std::size_t i = 0;
  while (i < text.size()) {
    std::wstring piece;
    if (text[i] == L'`') {
      const std::size_t close = text.find(L'`', i + 1);
      const std::size_t end = close == std::wstring_view::npos ? text.size() : close;
      piece.assign(text.substr(i + 1, end - i - 1));
      i = close == std::wstring_view::npos ? text.size() : close + 1;
    }
    const std::size_t next = std::min(text.find(separator, i), text.size());
    piece.append(text.substr(i, next - i));
    i = next + 1;
    if (!piece.empty()) pieces.push_back(std::move(piece));
  }
  return pieces;
}

void ParseParameterList(std::wstring_view list, std::map<std::wstring, std::wstring>& parameters) {
  for (const std::wstring& item : SplitQuoted(list, L',')) {
    std::vector<std::wstring> pieces = SplitQuoted(item, L'=');
    if (pieces.empty()) continue;
    const std::wstring value = plx::strings::JoinWide(pieces.begin() + 1, pieces.end(), L"=");
    parameters[pieces.front()] = value;
  }
}

}  // namespace plx::ui::commands
