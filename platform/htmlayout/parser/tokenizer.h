// The tokenizer of the page dialect: start tags (with the `.class` and `#id` shorthand, quoted and bare
// values), end tags, text with its character references decoded, and the raw text of `style` and `script`.
// Comments, doctypes and processing instructions are skipped. Any bytes give tokens; none is ever an error.
//
// Threading: one tokenizer per thread; it reads the caller's text, which must outlive it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plx::htmlayout {

struct token {
  enum kind_t { text, start_tag, end_tag, end_of_input } kind = end_of_input;
  std::string name;  // tag name as written
  std::vector<std::pair<std::string, std::string>> attributes;  // as written, values decoded, UTF-8
  std::string data;  // the text (decoded, UTF-8)
  bool self_closing = false;
};

class tokenizer {
 public:
  explicit tokenizer(std::string_view input) : in_(input) {}
  token next();

 private:
  void skip_markup_declaration();
  token read_start_tag();
  token read_end_tag();
  token read_raw_text();

  std::string_view in_;
  std::size_t at_ = 0;
  std::string raw_end_;  // the tag whose raw text comes next ("style", "script"), else empty
};

// Whether the tag has no content and no end tag.
bool is_void_tag(std::string_view tag);

}  // namespace plx::htmlayout
