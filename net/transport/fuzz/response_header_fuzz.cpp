// Fuzz target: the response-header line reader and the two header values the transfer rules read
// (Content-Length, the total of "Content-Range: bytes */N"). Nothing may fault; a line's name and value carry
// no CR or LF and no blanks at their ends, and a number is read only from digits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/transport/response_header_line.h"

namespace {

bool blank(wchar_t c) { return c == L' ' || c == L'\t'; }

void check_part(const std::wstring& part) {
  if (part.find_first_of(L"\r\n") != std::wstring::npos) std::abort();
  if (!part.empty() && (blank(part.front()) || blank(part.back()))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto line = plx::downloader::ReadHeaderLine(bytes);
  check_part(line.name);
  check_part(line.value);
  if (!line.has_colon && !line.value.empty()) std::abort();
  std::uint32_t number = 0;
  if (plx::downloader::ReadContentLength(line.value, number)) {
    if (line.value.empty() || line.value.find_first_not_of(L"0123456789") != std::wstring::npos) std::abort();
  }
  if (plx::downloader::ReadUnsatisfiedRangeTotal(line.value, number)) {
    if (line.value.rfind(L"bytes", 0) != 0 || line.value.find(L"*/") == std::wstring::npos) std::abort();
  }
  return 0;
}
