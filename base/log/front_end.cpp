#include "base/log/front_end.h"

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"

namespace plx::log {
namespace detail {

std::string format_failure_text(std::string_view format, const std::exception& error) {
  std::string text = fmt::format("Failed to format message '{}' due to: {}", format, error.what());
  // The report goes to an outside observer (crash guard, debugger); the caller only gets the text.
  try {
    throw exceptions::fatal(text);
  } catch (const exceptions::fatal&) {
  }
  return text;
}

std::wstring format_failure_text(std::wstring_view format, const std::exception& error) {
  return strings::to_wide_utf8(format_failure_text(strings::to_narrow_utf8(format), error));
}

}  // namespace detail

// The logger's write operations never throw, so the plain writes need no handler of their own.

void WritePlain(int level, const LogSite& site, const char* text) noexcept {
  if (const std::shared_ptr<ILogger> logger = GetLogModule()) logger->Log(level, site, text);
}

void WritePlain(int level, const LogSite& site, const wchar_t* text) noexcept {
  if (const std::shared_ptr<ILogger> logger = GetLogModule()) logger->LogW(level, site, text);
}

void WritePlain(int level, const LogSite& site, std::string_view text) noexcept {
  if (const std::shared_ptr<ILogger> logger = GetLogModule()) logger->Log(level, site, text.data(), text.size());
}

void WritePlain(int level, const LogSite& site, std::wstring_view text) noexcept {
  if (const std::shared_ptr<ILogger> logger = GetLogModule()) logger->LogW(level, site, text.data(), text.size());
}

void WritePlain(int level, const LogSite& site, const std::exception& exception, const char* text) noexcept {
  if (const std::shared_ptr<ILogger> logger = GetLogModule()) logger->LogException(level, site, exception, text);
}

void WritePlain(int level, const LogSite& site, const std::exception& exception, const wchar_t* text) noexcept {
  if (const std::shared_ptr<ILogger> logger = GetLogModule()) logger->LogExceptionW(level, site, exception, text);
}

void SetDebuggerLevel(int level) {
  if (const std::shared_ptr<ILogger> logger = GetLogModule()) logger->SetDebuggerLevel(level);
}

int GetFileLevel() noexcept {
  const std::shared_ptr<ILogger> logger = GetLogModule();
  return logger ? logger->GetFileLevel() : static_cast<int>(level::info);
}

}  // namespace plx::log
