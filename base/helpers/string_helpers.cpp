#include "base/helpers/string_helpers.h"

#include <array>
#include <cstdarg>
#include <cwchar>

namespace plx::strings {

std::ptrdiff_t FindFirstOf(std::string_view text, std::size_t start, std::string_view delimiters) {
  if (delimiters.empty() || start >= text.size()) return -1;
  std::array<bool, 256> is_delimiter{};
  for (const char c : delimiters) is_delimiter[static_cast<unsigned char>(c)] = true;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (is_delimiter[static_cast<unsigned char>(text[i])]) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

void SplitInto(std::vector<std::string>& pieces, bool keep_empty, std::string_view text, std::string_view delimiters) {
  std::size_t start = 0;
  for (;;) {
    const std::ptrdiff_t found = FindFirstOf(text, start, delimiters);
    const std::size_t end = found < 0 ? text.size() : static_cast<std::size_t>(found);
    if (keep_empty || end > start) pieces.emplace_back(text.substr(start, end - start));
    if (found < 0) return;
    start = end + 1;
  }
}

std::vector<std::string> Split(bool keep_empty, std::string_view text, std::string_view delimiters) {
  std::vector<std::string> pieces;
  SplitInto(pieces, keep_empty, text, delimiters);
  return pieces;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  if (to.size() > from.size()) {
    std::size_t count = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + from.size())) ++count;
    text.reserve(text.size() + count * (to.size() - from.size()));
  }
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

void FormatW(std::wstring& target, const wchar_t* format, ...) {
  target.clear();
  if (!format) return;
  // The C library has no length query for wide formats: grow the buffer until the text fits, within a bound so
  // that a format error (also reported as -1) ends.
  constexpr std::size_t max_chars = std::size_t{1} << 26;
  std::wstring buffer(256, L'\0');
  for (;;) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vswprintf(buffer.data(), buffer.size(), format, arguments);
    va_end(arguments);
    if (length >= 0) {
      if (length >= 1) target.assign(buffer.data(), static_cast<std::size_t>(length));
      return;
    }
    if (buffer.size() >= max_chars) return;
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace plx::strings

namespace plx::text {

std::string& TrimChars(std::string& text, std::string_view chars) {
  const std::size_t first = text.find_first_not_of(chars);
  if (first == std::string::npos) {
    text.clear();
    return text;
  }
  text.erase(text.find_last_not_of(chars) + 1);
  text.erase(0, first);
  return text;
}

}  // namespace plx::text
