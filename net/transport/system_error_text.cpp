// The download layer's error texts (see system_error_text.h).
#include "net/transport/system_error_text.h"

#include "platform/windows.h"
#include "platform/base/wide.h"

namespace plx::downloader {

std::string SystemErrorText(std::uint32_t code) {
  wchar_t buffer[1024];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                      0x0409, buffer, 1024, nullptr);
  std::wstring text(buffer, length);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\r' || text.back() == L'\n' || text.back() == L'\t'))
    text.pop_back();
  return text.empty() ? "?" : platform::to_utf8(text);
}

}  // namespace plx::downloader
