// A log context that a class holds as a base or a member: its component tag and the logger it writes through,
// the one its creator gave or else the log module's logger (a logger that writes nothing when the process has
// no log module). A write at a level that the logger does not enable formats nothing.
//
// Threading: the tag and the logger are fixed at construction; writes from any thread.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "base/log/front_end.h"
#include "base/log/logger.h"

namespace plx::log {

class logging_base {
 public:
  class empty_logger;  // base/log/empty_logger.h

  // The tag is cut to 11 characters.
  explicit logging_base(const char* component, std::shared_ptr<ILogger> logger = nullptr);

  const std::shared_ptr<ILogger>& logger() const noexcept { return logger_; }
  LogSite log_site(const char* source, int line) const noexcept { return LogSite(component_, source, line); }

  // The formatted text at `level` when the logger enables it (a disabled level formats nothing); with an
  // exception, the exception's description follows the text in the one entry.
  template <class... Args>
  void write_log(int level, const LogSite& site, strings::narrow_format_string<Args...> format,
                 Args&&... arguments) const {
    if (logger_->IsEnabled(level))
      write(level, site, nullptr, FormatMessage<Args...>(format, std::forward<Args>(arguments)...));
  }
  template <class... Args>
  void write_log(int level, const LogSite& site, fmt::wformat_string<Args...> format, Args&&... arguments) const {
    if (logger_->IsEnabled(level))
      write(level, site, nullptr, FormatMessage<Args...>(format, std::forward<Args>(arguments)...));
  }
  template <class... Args>
  void write_log(int level, const LogSite& site, const std::exception& exception,
                 strings::narrow_format_string<Args...> format, Args&&... arguments) const {
    if (logger_->IsEnabled(level))
      write(level, site, &exception, FormatMessage<Args...>(format, std::forward<Args>(arguments)...));
  }
  template <class... Args>
  void write_log(int level, const LogSite& site, const std::exception& exception, fmt::wformat_string<Args...> format,
                 Args&&... arguments) const {
    if (logger_->IsEnabled(level))
      write(level, site, &exception, FormatMessage<Args...>(format, std::forward<Args>(arguments)...));
  }

 private:
  void write(int level, const LogSite& site, const std::exception* exception, const std::string& text) const;
  void write(int level, const LogSite& site, const std::exception* exception, const std::wstring& text) const;

  char component_[12] = {};
  std::shared_ptr<ILogger> logger_;  // never empty
};

}  // namespace plx::log
