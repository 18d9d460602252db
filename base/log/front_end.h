// The log front-end: the functions every component logs through. A call names its call site (LogSite), a
// level (by the level function's name or as an argument) and a format of `{}` placeholders with its
// arguments, or a fixed text. The front-end fetches the process logger, asks whether the level is enabled,
// and only then formats: a disabled level never formats its arguments. A format that fails at run time
// still writes one entry, "Failed to format message '<format>' due to: <error>", at the call's level and
// site. A level function called with a text and no arguments writes the text unchanged (braces included).
//
// Narrow formats take UTF-8 text and also accept wide string arguments (inserted as UTF-8); wide formats take
// wide arguments. Format strings are checked against their arguments when the code is compiled
// (fmt::runtime defers the check to the run-time fallback).
//
// Thread safety: no state; any thread. Each call holds its own reference to the logger until it has
// written. Exceptions other than format errors (memory exhaustion, an argument's formatter failing
// otherwise) reach the caller; the logger's own failures never do.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include <fmt/core.h>
#include <fmt/xchar.h>

#include "base/log/logger.h"
#include "framework/strings/wide_format.h"

namespace plx::log {

namespace detail {

// The text of a failed format, after raising (and catching) the fatal report that records it.
std::string format_failure_text(std::string_view format, const std::exception& error);
std::wstring format_failure_text(std::wstring_view format, const std::exception& error);

}  // namespace detail

// The formatted message; on a format error, the failure text instead (never throws fmt::format_error).
template <class... Args>
std::string FormatMessage(strings::narrow_format_string<Args...> format, Args&&... arguments) {
  try {
    return fmt::vformat(fmt::string_view(format),
                        fmt::make_format_args(strings::detail::to_format_arg(std::forward<Args>(arguments))...));
  } catch (const fmt::format_error& error) {
    const fmt::string_view text(format);
    return detail::format_failure_text(std::string_view(text.data(), text.size()), error);
  }
}

template <class... Args>
std::wstring FormatMessage(fmt::wformat_string<Args...> format, Args&&... arguments) {
  try {
    return fmt::vformat(fmt::wstring_view(format), fmt::make_wformat_args(arguments...));
  } catch (const fmt::format_error& error) {
    const fmt::wstring_view text(format);
    return detail::format_failure_text(std::wstring_view(text.data(), text.size()), error);
  }
}

template <class... Args>
void WriteFormatted(int level, const LogSite& site, strings::narrow_format_string<Args...> format,
                    Args&&... arguments) {
  const std::shared_ptr<ILogger> logger = GetLogModule();
  if (!logger || !logger->IsEnabled(level)) return;
  const std::string message = FormatMessage<Args...>(format, std::forward<Args>(arguments)...);
  logger->Log(level, site, message.data(), message.size());
}

template <class... Args>
void WriteFormatted(int level, const LogSite& site, fmt::wformat_string<Args...> format, Args&&... arguments) {
  const std::shared_ptr<ILogger> logger = GetLogModule();
  if (!logger || !logger->IsEnabled(level)) return;
  const std::wstring message = FormatMessage<Args...>(format, std::forward<Args>(arguments)...);
  logger->LogW(level, site, message.data(), message.size());
}

template <class... Args>
void WriteFormatted(int level, const LogSite& site, const std::exception& exception,
                    strings::narrow_format_string<Args...> format, Args&&... arguments) {
  const std::shared_ptr<ILogger> logger = GetLogModule();
  if (!logger || !logger->IsEnabled(level)) return;
  const std::string message = FormatMessage<Args...>(format, std::forward<Args>(arguments)...);
  logger->LogException(level, site, exception, message.data(), message.size());
}

template <class... Args>
void WriteFormatted(int level, const LogSite& site, const std::exception& exception,
                    fmt::wformat_string<Args...> format, Args&&... arguments) {
  const std::shared_ptr<ILogger> logger = GetLogModule();
  if (!logger || !logger->IsEnabled(level)) return;
  const std::wstring message = FormatMessage<Args...>(format, std::forward<Args>(arguments)...);
  logger->LogExceptionW(level, site, exception, message.data(), message.size());
}

// The level functions: a format with at least one argument is WriteFormatted at the function's level, a
// text alone is WritePlain there.
#define PLX_LOG_LEVEL_FUNCTION(Name, at)                                                                   \
  template <class... Args>                                                                               \
    requires(sizeof...(Args) > 0)                                                                        \
  void Name(const LogSite& site, strings::narrow_format_string<Args...> format, Args&&... arguments) {    \
    WriteFormatted<Args...>(at, site, format, std::forward<Args>(arguments)...);                          \
  }                                                                                                      \
  template <class... Args>                                                                               \
    requires(sizeof...(Args) > 0)                                                                        \
  void Name(const LogSite& site, fmt::wformat_string<Args...> format, Args&&... arguments) {              \
    WriteFormatted<Args...>(at, site, format, std::forward<Args>(arguments)...);                          \
  }                                                                                                      \
  template <class... Args>                                                                               \
    requires(sizeof...(Args) > 0)                                                                        \
  void Name(const LogSite& site, const std::exception& exception, strings::narrow_format_string<Args...> format, \
            Args&&... arguments) {                                                                       \
    WriteFormatted<Args...>(at, site, exception, format, std::forward<Args>(arguments)...);               \
  }                                                                                                      \
  template <class... Args>                                                                               \
    requires(sizeof...(Args) > 0)                                                                        \
  void Name(const LogSite& site, const std::exception& exception, fmt::wformat_string<Args...> format,    \
            Args&&... arguments) {                                                                       \
    WriteFormatted<Args...>(at, site, exception, format, std::forward<Args>(arguments)...);               \
  }                                                                                                      \
  inline void Name(const LogSite& site, const char* text) noexcept { WritePlain(at, site, text); }        \
  inline void Name(const LogSite& site, const wchar_t* text) noexcept { WritePlain(at, site, text); }     \
  inline void Name(const LogSite& site, std::string_view text) noexcept { WritePlain(at, site, text); }   \
  inline void Name(const LogSite& site, std::wstring_view text) noexcept { WritePlain(at, site, text); }  \
  inline void Name(const LogSite& site, const std::exception& exception, const char* text) noexcept {     \
    WritePlain(at, site, exception, text);                                                               \
  }                                                                                                      \
  inline void Name(const LogSite& site, const std::exception& exception, const wchar_t* text) noexcept {  \
    WritePlain(at, site, exception, text);                                                               \
  }

PLX_LOG_LEVEL_FUNCTION(Debug, level::debug)
PLX_LOG_LEVEL_FUNCTION(Info, level::info)
PLX_LOG_LEVEL_FUNCTION(Notice, level::notice)
PLX_LOG_LEVEL_FUNCTION(Warning, level::warning)
PLX_LOG_LEVEL_FUNCTION(Error, level::error)
PLX_LOG_LEVEL_FUNCTION(Fatal, level::fatal)

#undef PLX_LOG_LEVEL_FUNCTION

}  // namespace plx::log
