// Wide text inside narrow format strings, in both of the engine's format syntaxes.
//
// fmt syntax: fmt refuses wide strings as arguments of a narrow format, so wide arguments travel as
// `utf8_arg`, whose formatter inserts the UTF-8 form (to_narrow_utf8) and then applies the ordinary string
// specifications (width, fill, alignment, precision in characters of the UTF-8 text). `format_narrow` does
// the wrapping: wide C strings, std::wstring and std::wstring_view arguments become `utf8_arg`, everything
// else is passed unchanged, and the format string is checked at compile time against the wrapped argument
// types. A null wide C string is a format error, as a null narrow one is for fmt.
//
// printf syntax: `Format` and `FormatV` format as the C library does, after every wide string ("%S", "%ls",
// "%ws"), wide character ("%C", "%lc", "%wc") and counted wide string ("%wZ", a UNICODE_STRING) has been
// turned into UTF-8 and its specification rewritten to a narrow "%s": flags, width and precision stay and
// count bytes of the UTF-8 text. A null wide string is handed on unchanged. The arguments are walked in
// step with the specifications by their C++ types, in place of the 32-bit slot walk of a va_list: "I64",
// "ll" and "j" take a 64-bit integer, every other integer conversion 32 bits (with "h" and "hh" narrowing
// further), as on the 32-bit platform. A missing argument, an argument that does not fit its conversion, a
// "%n" or a failure of the C library formatter gives the empty text; a failed conversion of wide text raises
// the error of to_narrow.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/core.h>
#include <fmt/format.h>

#include "framework/strings/conversions.h"

struct UNICODE_STRING;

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

// One argument of `FormatV`, as the argument walk sees it.
struct printf_argument {
  enum class kind { signed_integer, unsigned_integer, floating, pointer, narrow_text, wide_text, wide_character,
                    counted_wide_text };
  kind type;
  std::int64_t integer = 0;  // the integers and the wide character (its code)
  double floating = 0;
  const void* pointer = nullptr;  // the pointers and the texts
};

namespace detail {

template <class T>
printf_argument to_printf_argument(const T& argument) {
  using plain = std::remove_cvref_t<std::decay_t<T>>;
  using kind = printf_argument::kind;
  if constexpr (std::is_same_v<plain, wchar_t> || std::is_same_v<plain, char16_t> || std::is_same_v<plain, char32_t>) {
    return {kind::wide_character, static_cast<std::int64_t>(argument)};
  } else if constexpr (std::is_enum_v<plain>) {
    return to_printf_argument(static_cast<std::underlying_type_t<plain>>(argument));
  } else if constexpr (std::is_integral_v<plain> && std::is_signed_v<plain>) {
    return {kind::signed_integer, static_cast<std::int64_t>(argument)};
  } else if constexpr (std::is_integral_v<plain>) {
    return {kind::unsigned_integer, static_cast<std::int64_t>(static_cast<std::uint64_t>(argument))};
  } else if constexpr (std::is_floating_point_v<plain>) {
    return {kind::floating, 0, static_cast<double>(argument)};
  } else if constexpr (std::is_same_v<plain, std::string>) {
    return {kind::narrow_text, 0, 0, argument.c_str()};
  } else if constexpr (std::is_same_v<plain, std::wstring>) {
    return {kind::wide_text, 0, 0, argument.c_str()};
  } else if constexpr (std::is_same_v<plain, char*> || std::is_same_v<plain, const char*>) {
    return {kind::narrow_text, 0, 0, argument};
  } else if constexpr (std::is_same_v<plain, wchar_t*> || std::is_same_v<plain, const wchar_t*>) {
    return {kind::wide_text, 0, 0, argument};
  } else if constexpr (std::is_same_v<plain, UNICODE_STRING*> || std::is_same_v<plain, const UNICODE_STRING*>) {
    return {kind::counted_wide_text, 0, 0, argument};
  } else if constexpr (std::is_same_v<plain, std::nullptr_t>) {
    return {kind::pointer};
  } else {
    static_assert(std::is_pointer_v<plain>, "Format takes numbers, characters, pointers and NUL-terminated texts");
    return {kind::pointer, 0, 0, static_cast<const void*>(argument)};
  }
}

}  // namespace detail

// The printf-style text of `format` (null: empty) with `arguments`, in UTF-8.
std::string FormatV(const char* format, std::span<const printf_argument> arguments);

// FormatV of the arguments into `target`, whose earlier content is released.
template <class... Args>
void Format(std::string& target, const char* format, const Args&... arguments) {
  const printf_argument walked[sizeof...(Args) + 1] = {detail::to_printf_argument(arguments)...,
                                                       {printf_argument::kind::pointer}};
  target = FormatV(format, std::span<const printf_argument>(walked, sizeof...(Args)));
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
