// Wide text inside narrow format strings. fmt refuses wide strings as arguments of a narrow format, so wide
// arguments travel as `utf8_arg`, whose formatter inserts the UTF-8 form (to_narrow_utf8) and then applies
// the ordinary string specifications (width, fill, alignment, precision in characters of the UTF-8 text).
//
// `format_narrow` does the wrapping: wide C strings, std::wstring and std::wstring_view arguments become
// `utf8_arg`, everything else is passed unchanged, and the format string is checked at compile time against
// the wrapped argument types. A null wide C string is a format error, as a null narrow one is for fmt.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/core.h>
#include <fmt/format.h>

#include "framework/strings/conversions.h"

namespace plx::strings {

struct utf8_arg {
  const wchar_t* text;  // null only for a null wide C string
  std::size_t size;
};

namespace detail {

template <class T>
inline constexpr bool is_wide_text_v =
    std::is_same_v<T, std::wstring> || std::is_same_v<T, std::wstring_view> || std::is_same_v<T, wchar_t*> ||
    std::is_same_v<T, const wchar_t*> ||
    (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, wchar_t>);

template <class T>
using format_arg_t =
    std::conditional_t<is_wide_text_v<std::remove_cvref_t<T>>, utf8_arg, std::remove_cvref_t<T>>;

template <class T>
decltype(auto) to_format_arg(T&& argument) {
  using plain = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<plain, std::wstring> || std::is_same_v<plain, std::wstring_view>) {
    return utf8_arg{argument.data(), argument.size()};
  } else if constexpr (is_wide_text_v<plain>) {
    const wchar_t* text = argument;
    return utf8_arg{text, text != nullptr ? std::wstring_view(text).size() : 0};
  } else {
    return std::forward<T>(argument);
  }
}

}  // namespace detail

template <class... Args>
using narrow_format_string = fmt::format_string<detail::format_arg_t<Args>...>;

template <class... Args>
std::string format_narrow(narrow_format_string<Args...> format, Args&&... arguments) {
  return fmt::vformat(fmt::string_view(format),
                      fmt::make_format_args(detail::to_format_arg(std::forward<Args>(arguments))...));
}

}  // namespace plx::strings

template <>
struct fmt::formatter<plx::strings::utf8_arg, char> : fmt::formatter<fmt::string_view, char> {
  template <class FormatContext>
  auto format(const plx::strings::utf8_arg& argument, FormatContext& context) const -> decltype(context.out()) {
    if (argument.text == nullptr) throw fmt::format_error("string pointer is null");
    const std::string text = plx::strings::to_narrow_utf8(std::wstring_view(argument.text, argument.size));
    return fmt::formatter<fmt::string_view, char>::format(fmt::string_view(text), context);
  }
};
