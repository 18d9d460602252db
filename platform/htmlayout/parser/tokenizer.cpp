// The tokenizer of the page dialect.
#include "platform/htmlayout/parser/tokenizer.h"

#include "platform/htmlayout/parser/entities.h"
#include "platform/htmlayout/tree/element.h"

namespace plx::htmlayout {

namespace {

// Cuts page text into tokens on demand. next() looks at the character after a "<" to choose a
// reader, and each reader moves at_ past what it consumed. A start tag of style or script also
// sets raw_end_, which makes the following call take everything up to the matching end tag as
// plain text. Malformed input falls back to text or is skipped, and unfinished constructs end with
// the input.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Characters that end a name or a shorthand word inside a tag.
bool ends_word(char c) { return is_space(c) || c == '>' || c == '/' || c == '=' || c == '.' || c == '#'; }

// Merges repeated names without regard to case: <p.a class="b"> gives class "a b", the last id
// replaces earlier ones, and for other names the first value stays.
void add_attribute(token& t, std::string name, std::string value) {
  for (auto& [have, old] : t.attributes)
    if (same_name(have, name)) {
      if (same_name(name, "class") && !value.empty()) old += old.empty() ? value : " " + value;
      else if (same_name(name, "id")) old = std::move(value);  // the shorthand id wins, as the last written
      return;
    }
  t.attributes.emplace_back(std::move(name), std::move(value));
}

}  // namespace

bool is_void_tag(std::string_view tag) {
  for (std::string_view v : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                             "source", "track", "wbr", "frame"})
    if (same_name(tag, v)) return true;
  return false;
}

token tokenizer::next() {
  if (!raw_end_.empty()) return read_raw_text();
  while (at_ < in_.size()) {
    // A "<" opens markup only before a letter, "/", "!" or "?". In "a < b" the text splits into "a
    // " and "< b".
    if (in_[at_] == '<' && at_ + 1 < in_.size()) {
      const char c = in_[at_ + 1];
      if (is_letter(c)) return read_start_tag();
      if (c == '/' && at_ + 2 < in_.size() && is_letter(in_[at_ + 2])) return read_end_tag();
      if (c == '!' || c == '?' || c == '/') {
        skip_markup_declaration();
        continue;
      }
    }
    // Text up to the next character that may open a tag.
    std::size_t end = in_.find('<', at_ + 1);
    // The search began one character after at_, so a "<" that opened nothing is consumed as text
    // and the loop moves on.
    if (end == std::string_view::npos) end = in_.size();
    token t;
    t.kind = token::text;
    t.data = decode_entities(in_.substr(at_, end - at_));
    at_ = end;
    return t;
  }
  // A default token has the kind end_of_input, and further calls return it again.
  return {};
}

// A comment runs to "-->" and may contain ">"; other declarations end at the first ">". Without an
// end the rest of the input is dropped.
void tokenizer::skip_markup_declaration() {
  if (in_.substr(at_, 4) == "<!--") {
    const std::size_t end = in_.find("-->", at_ + 4);
    at_ = end == std::string_view::npos ? in_.size() : end + 3;
    return;
  }
  const std::size_t end = in_.find('>', at_);
  at_ = end == std::string_view::npos ? in_.size() : end + 1;
}

token tokenizer::read_start_tag() {
  token t;
  t.kind = token::start_tag;
  std::size_t i = at_ + 1;
  const std::size_t name_start = i;
  while (i < in_.size() && !ends_word(in_[i])) ++i;
  // Shorthand marks end the name too, so <div.note#top> is named "div".
  t.name = std::string(in_.substr(name_start, i - name_start));
  while (i < in_.size()) {
    const char c = in_[i];
    if (is_space(c)) {
      ++i;
    } else if (c == '>') {
      ++i;
      break;
    } else if (c == '/') {
      // A slash not followed by ">" is passed over.
      ++i;
      if (i < in_.size() && in_[i] == '>') {
        t.self_closing = true;
        ++i;
        break;
      }
    } else if (c == '.' || c == '#') {
      const std::size_t start = ++i;
      while (i < in_.size() && !ends_word(in_[i])) ++i;
      std::string word = decode_entities(in_.substr(start, i - start));
      if (!word.empty()) add_attribute(t, c == '.' ? "class" : "id", std::move(word));
    } else if (c == '=') {
      ++i;  // a stray "=" without a name
    } else {
      const std::size_t start = i;
      // The first character is none of those handled above, so the name has at least one character
      // and the outer loop advances. Later dots and hashes belong to the name.
      while (i < in_.size() && !is_space(in_[i]) && in_[i] != '>' && in_[i] != '=' &&
             !(in_[i] == '/' && i + 1 < in_.size() && in_[i + 1] == '>'))
        ++i;
      std::string name(in_.substr(start, i - start));
      // Looks ahead for "=" past spaces with a second index. If there is none, i still stands
      // right after the name, which gets an empty value.
      std::size_t j = i;
      while (j < in_.size() && is_space(in_[j])) ++j;
      std::string value;
      if (j < in_.size() && in_[j] == '=') {
        ++j;
        while (j < in_.size() && is_space(in_[j])) ++j;
        if (j < in_.size() && (in_[j] == '"' || in_[j] == '\'')) {
          const char quote = in_[j];
          const std::size_t end = in_.find(quote, j + 1);
          // A value whose quote is never closed takes the rest of the input.
          const std::size_t stop = end == std::string_view::npos ? in_.size() : end;
          value = decode_entities(in_.substr(j + 1, stop - j - 1));
          j = end == std::string_view::npos ? in_.size() : end + 1;
        } else {
          const std::size_t start_value = j;
          // A slash belongs to a bare value unless ">" follows: in <a href=x/y/> the value is
          // "x/y" and the tag closes itself.
          while (j < in_.size() && !is_space(in_[j]) && in_[j] != '>' &&
                 !(in_[j] == '/' && j + 1 < in_.size() && in_[j + 1] == '>'))
            ++j;
          value = decode_entities(in_.substr(start_value, j - start_value));
        }
        i = j;
      }
      if (!name.empty()) add_attribute(t, std::move(name), std::move(value));
    }
  }
  at_ = i;
  // A self-closing style or script has no raw text, so normal reading continues after it.
  if (!t.self_closing && (same_name(t.name, "style") || same_name(t.name, "script"))) raw_end_ = t.name;
  return t;
}

token tokenizer::read_end_tag() {
  token t;
  t.kind = token::end_tag;
  std::size_t i = at_ + 2;
  const std::size_t start = i;
  while (i < in_.size() && !ends_word(in_[i])) ++i;
  t.name = std::string(in_.substr(start, i - start));
  // Whatever stands between the name and ">" in an end tag is ignored.
  const std::size_t end = in_.find('>', i);
  at_ = end == std::string_view::npos ? in_.size() : end + 1;
  return t;
}

token tokenizer::read_raw_text() {
  // Up to "</name" without case; the text is kept as written.
  std::size_t end = at_;
  for (; end < in_.size(); ++end) {
    // The length test keeps the name comparison inside the input.
    if (in_[end] != '<' || end + 2 + raw_end_.size() > in_.size() || in_[end + 1] != '/') continue;
    if (same_name(in_.substr(end + 2, raw_end_.size()), raw_end_)) break;
  }
  token t;
  t.kind = token::text;
  t.data = std::string(in_.substr(at_, end - at_));
  at_ = end;
  // Cleared before next() is called below, which would otherwise come straight back here.
  raw_end_.clear();
  // For <style></style> there is no text to report, so the end tag is returned at once.
  if (t.data.empty()) return next();
  return t;
}

}  // namespace plx::htmlayout
