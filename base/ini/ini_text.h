// The text form of an INI file: its byte encodings (UTF-8, UTF-16 of either byte order, each with its
// byte-order mark) and the line syntax of sections and keys.
//
// Thread safety: pure functions over the caller's objects; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ini/ini_section.h"

namespace plx::ini {

// The values are those that callers pass and store; 0 asks for the file's own encoding.
enum class ini_encoding : int {
  own = 0,
  utf8 = 1,
  utf16_be = 2,
  utf16_le = 3,
};

// The wide text of a file image and the encoding its byte-order mark names: FF FE UTF-16LE, FE FF UTF-16BE,
// anything else UTF-8 with an optional EF BB BF. A trailing odd byte of UTF-16 is dropped; invalid UTF-8 and
// lone surrogates become U+FFFD.
std::wstring decode_text(const std::uint8_t* bytes, std::size_t length, ini_encoding& encoding);

// The byte-order mark of `encoding` followed by the text in it. `encoding` is one of 1, 2, 3.
std::vector<std::uint8_t> encode_text(const std::wstring& text, ini_encoding encoding);

// Adds the sections and keys of `text` to `root`: "[a.b]" lines select (creating) section b inside a,
// "key=value" lines add a key to the selected section unless it already holds it. Comments (";" or "#"
// first), key lines outside a section and lines without "=" are skipped. False, with what was read before it
// left in `root`, at a header whose path is deeper than k_max_section_depth: the text is damaged.
bool parse_text(const std::wstring& text, ini_section& root);

// The text of every section below `root`, depth first in map order, with CR LF line ends: a blank line and
// "[dotted.path]" before each section's "key=value" lines. Line feeds inside names and values are dropped,
// so that no text can add lines (sections or keys) of its own.
std::wstring format_text(const ini_section& root);

}  // namespace plx::ini
