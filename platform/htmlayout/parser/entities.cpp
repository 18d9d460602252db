// Character references.
#include "platform/htmlayout/parser/entities.h"

#include <cstdint>

#include "platform/base/wide.h"

namespace plx::htmlayout {

namespace {

struct named {
  std::string_view name;
  char32_t code;
};

// Longer names first where one is a prefix of another, so that a reference without ";" takes the longest.
constexpr named k_named[] = {
    {"nbsp", 0xA0},  {"amp", '&'},     {"lt", '<'},      {"gt", '>'},      {"quot", '"'},    {"apos", '\''},
    {"copy", 0xA9},  {"reg", 0xAE},    {"trade", 0x2122}, {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
    {"laquo", 0xAB}, {"raquo", 0xBB},  {"middot", 0xB7}, {"bull", 0x2022}, {"deg", 0xB0},    {"times", 0xD7},
    {"euro", 0x20AC}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"shy", 0xAD},
};

void append_code(std::string& out, char32_t code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  out += plx::platform::to_utf8(std::wstring(1, static_cast<wchar_t>(code)));
}

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Decodes the reference at text[0] == '&'; answers the characters it used (0 when it is none).
std::size_t decode_one(std::string_view text, std::string& out) {
  if (text.size() > 2 && text[1] == '#') {
    const bool hex = text[2] == 'x' || text[2] == 'X';
    std::size_t i = hex ? 3 : 2;
    std::uint32_t value = 0;
    const std::size_t first = i;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) break;
      value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (i == first) return 0;
    append_code(out, value);
    return (i < text.size() && text[i] == ';') ? i + 1 : i;
  }
  std::size_t end = 1;
  while (end < text.size() && end < 16 && is_alnum(text[end])) ++end;
  const std::string_view word = text.substr(1, end - 1);
  for (const named& n : k_named) {
    if (word.substr(0, n.name.size()) != n.name) continue;
    // Without ";" only a whole word or a known name followed by more letters ("&ltx" is "<x").
    append_code(out, n.code);
    const std::size_t used = 1 + n.name.size();
    return (used < text.size() && text[used] == ';') ? used + 1 : used;
  }
  return 0;
}

}  // namespace

std::string decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      const std::size_t used = decode_one(text.substr(i), out);
      if (used) {
        i += used;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace plx::htmlayout
