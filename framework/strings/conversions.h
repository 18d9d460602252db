// Conversions between narrow text (UTF-8, or a Windows code page where Windows hands one over) and wide
// text, over MultiByteToWideChar / WideCharToMultiByte. Each returns a new string and never a partial
// result: failures throw std::invalid_argument (null text with a length), `narrowing_error` (a length
// beyond a signed 32-bit count) or std::runtime_error (the conversion call failed).
//
// Lengths are in characters of the input; `whole_text` (-1) means up to the terminating zero, and a null
// pointer with that length is an empty text. Narrowing to a code page below 50001 never substitutes a
// look-alike character: what the code page cannot hold becomes its default character.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "platform/locales/code_pages.h"

namespace plx::strings {

constexpr std::size_t whole_text = static_cast<std::size_t>(-1);

// A length that does not fit the count type of the conversion calls.
class narrowing_error : public std::exception {
 public:
  const char* what() const noexcept override { return "narrowing_error"; }
};

std::wstring to_wide(const char* text, std::size_t length, UINT code_page);
std::wstring to_wide_utf8(const std::string& text);

std::string to_narrow(const wchar_t* text, std::size_t length, UINT code_page);
std::string to_narrow_utf8(std::wstring_view text);

std::wstring FromUtf8(const char* text, std::size_t length);
std::string ToUtf8(const std::wstring& text);

// ANSI code page in, UTF-8 out.
std::string AcpToUtf8(const char* text, std::size_t length);
std::string AcpToUtf8(std::string_view text);

}  // namespace plx::strings
