// A component's logger: writes the component's entries under its own tag, through the log module's default
// logger, or, once the component names a file of its own, through a logger of its own whose file size limit
// and level follow "pxcfg://settings/Common/LogMaxSize" (kilobytes) and "pxcfg://settings/Common/DebugLogging"
// while the component runs.
//
// Threading: any thread. One lock serialises get_logger, set_log_file and apply_settings; the settings are
// read outside it. A stream holds its own reference to the logger it was made from. Setting changes run
// apply_settings on the settings module's notification threads.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/log/logger.h"
#include "base/log/message_stream.h"
#include "framework/settings/src/property/settings.h"

namespace plx::log {

// A component tag: at most 11 characters, NUL-padded, as the tag of a LogSite.
struct Component {
  explicit Component(const char* tag) noexcept;
  char tag[12] = {};
};

}  // namespace plx::log

namespace plx::module_logger {

class logger {
 public:
  // Registers for changes of the two settings with `settings` (the process's settings module when null),
  // which must outlive the logger.
  explicit logger(const log::Component& component, settings::ISettings* settings = nullptr);
  ~logger();
  logger(const logger&) = delete;
  logger& operator=(const logger&) = delete;

  // The own logger when there is one, else the log module's default logger (empty without a log module).
  std::shared_ptr<log::ILogger> get_logger();
  log::MessageStream debug() { return stream(log::level::debug); }
  log::MessageStream info() { return stream(log::level::info); }
  log::MessageStream warning() { return stream(log::level::warning); }
  log::MessageStream error() { return stream(log::level::error); }

  // An empty path returns the component to the default logger.
  void set_log_file(const std::wstring& path);
  void apply_settings();

 private:
  log::MessageStream stream(int level);

  log::Component component_;
  settings::ISettings* settings_;
  std::mutex lock_;
  std::wstring log_file_name_;
  std::shared_ptr<log::ILogger> own_logger_;
  std::shared_ptr<settings::ISettingsModule> module_;  // held when the process's module is used
  settings::PropertyChangedConnection debug_logging_;
  settings::PropertyChangedConnection log_max_size_;
};

}  // namespace plx::module_logger
