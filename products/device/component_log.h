// Log lines of the device identity's components, written through the logger they were given (nothing when it
// is empty).
//
// Thread safety: as the logger's.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "base/log/logger.h"

namespace plx::device_log {

inline void write(const std::shared_ptr<log::ILogger>& logger, int level, const log::LogSite& site,
                  const std::wstring& text) {
  if (logger && logger->IsEnabled(level)) logger->LogW(level, site, text);
}

inline void write(const std::shared_ptr<log::ILogger>& logger, int level, const log::LogSite& site,
                  const std::exception& e, const std::wstring& text) {
  if (logger && logger->IsEnabled(level)) logger->LogExceptionW(level, site, e, text);
}

}  // namespace plx::device_log
