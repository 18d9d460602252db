// The CSS reader: one pass over the text with an explicit position; blocks nested inside a rule or an
// at-rule are skipped by counting braces, so no input depth reaches the stack.
#include <algorithm>

#include "platform/htmlayout/styles/style_sheet.h"

namespace plx::htmlayout {

namespace {

bool is_space(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }
bool is_ident(wchar_t c) {
  // "!" belongs to names because the script properties `assigned!` and `click!` end in it.
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_' ||
         c == L'!';
}

std::wstring_view trim(std::wstring_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A character outside ASCII becomes "?", which is_ident refuses, so a property name containing one
// is dropped by parse_declarations and does not collide with a real name.
std::string lower_ascii(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s)
    out += (c >= L'A' && c <= L'Z') ? static_cast<char>(c - L'A' + L'a') : c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

class reader {
 public:
  // Text past k_max_sheet_text is cut off. The reader keeps a view and no copy, so the text must
  // outlive it.
  explicit reader(std::wstring_view text) : in_(text.substr(0, std::min(text.size(), k_max_sheet_text))) {}

  // Each round either consumes something or ends, and a bad rule costs only itself. For "p{x:1}"
  // the prelude is "p", the body runs from 2 to 5 and reading goes on at 6.
  style_sheet sheet() {
    style_sheet out;
    for (;;) {
      skip_blank();
      if (at_ >= in_.size()) break;
      const wchar_t c = in_[at_];
      if (c == L'}' || c == L';') {  // stray: skipped
        ++at_;
        continue;
      }
      if (c == L'@') {
        skip_at_rule();
        continue;
      }
      const std::size_t prelude_start = at_;
      if (!find_top_level(L'{')) break;  // a selector without a block ends the sheet
      const std::wstring prelude = without_comments(in_.substr(prelude_start, at_ - prelude_start));
      ++at_;
      const std::size_t body_start = at_;
      const std::size_t body_end = block_end();
      const std::wstring_view body = in_.substr(body_start, body_end - body_start);
      // Moved past the block before the rule is judged, so each `continue` below resumes at the
      // next rule. The bound is for an unclosed block, where body_end is already the end of the
      // text.
      at_ = std::min(body_end + 1, in_.size());
      // Past the limit, rules are still scanned but no longer stored.
      if (out.rules.size() >= k_max_rules) continue;
      style_rule rule;
      // One selector that cannot be parsed drops the whole rule, including its other alternatives.
      if (!read_selectors(trim(prelude), rule)) continue;
      rule.declarations = parse_declarations(body);
      out.rules.push_back(std::move(rule));
    }
    return out;
  }

 private:
  // Blanks and comments.
  void skip_blank() {
    for (;;) {
      while (at_ < in_.size() && is_space(in_[at_])) ++at_;
      if (at_ + 1 < in_.size() && in_[at_] == L'/' && in_[at_ + 1] == L'*') {
        const std::size_t end = in_.find(L"*/", at_ + 2);
        // An unclosed comment swallows the rest of the text.
        at_ = end == std::wstring_view::npos ? in_.size() : end + 2;
        continue;
      }
      return;
    }
  }

  // Moves to the next `wanted` outside strings and comments; false at the end of the text.
  bool find_top_level(wchar_t wanted) {
    while (at_ < in_.size()) {
      const wchar_t c = in_[at_];
      if (c == wanted) return true;
      if (c == L'"' || c == L'\'') {
        // Jumps over the whole string, so a brace inside quotes is not taken for the start of a
        // block.
        const std::size_t end = in_.find(c, at_ + 1);
        at_ = end == std::wstring_view::npos ? in_.size() : end + 1;
      } else if (c == L'/' && at_ + 1 < in_.size() && in_[at_ + 1] == L'*') {
        skip_blank();
      } else {
        ++at_;
      }
    }
    return false;
  }

  // The position of the brace closing the block that starts at at_ (the text's end when unclosed).
  std::size_t block_end() {
    // Starts at 1 because the caller has already stepped over the opening brace. In `a{b{}c}` the
    // inner pair goes to 2 and back to 1, and the last brace brings 0.
    std::size_t depth = 1;
    std::size_t i = at_;
    while (i < in_.size()) {
      const wchar_t c = in_[i];
      if (c == L'"' || c == L'\'') {
        const std::size_t end = in_.find(c, i + 1);
        i = end == std::wstring_view::npos ? in_.size() : end + 1;
        continue;
      }
      if (c == L'/' && i + 1 < in_.size() && in_[i + 1] == L'*') {
        const std::size_t end = in_.find(L"*/", i + 2);
        i = end == std::wstring_view::npos ? in_.size() : end + 2;
        continue;
      }
      if (c == L'{') ++depth;
      if (c == L'}' && --depth == 0) return i;
      ++i;
    }
    return in_.size();
  }

  // An at-rule: up to its ";" or through its block.
  void skip_at_rule() {
    while (at_ < in_.size() && in_[at_] != L';' && in_[at_] != L'{') ++at_;
    if (at_ >= in_.size()) return;
    if (in_[at_] == L';') {
      ++at_;
      return;
    }
    ++at_;
    // The block goes unread as a whole, so rules nested in it, as in `@media`, do not enter the
    // sheet.
    at_ = std::min(block_end() + 1, in_.size());
  }

  std::wstring without_comments(std::wstring_view s) {
    std::wstring out;
    for (std::size_t i = 0; i < s.size();) {
      if (s[i] == L'/' && i + 1 < s.size() && s[i + 1] == L'*') {
        const std::size_t end = s.find(L"*/", i + 2);
        i = end == std::wstring_view::npos ? s.size() : end + 2;
        out += L' ';
      } else {
        out += s[i++];
      }
    }
    return out;
  }

  static bool read_selectors(std::wstring_view prelude, style_rule& rule) {
    const std::optional<selector_list> list = parse_selector(prelude);
    if (!list || list->items.empty()) return false;
    // Each alternative of a comma list becomes an item with its own specificity, which lets the
    // cascade use the strongest one that matches an element.
    for (const complex_selector& c : list->items) rule.items.push_back({selector_list{{c}}, specificity_of(c)});
    return true;
  }

  std::wstring_view in_;
  std::size_t at_ = 0;
};

// Whether the text after a ";" in a script value begins a new declaration ("name:") or ends the block.
bool declaration_follows(std::wstring_view rest) {
  // In `f(1); g(2)` the word after ";" is followed by "(", so the script goes on; in `f(1); color:
  // red` it is followed by ":", so the script ends. Only blanks after the ";" end it as well.
  std::size_t i = 0;
  while (i < rest.size() && is_space(rest[i])) ++i;
  if (i == rest.size()) return true;
  const std::size_t name_start = i;
  while (i < rest.size() && is_ident(rest[i])) ++i;
  if (i == name_start) return false;
  while (i < rest.size() && is_space(rest[i])) ++i;
  return i < rest.size() && rest[i] == L':';
}

}  // namespace

unsigned specificity_of(const complex_selector& s) {
  unsigned ids = 0, classes = 0, types = 0;
  auto count = [&](const compound_selector& c) {
    for (const simple_selector& p : c.parts) {
      if (p.kind == simple_selector::id)
        ++ids;
      else if (p.kind == simple_selector::type)
        ++types;
      else
        ++classes;
    }
  };
  for (const compound_selector& c : s.compounds) {
    count(c);
    // The parts inside a negation count like any others, while the negation itself adds nothing.
    for (const compound_selector& n : c.negations) count(n);
  }
  // One byte for each kind, ids highest: one id, one class and one type give 65536 + 256 + 1 =
  // 65793. The cap at 255 keeps 256 classes from carrying over into the ids.
  return std::min(ids, 255u) << 16 | std::min(classes, 255u) << 8 | std::min(types, 255u);
}

style_sheet parse_style_sheet(std::wstring_view text) { return reader(text).sheet(); }

// Used both for the block of a rule and for a `style` attribute. A declaration that cannot be used
// is left out and reading continues with the next.
std::vector<declaration> parse_declarations(std::wstring_view text) {
  std::vector<declaration> out;
  text = text.substr(0, std::min(text.size(), k_max_sheet_text));
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (is_space(text[at]) || text[at] == L';')) ++at;
    if (at + 1 < text.size() && text[at] == L'/' && text[at + 1] == L'*') {
      const std::size_t end = text.find(L"*/", at + 2);
      at = end == std::wstring_view::npos ? text.size() : end + 2;
      continue;
    }
    if (at >= text.size()) break;
    const std::size_t name_start = at;
    while (at < text.size() && text[at] != L':' && text[at] != L';') ++at;
    // The position stays on the ";", which the start of the next round skips.
    if (at >= text.size() || text[at] == L';') continue;  // no ":": not a declaration
    declaration d;
    d.name = lower_ascii(trim(text.substr(name_start, at - name_start)));
    ++at;
    const bool script = is_script_property(d.name);
    // The value: to the next ";" outside strings, parentheses and comments (for a script, to the ";" that
    // a new declaration follows).
    std::wstring value;
    // Depth of open parentheses; a ";" inside them belongs to the value, as in `url(a;b)`. A ")"
    // without a partner is ignored, so the depth never goes below 0.
    int parens = 0;
    while (at < text.size()) {
      const wchar_t c = text[at];
      if (c == L'"' || c == L'\'') {
        const std::size_t end = text.find(c, at + 1);
        const std::size_t stop = end == std::wstring_view::npos ? text.size() : end + 1;
        value.append(text.substr(at, stop - at));
        at = stop;
        continue;
      }
      if (c == L'/' && at + 1 < text.size() && text[at + 1] == L'*') {
        const std::size_t end = text.find(L"*/", at + 2);
        at = end == std::wstring_view::npos ? text.size() : end + 2;
        value += L' ';
        continue;
      }
      if (c == L'(') ++parens;
      if (c == L')' && parens > 0) --parens;
      if (c == L';' && parens == 0 && (!script || declaration_follows(text.substr(at + 1)))) break;
      value += c;
      ++at;
    }
    std::wstring_view v = trim(value);
    // 10 is the length of "!important"; the size test keeps the subtraction from wrapping on
    // shorter values. `red !IMPORTANT` becomes `red` with the flag set. Script values keep their
    // text untouched.
    if (!script && v.size() >= 10) {
      const std::wstring_view tail = v.substr(v.size() - 10);
      if (lower_ascii(tail) == "!important") {
        d.important = true;
        v = trim(v.substr(0, v.size() - 10));
      }
    }
    const bool name_ok = !d.name.empty() && std::all_of(d.name.begin(), d.name.end(), [](char ch) {
      return is_ident(static_cast<unsigned char>(ch));
    });
    // An empty value sets nothing, and one that is too long is dropped whole, not shortened.
    if (!name_ok || v.empty() || v.size() > k_max_value_text) continue;
    d.value = std::wstring(v);
    if (out.size() >= k_max_declarations) break;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace plx::htmlayout
