#include "framework/strings/conversions.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <stdexcept>

namespace plx::strings {
namespace {

// Steps 1 and 3 of both directions: the effective length, checked.
template <class Char>
int checked_length(const Char* text, std::size_t length, const char* invalid_arguments) {
  if (length == whole_text) {
    if (text == nullptr) return 0;
    if constexpr (sizeof(Char) == 1) {
      length = std::strlen(text);
    } else {
      length = std::wcslen(text);
    }
  } else if (text == nullptr && length != 0) {
    throw std::invalid_argument(invalid_arguments);
  }
  if (length > static_cast<std::size_t>(INT_MAX)) throw narrowing_error();
  return static_cast<int>(length);
}

}  // namespace

std::wstring to_wide(const char* text, std::size_t length, UINT code_page) {
  const int count = checked_length(text, length, "to_wide<char> invalid arguments");
  if (count == 0) return {};
  // ASCII reads the same in UTF-8 and in UTF-16: the common case needs neither conversion call.
  if (code_page == CP_UTF8 &&
      std::all_of(text, text + count, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::wstring(text, text + count);
  }
  const int needed = MultiByteToWideChar(code_page, 0, text, count, nullptr, 0);
  if (needed == 0) throw std::runtime_error("to_wide<char>::MultiByteToWideChar");
  std::wstring result(static_cast<std::size_t>(needed), L'\0');
  const int written = MultiByteToWideChar(code_page, 0, text, count, result.data(), needed);
  if (written == 0) throw std::runtime_error("to_wide<char>::MultiByteToWideChar");
  result.resize(static_cast<std::size_t>(written));
  return result;
}

std::string to_narrow(const wchar_t* text, std::size_t length, UINT code_page) {
  const int count = checked_length(text, length, "to_narrow<wchar_t> invalid arguments");
  if (count == 0) return {};
  const DWORD flags = code_page < 50001 ? WC_NO_BEST_FIT_CHARS : 0;
  const int needed = WideCharToMultiByte(code_page, flags, text, count, nullptr, 0, nullptr, nullptr);
  if (needed == 0) throw std::runtime_error("to_narrow<wchar_t>::WideCharToMultiByte");
  std::string result(static_cast<std::size_t>(needed), '\0');
  const int written =
      WideCharToMultiByte(code_page, flags, text, count, result.data(), needed, nullptr, nullptr);
  if (written == 0) throw std::runtime_error("to_narrow<wchar_t>::WideCharToMultiByte");
  result.resize(static_cast<std::size_t>(written));
  return result;
}

std::wstring to_wide_utf8(const std::string& text) { return to_wide(text.data(), text.size(), CP_UTF8); }

std::string to_narrow_utf8(std::wstring_view text) { return to_narrow(text.data(), text.size(), CP_UTF8); }

std::wstring FromUtf8(const char* text, std::size_t length) { return to_wide(text, length, CP_UTF8); }

std::string ToUtf8(const std::wstring& text) { return to_narrow(text.data(), text.size(), CP_UTF8); }

std::string AcpToUtf8(const char* text, std::size_t length) {
  const std::wstring wide = to_wide(text, length, CP_ACP);
  return to_narrow(wide.data(), wide.size(), CP_UTF8);
}

std::string AcpToUtf8(std::string_view text) { return AcpToUtf8(text.data(), text.size()); }

}  // namespace plx::strings
