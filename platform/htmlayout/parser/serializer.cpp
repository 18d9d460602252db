// Page text from elements. The tree's depth is bounded (k_max_depth), so the recursion is too.
#include "platform/htmlayout/parser/serializer.h"

#include "platform/base/wide.h"
#include "platform/htmlayout/parser/tokenizer.h"

namespace plx::htmlayout {

// Turns an element tree back into page text by appending to one string. write_element writes the
// tags and hands the inside to write_content, which calls write_element again for child elements.
// outer_html enters at the first and inner_html at the second, so the latter leaves out the
// element's own tags.
void append_escaped(std::string& out, std::wstring_view text, bool attribute) {
  for (char c : plx::platform::to_utf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        // Outside an attribute a quote ends nothing, so it is written as it is.
        [[fallthrough]];
      default: out += c;
    }
  }
}

namespace {

void write_content(std::string& out, const element& e);

void write_element(std::string& out, const element& e) {
  out += '<';
  out += e.tag();
  for (const attribute& a : e.attributes()) {
    out += ' ';
    out += a.name;
    out += "=\"";
    append_escaped(out, a.value, true);
    out += '"';
  }
  out += '>';
  // A void element that was given content anyway is written in full, so that the content is not
  // lost.
  if (is_void_tag(e.tag()) && e.content().empty()) return;
  write_content(out, e);
  out += "</";
  out += e.tag();
  out += '>';
}

void write_content(std::string& out, const element& e) {
  // The tokenizer reads these two back without decoding, so an escaped "a > b" would return as "a
  // &gt; b".
  const bool raw = e.tag_is("style") || e.tag_is("script");
  for (const content_node& n : e.content()) {
    if (n.child) write_element(out, *n.child);
    else if (raw) out += plx::platform::to_utf8(n.text);
    else append_escaped(out, n.text, false);
  }
}

}  // namespace

std::string outer_html(const element& e) {
  std::string out;
  write_element(out, e);
  return out;
}

std::string inner_html(const element& e) {
  std::string out;
  write_content(out, e);
  return out;
}

}  // namespace plx::htmlayout
