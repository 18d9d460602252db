// The selector parser: no recursion, every loop bounded by the text.
#include <cwctype>

#include "platform/base/wide.h"
#include "platform/htmlayout.h"
#include "platform/htmlayout/selectors/selector.h"

namespace plx::htmlayout {

namespace {

bool is_name_char(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
         c == L'_' || c > 0x7F;
}
bool is_space(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

struct pseudo {
  std::wstring_view name;
  simple_selector::kind_t kind;
  UINT bit;
};

constexpr pseudo k_pseudo[] = {
    {L"link", simple_selector::state, STATE_LINK},
    {L"hover", simple_selector::state, STATE_HOVER},
    {L"active", simple_selector::state, STATE_ACTIVE},
    {L"focus", simple_selector::state, STATE_FOCUS},
    {L"visited", simple_selector::state, STATE_VISITED},
    {L"current", simple_selector::state, STATE_CURRENT},
    {L"checked", simple_selector::state, STATE_CHECKED},
    {L"disabled", simple_selector::state, STATE_DISABLED},
    {L"readonly", simple_selector::state, STATE_READONLY},
    {L"expanded", simple_selector::state, STATE_EXPANDED},
    {L"collapsed", simple_selector::state, STATE_COLLAPSED},
    {L"popup", simple_selector::state, STATE_POPUP},
    {L"tab-focus", simple_selector::state, STATE_TABFOCUS},
    {L"enabled", simple_selector::enabled, 0},
    {L"first-child", simple_selector::first_child, 0},
    {L"last-child", simple_selector::last_child, 0},
    {L"empty", simple_selector::empty, 0},
    {L"root", simple_selector::root, 0},
};

class parser {
 public:
  explicit parser(std::wstring_view text) : in_(text) {}

  std::optional<selector_list> list() {
    selector_list out;
    for (;;) {
      skip_space();
      complex_selector item;
      if (!complex(item)) return std::nullopt;
      out.items.push_back(std::move(item));
      if (out.items.size() > k_max_list_items) return std::nullopt;
      skip_space();
      if (at_ == in_.size()) return out;
      if (in_[at_] != L',') return std::nullopt;
      ++at_;
    }
  }

 private:
  void skip_space() {
    while (at_ < in_.size() && is_space(in_[at_])) ++at_;
  }

  std::wstring name() {
    const std::size_t start = at_;
    while (at_ < in_.size() && is_name_char(in_[at_])) ++at_;
    return std::wstring(in_.substr(start, at_ - start));
  }

  bool complex(complex_selector& out) {
    wchar_t combinator = 0;
    for (;;) {
      compound_selector c;
      c.combinator = combinator;
      if (!compound(c, false)) return false;
      out.compounds.push_back(std::move(c));
      if (out.compounds.size() > k_max_compounds) return false;
      const std::size_t before = at_;
      skip_space();
      if (at_ == in_.size() || in_[at_] == L',') return true;
      if (in_[at_] == L'>' || in_[at_] == L'+' || in_[at_] == L'~') {
        combinator = in_[at_++];
        skip_space();
      } else if (at_ > before) {
        combinator = L' ';
      } else {
        return false;
      }
    }
  }

  // One compound: an optional type or "*", then ids, classes, attributes and pseudo-classes.
  bool compound(compound_selector& out, bool inside_not) {
    bool any = false;
    if (at_ < in_.size() && in_[at_] == L'*') {
      ++at_;
      any = true;
    } else if (at_ < in_.size() && is_name_char(in_[at_])) {
      out.parts.push_back({simple_selector::type, plx::platform::to_utf8(name()), {}, 0, 0});
      any = true;
    }
    while (at_ < in_.size()) {
      const wchar_t c = in_[at_];
      if (c == L'#' || c == L'.') {
        ++at_;
        std::wstring word = name();
        if (word.empty()) return false;
        out.parts.push_back(
            {c == L'#' ? simple_selector::id : simple_selector::class_name, {}, std::move(word), 0, 0});
      } else if (c == L'[') {
        if (!attribute(out)) return false;
      } else if (c == L':') {
        ++at_;
        std::wstring word = name();
        if (word == L"not" && !inside_not && at_ < in_.size() && in_[at_] == L'(') {
          ++at_;
          skip_space();
          compound_selector negated;
          if (!compound(negated, true)) return false;
          skip_space();
          if (at_ >= in_.size() || in_[at_] != L')') return false;
          ++at_;
          out.negations.push_back(std::move(negated));
        } else {
          bool known = false;
          for (const pseudo& p : k_pseudo)
            if (p.name == word) {
              out.parts.push_back({p.kind, {}, {}, 0, p.bit});
              known = true;
            }
          if (!known) return false;
        }
      } else {
        break;
      }
      any = true;
    }
    return any;
  }

  bool attribute(compound_selector& out) {
    ++at_;  // "["
    skip_space();
    simple_selector s{simple_selector::attribute, plx::platform::to_utf8(name()), {}, 0, 0};
    if (s.name.empty()) return false;
    skip_space();
    if (at_ < in_.size() && in_[at_] != L']') {
      const wchar_t c = in_[at_];
      if (c == L'=') {
        s.op = L'=';
        ++at_;
      } else if ((c == L'^' || c == L'$' || c == L'*' || c == L'~' || c == L'|') && at_ + 1 < in_.size() &&
                 in_[at_ + 1] == L'=') {
        s.op = c;
        at_ += 2;
      } else {
        return false;
      }
      skip_space();
      if (at_ < in_.size() && (in_[at_] == L'"' || in_[at_] == L'\'')) {
        const wchar_t quote = in_[at_++];
        const std::size_t end = in_.find(quote, at_);
        if (end == std::wstring_view::npos) return false;
        s.value = std::wstring(in_.substr(at_, end - at_));
        at_ = end + 1;
      } else {
        s.value = name();
        if (s.value.empty()) return false;
      }
      skip_space();
    }
    if (at_ >= in_.size() || in_[at_] != L']') return false;
    ++at_;
    out.parts.push_back(std::move(s));
    return true;
  }

  std::wstring_view in_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<selector_list> parse_selector(std::wstring_view text) {
  if (text.size() > k_max_selector_text) return std::nullopt;
  return parser(text).list();
}

}  // namespace plx::htmlayout
