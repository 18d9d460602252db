// Response header lines (see response_header_line.h).
#include "net/transport/response_header_line.h"

#include "platform/base/wide.h"

namespace plx::downloader {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool ReadDecimal(std::wstring_view text, std::uint32_t& number) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t n = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  if (n > 0xFFFFFFFFu) return false;
  number = static_cast<std::uint32_t>(n);
  return true;
}

}  // namespace

HeaderLine ReadHeaderLine(std::string_view bytes) {
  std::string line;
  line.reserve(bytes.size());
  for (const char c : bytes) {
    if (c != '\r' && c != '\n') line.push_back(c);
  }
  const std::string_view text = Trim(line);
  HeaderLine result;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    result.name = platform::from_utf8(text);
    return result;
  }
  result.has_colon = true;
  result.name = platform::from_utf8(Trim(text.substr(0, colon)));
  result.value = platform::from_utf8(Trim(text.substr(colon + 1)));
  return result;
}

bool IsStatusLine(const HeaderLine& line) { return !line.has_colon && line.name.rfind(L"HTTP/", 0) == 0; }

bool ReadContentLength(const std::wstring& value, std::uint32_t& length) { return ReadDecimal(value, length); }

bool ReadUnsatisfiedRangeTotal(const std::wstring& value, std::uint32_t& total) {
  std::wstring_view text(value);
  if (text.rfind(L"bytes", 0) != 0) return false;
  text.remove_prefix(5);
  if (text.empty() || (text.front() != L' ' && text.front() != L'\t')) return false;
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
  if (text.rfind(L"*/", 0) != 0) return false;
  text.remove_prefix(2);
  return ReadDecimal(text, total);
}

}  // namespace plx::downloader
