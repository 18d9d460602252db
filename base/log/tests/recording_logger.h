// Test double of the log module: a module whose logger records every write operation it receives, with an
// adjustable threshold. A test program that includes this defines the log module's create function with
// PLX_TEST_RECORDING_LOG_MODULE(), so that the front-end reaches it.
#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "base/lifetime/exit_actions.h"
#include "base/log/empty_logger.h"
#include "base/log/logger.h"
#include "framework/mi/implementations.h"
#include "framework/mi/module_wrapper.h"

namespace plx::log::testing {

struct written_call {
  std::string operation;  // "Log", "LogW", "LogException", "LogExceptionW"
  int level = 0;
  std::string site;       // component "|" eight source characters ":" line
  std::string text;       // UTF-8 (wide texts converted by the test)
  std::wstring wide;      // the wide text of LogW and LogExceptionW
  std::string exception;  // what() of the exception, if any
  bool operator==(const written_call&) const = default;
};

inline void PrintTo(const written_call& call, std::ostream* out) {
  *out << call.operation << " " << call.level << " " << call.site << " [" << call.text << "] ["
       << std::string(call.wide.begin(), call.wide.end()) << "] [" << call.exception << "]";
}

// Never destroyed: threads and exit actions may still log while the program's statics are destroyed.
inline std::vector<written_call>& calls() {
  static auto* recorded = new std::vector<written_call>;
  return *recorded;
}

// Guards `calls()` for loggers written from several threads; tests that log from one thread need not take it.
inline std::mutex& calls_lock() {
  static auto* lock = new std::mutex;
  return *lock;
}

inline void record(written_call call) {
  const std::lock_guard<std::mutex> guard(calls_lock());
  calls().push_back(std::move(call));
}

// A copy taken under the lock.
inline std::vector<written_call> calls_snapshot() {
  const std::lock_guard<std::mutex> guard(calls_lock());
  return calls();
}

inline std::string site_text(const LogSite& site) {
  return std::string(site.component) + "|" + std::string(site.source, 8) + ":" + std::to_string(site.line);
}

class recording_logger final : public logging_base::empty_logger {
 public:
  using ILogger::Log;
  using ILogger::LogException;
  using ILogger::LogExceptionW;
  using ILogger::LogW;

  int threshold = level::info;
  int debugger_level = level::error;
  int file_level = -1;  // the last SetFileLevel; -1 before any

  void LogExceptionW(int level, const LogSite& site, const std::exception& e, const wchar_t* text,
                     std::size_t length) override {
    record({"LogExceptionW", level, site_text(site), {}, std::wstring(text, length), e.what()});
  }
  void LogException(int level, const LogSite& site, const std::exception& e, const char* text,
                    std::size_t length) override {
    record({"LogException", level, site_text(site), std::string(text, length), {}, e.what()});
  }
  void LogW(int level, const LogSite& site, const wchar_t* text, std::size_t length) override {
    record({"LogW", level, site_text(site), {}, std::wstring(text, length), {}});
  }
  void Log(int level, const LogSite& site, const char* text, std::size_t length) override {
    record({"Log", level, site_text(site), std::string(text, length), {}, {}});
  }
  std::string DescribeException(const std::exception& e) const override {
    return std::string("described: ") + e.what();
  }
  void SetDebuggerLevel(int level) override { debugger_level = level; }
  void SetFileLevel(int level) override { file_level = level; }
  int GetFileLevel() const override { return threshold; }
  bool IsEnabled(int level) const override { return level >= threshold; }
};

// The log module of a test program, whose loggers are `Logger`s.
template <class Logger>
class logger_module final : public mi::Module<detail::ILogModule> {
 public:
  unsigned InterfaceVersion() const override { return 1; }
  const char* ImplementationTypeName() const noexcept override { return "plx::log::testing::logger_module"; }
  std::shared_ptr<ILogger> CreateLogger() override { return std::make_shared<Logger>(); }
  void GetLogger(std::shared_ptr<ILogger>& logger) override { logger = logger_; }
  void SetLogger(std::shared_ptr<ILogger> logger) override { logger_ = std::move(logger); }
  std::shared_ptr<ILogger> CreatePrivateLogger() override { return CreateLogger(); }

 private:
  std::shared_ptr<ILogger> logger_ = std::make_shared<Logger>();
};

using recording_log_module = logger_module<recording_logger>;

struct recording_log_config {
  static constexpr unsigned longevity = 201002;
};

// The process logger as the recording double, or null when the module is gone.
inline recording_logger* process_logger() {
  return dynamic_cast<recording_logger*>(GetLogModule().get());
}

}  // namespace plx::log::testing

#define PLX_TEST_RECORDING_LOG_MODULE()                                                                       \
  std::shared_ptr<plx::log::detail::ILogModule> plx::log::detail::AcquireLogModule() {                       \
    return plx::mi::ModuleWrapper<plx::log::testing::recording_log_module, ILogModule,                       \
                                  plx::log::testing::recording_log_config>::Acquire();                       \
  }
