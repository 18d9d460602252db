// Splitting, trimming and rewriting narrow (UTF-8) strings, and printf-style formatting into wide strings. Delimiters are
// single bytes.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace plx::strings {

// The position of the first byte at or after `start` that is one of `delimiters`; -1 when there is none, the
// set is empty or `start` is at or past the end.
std::ptrdiff_t FindFirstOf(std::string_view text, std::size_t start, std::string_view delimiters);

// Appends the pieces between delimiters, in order, the piece after the last delimiter included; without
// `keep_empty` empty pieces are left out (so an empty text gives one empty piece or none).
void SplitInto(std::vector<std::string>& pieces, bool keep_empty, std::string_view text, std::string_view delimiters);
std::vector<std::string> Split(bool keep_empty, std::string_view text, std::string_view delimiters);

// Replaces every occurrence of `from` by `to`, left to right in one pass: text created by a replacement is not
// searched again. An empty `from` changes nothing.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// printf-style wide formatting ("%ls" for wide strings, as the C library here reads wide formats) into
// `target`; an empty or failed result leaves `target` empty.
void FormatW(std::wstring& target, const wchar_t* format, ...);

}  // namespace plx::strings

namespace plx::text {

// Removes from the start, then from the end, every byte that is one of `chars`; a text made only of such bytes
// becomes empty. Returns `text`.
std::string& TrimChars(std::string& text, std::string_view chars);

}  // namespace plx::text
