#include "settings/error_texts/error_texts.h"

#include <cwchar>
#include <string_view>

#include "platform/base/errors.h"

namespace {

struct engine_message {
  std::uint32_t code;
  const wchar_t* text;
};

constexpr engine_message k_engine_messages[] = {
    {0, L"The operation completed successfully"},
    {0xA001, L"Invalid signature"},
    {0xA002, L"Broken package"},
    {0xA003, L"Dorad was not installed by this setup instance"},
    {0xA004, L"Setup/updater is already running"},
    {0xA005, L"No update available"},
    {0xA007, L"Not enough disk space"},
    {0xA101, L"Log level has invalid value"},
    {0xA102, L"Failed to set stack guarantee for a calling thread"},
    {0xA103, L"Failed to write minidump"},
    {0xA104, L"Operation was cancelled"},
    {0xA105, L"Not connected to internet"},
    {0xA106, L"Host unreachable"},
    {0xA107, L"Server is down"},
    {0xA108, L"Proxy login needed"},
    {0xA109, L"HTTP error"},
    {0xA10A, L"DNS resolve error"},
    {0xA10B, L"Downloader system error"},
    {0xA10C, L"The product data is invalid"},
    {0xA10D, L"Case-sensitive program or data directory is not supported"},
};

constexpr DWORD k_english = 1033;

}  // namespace

std::wstring ErrorCodeMessage(std::int32_t code) {
  const auto bits = static_cast<std::uint32_t>(code);
  if ((bits & 0xF000) == 0xA000) {
    for (const engine_message& entry : k_engine_messages) {
      if (entry.code == bits) return entry.text;
    }
    return {};
  }
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                     nullptr, bits, k_english, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (!buffer) return {};
  std::wstring text(buffer, length);
  LocalFree(buffer);
  const std::size_t end = text.find_last_not_of(L" \t\r\n\v\f");
  text.erase(end == std::wstring::npos ? 0 : end + 1);
  return text;
}

std::wstring FormatErrorCode(std::int32_t code) {
  wchar_t number[100];
  std::swprintf(number, std::size(number), L"%d (0x%08X)", code, static_cast<unsigned>(code));
  return std::wstring(number) + L" [" + ErrorCodeMessage(code) + L"]";
}
