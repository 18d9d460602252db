/*
 * Fixes the tag and logger of a log context at construction, then forwards text that write_log has
 * already level-checked and formatted to one of four ILogger calls, chosen by character width and
 * by whether an exception comes along.
 */
#include "base/log/logging_base.h"

#include <cstring>
#include <type_traits>

#include "base/log/empty_logger.h"

namespace plx::log {

logging_base::logging_base(const char* component, std::shared_ptr<ILogger> logger) : logger_(std::move(logger)) {
  // At most 11 bytes go into the zeroed 12-byte array, so its last NUL stays; a null component
  // leaves the tag empty.
  if (component) std::memcpy(component_, component, ::strnlen(component, sizeof(component_) - 1));
  if (!logger_) logger_ = GetLogModule();
  // Keeps logger_ non-null, which write_log relies on when it calls IsEnabled without a test.
  if (!logger_) logger_ = std::make_shared<empty_logger>();
}

namespace {

template <class Text>
void write_text(ILogger& logger, int level, const LogSite& site, const std::exception* exception, const Text& text) {
  constexpr bool wide = std::is_same_v<Text, std::wstring>;
  if (!exception) {
    if constexpr (wide) logger.LogW(level, site, text.data(), text.size());
    else logger.Log(level, site, text.data(), text.size());
  } else if constexpr (wide) {
    logger.LogExceptionW(level, site, *exception, text.data(), text.size());
  } else {
    logger.LogException(level, site, *exception, text.data(), text.size());
  }
}

}  // namespace

void logging_base::write(int level, const LogSite& site, const std::exception* exception,
                         const std::string& text) const {
  write_text(*logger_, level, site, exception, text);
}

void logging_base::write(int level, const LogSite& site, const std::exception* exception,
                         const std::wstring& text) const {
  write_text(*logger_, level, site, exception, text);
}

}  // namespace plx::log
