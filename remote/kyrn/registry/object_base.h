// The base of every Kyrn object that implements interface I: the object's log context (a component tag
// "kyrn_" plus a short name, and the process logger) and a non-owning reference to the registry through
// which it reaches every other Kyrn object. Objects never keep pointers to each other.
//
// Threading: the base is immutable after construction; what the object guards is its own affair (the
// registry's recursive mutex).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "base/log/front_end.h"
#include "base/log/logger.h"

namespace plx::kyrn {

class IObjectInstances;

template <class I>
class ObjectBase : public I {
 public:
  ObjectBase(IObjectInstances& instances, const char* tag, const char* source_id)
      : tag_(tag), source_(source_id), logger_(log::GetLogModule()), instances_(instances) {}

 protected:
  IObjectInstances& Instances() const { return instances_; }
  log::LogSite Site(int line) const { return log::LogSite(tag_.c_str(), source_.c_str(), line); }
  const std::shared_ptr<log::ILogger>& Logger() const { return logger_; }
  bool LogEnabled(int level) const { return logger_ && logger_->IsEnabled(level); }

  // One line at `level` through the object's own logger; nothing when it has none or the level is off.
  template <class... Args>
  void Log(int level, int line, strings::narrow_format_string<Args...> format, Args&&... arguments) const {
    if (!LogEnabled(level)) return;
    const std::string text = log::FormatMessage<Args...>(format, std::forward<Args>(arguments)...);
    logger_->Log(level, Site(line), text.data(), text.size());
  }
  void LogException(int level, int line, const std::exception& exception, const std::string& text) const {
    if (LogEnabled(level)) logger_->LogException(level, Site(line), exception, text);
  }

 private:
  std::string tag_;
  std::string source_;
  std::shared_ptr<log::ILogger> logger_;
  IObjectInstances& instances_;
};

}  // namespace plx::kyrn
