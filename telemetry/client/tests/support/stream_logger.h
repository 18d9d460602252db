// Test double of the log module for the telemetry tests: like the recording logger of base/log, but its
// message streams are live, so that the lines of the client log (a component logger, which writes through
// streams) are recorded in plx::log::testing::calls(). A test program defines the log module's create
// function with PLX_TEST_STREAM_LOG_MODULE().
#pragma once

#include <atomic>
#include <memory>

#include "base/log/message_stream.h"
#include "base/log/tests/recording_logger.h"

namespace plx::tolbin_client::testing {

class stream_logger final : public log::logging_base::empty_logger,
                            public std::enable_shared_from_this<stream_logger> {
 public:
  using ILogger::Log;
  using ILogger::LogException;

  void Log(int level, const log::LogSite& site, const char* text, std::size_t length) override {
    log::testing::record({"Log", level, log::testing::site_text(site), std::string(text, length), {}, {}});
  }
  void LogException(int level, const log::LogSite& site, const std::exception& exception, const char* text,
                    std::size_t length) override {
    log::testing::record(
        {"LogException", level, log::testing::site_text(site), std::string(text, length), {}, exception.what()});
  }
  log::MessageStream CreateStream(int level, const log::LogSite& site) override {
    return log::MessageStream(shared_from_this(), level, site);
  }
  bool IsEnabled(int level) const override { return level >= threshold.load(); }

  // The lowest level recorded; a test lowers it to see the debug lines.
  static inline std::atomic<int> threshold{log::level::info};
};

struct stream_log_config {
  static constexpr unsigned longevity = 201002;
};

}  // namespace plx::tolbin_client::testing

#define PLX_TEST_STREAM_LOG_MODULE()                                                                            \
  std::shared_ptr<plx::log::detail::ILogModule> plx::log::detail::AcquireLogModule() {                         \
    return plx::mi::ModuleWrapper<plx::log::testing::logger_module<plx::tolbin_client::testing::stream_logger>, \
                                  ILogModule, plx::tolbin_client::testing::stream_log_config>::Acquire();       \
  }
