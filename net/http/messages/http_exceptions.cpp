/*
 * Builds the texts and codes of the HTTP exceptions. A WinHTTP failure's text is the caller's
 * message, or a default, followed by the code and its description, looked up first in the loaded
 * winhttp.dll and then in the system's messages. The lookup reports failure as an empty string,
 * which moves the search on and finally gives "Unknown error".
 */
#include "net/http/messages/http_exceptions.h"

#include "framework/strings/conversions.h"
#include "platform/windows.h"

namespace plx::net {

namespace {

std::wstring message_text(DWORD flags, LPCVOID source, std::uint32_t code) {
  wchar_t buffer[2048] = {};
  // Inserts are ignored because no arguments are passed; a message containing %1 would otherwise
  // need one. On failure n is 0 and the text stays empty.
  const DWORD n = FormatMessageW(flags | FORMAT_MESSAGE_IGNORE_INSERTS, source, code, 0, buffer,
                                 static_cast<DWORD>(sizeof(buffer) / sizeof(buffer[0])), nullptr);
  std::wstring text(buffer, n);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\n' || text.back() == L'\t' || text.back() == L'\r')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::string WinHttpErrorText(const std::string& message, std::uint32_t code) {
  std::string text = message.empty() ? "WinHTTP failed." : message;
  // Code 0 adds neither number nor description, so the message stands alone.
  if (code == 0) return text;
  text += " WinHTTP error code: " + std::to_string(code) + ".";
  std::wstring description;
  if (HMODULE module = GetModuleHandleW(L"winhttp.dll")) description = message_text(FORMAT_MESSAGE_FROM_HMODULE, module, code);
  if (description.empty()) description = message_text(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code);
  text += " '" + (description.empty() ? std::string("Unknown error") : strings::to_narrow_utf8(description)) + "'";
  return text;
}

WinHttpException::WinHttpException(const std::string& message, std::uint32_t code)
    : exceptions::error(static_cast<int>(code), WinHttpErrorText(message, code).c_str()) {}

CertificatePinningFailed::CertificatePinningFailed(std::uint32_t code)
    : exceptions::error(static_cast<int>(code == 0 ? 12045 : code), "Server certificate pinning failed.") {}

}  // namespace plx::net
