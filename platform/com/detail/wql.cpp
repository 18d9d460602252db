#include "platform/com/detail/wql.h"

#include <cwctype>

namespace plx::platform::detail {

namespace {

struct token {
  enum kind { word, text, equals, star, end } what;
  std::wstring value;
};

bool word_char(wchar_t c) { return std::iswalnum(c) || c == L'_'; }

std::optional<std::vector<token>> tokenize(const std::wstring& s) {
  std::vector<token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const wchar_t c = s[i];
    if (std::iswspace(c)) {
      ++i;
    } else if (c == L'=') {
      out.push_back({token::equals, L"="});
      ++i;
    } else if (c == L'*') {
      out.push_back({token::star, L"*"});
      ++i;
    } else if (c == L'\'' || c == L'"') {
      const std::size_t close = s.find(c, i + 1);
      if (close == std::wstring::npos) return std::nullopt;
      out.push_back({token::text, s.substr(i + 1, close - i - 1)});
      i = close + 1;
    } else if (word_char(c)) {
      std::size_t j = i;
      while (j < s.size() && word_char(s[j])) ++j;
      out.push_back({token::word, s.substr(i, j - i)});
      i = j;
    } else {
      return std::nullopt;
    }
  }
  out.push_back({token::end, L""});
  return out;
}

bool keyword(const token& t, const wchar_t* name) { return t.what == token::word && wql_same_text(t.value, name); }

}  // namespace

bool wql_same_text(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

std::optional<wql_query> parse_wql(const std::wstring& text) {
  const auto tokens = tokenize(text);
  if (!tokens) return std::nullopt;
  const std::vector<token>& t = *tokens;
  if (t.size() < 5 || !keyword(t[0], L"SELECT") || t[1].what != token::star || !keyword(t[2], L"FROM") ||
      t[3].what != token::word) {
    return std::nullopt;
  }
  wql_query query;
  query.class_name = t[3].value;
  std::size_t i = 4;
  if (t[i].what == token::end) return query;
  if (!keyword(t[i], L"WHERE")) return std::nullopt;
  ++i;
  auto operand = [&](wql_operand& o) {
    if (t[i].what == token::text) {
      o = {false, t[i].value};
    } else if (t[i].what == token::word && !keyword(t[i], L"AND") && !keyword(t[i], L"OR")) {
      o = {true, t[i].value};
    } else {
      return false;
    }
    ++i;
    return true;
  };
  query.where.emplace_back();
  for (;;) {
    wql_operand left, right;
    if (!operand(left) || t[i].what != token::equals) return std::nullopt;
    ++i;
    if (!operand(right)) return std::nullopt;
    query.where.back().emplace_back(std::move(left), std::move(right));
    if (t[i].what == token::end) return query;
    if (keyword(t[i], L"OR")) {
      query.where.emplace_back();
    } else if (!keyword(t[i], L"AND")) {
      return std::nullopt;
    }
    ++i;
  }
}

bool wql_matches(const wql_query& query,
                 const std::function<std::optional<std::wstring>(const std::wstring&)>& property) {
  if (query.where.empty()) return true;
  auto value = [&](const wql_operand& o) -> std::optional<std::wstring> {
    return o.is_property ? property(o.text) : std::optional<std::wstring>(o.text);
  };
  for (const auto& all : query.where) {
    bool holds = true;
    for (const auto& [left, right] : all) {
      const auto a = value(left), b = value(right);
      if (!a || !b || !wql_same_text(*a, *b)) {
        holds = false;
        break;
      }
    }
    if (holds) return true;
  }
  return false;
}

}  // namespace plx::platform::detail
