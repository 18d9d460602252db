// The log lines of the JWS utilities: component tag "jwsutils", written through the log module's logger that
// each utility is given; without one nothing is written.
//
// Threading: any thread (the logger is thread-safe).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "base/log/front_end.h"
#include "base/log/logger.h"

namespace plx::jwsutils {

using Logger = std::shared_ptr<log::ILogger>;

template <class... Args>
void WriteLog(const Logger& logger, const char* source_id, int level, int line,
              strings::narrow_format_string<Args...> format, Args&&... arguments) {
  if (!logger || !logger->IsEnabled(level)) return;
  const std::string text = log::FormatMessage<Args...>(format, std::forward<Args>(arguments)...);
  logger->Log(level, log::LogSite("jwsutils", source_id, line), text.data(), text.size());
}

}  // namespace plx::jwsutils
