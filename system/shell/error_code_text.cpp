// Error codes as log texts.
#include "system/shell/error_code_text.h"

#include <string_view>

#include <fmt/core.h>

#include "framework/strings/conversions.h"
#include "platform/errors.h"

std::string FormatErrorCode(DWORD code) {
  constexpr DWORD k_flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t text[512] = {};
  DWORD length = FormatMessageW(k_flags, nullptr, code, 0, text, 512, nullptr);
  std::wstring_view message(text, length);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n')) message.remove_suffix(1);
  return fmt::format("{} (0x{:08X}) [{}]", static_cast<int>(code), code, plx::strings::ToUtf8(std::wstring(message)));
}
