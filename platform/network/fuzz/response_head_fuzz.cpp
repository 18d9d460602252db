// Fuzz target: the WinHTTP stand-in's response-head reader and its HTTP date parser over arbitrary lines.
// Nothing may fault; header names and values carry no CR or LF, values no blanks at their ends, the raw text
// ends every line with CR LF, and a parsed date is a calendar time.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/network/detail/winhttp_headers.h"
#include "platform/network/detail/winhttp_transfer.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  plx::platform::detail::winhttp::response_head head;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    plx::platform::detail::winhttp::read_head_line(head, text.substr(start, end - start));
    start = end;
  }
  if (!head.raw.empty() && head.raw.size() >= 2 && head.raw.compare(head.raw.size() - 2, 2, "\r\n") != 0) std::abort();
  for (const auto& [name, value] : head.headers) {
    if (name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) std::abort();
    if (!value.empty() && (blank(value.front()) || blank(value.back()))) std::abort();
    SYSTEMTIME time{};
    if (plx::platform::detail::winhttp::parse_http_date(value, &time)) {
      if (time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 || time.wDay > 31 || time.wHour > 23 ||
          time.wMinute > 59 || time.wSecond > 60 || time.wDayOfWeek > 6) {
        std::abort();
      }
    }
  }
  return 0;
}
