// The logger that does nothing: every write is dropped, no level is enabled, its streams are never enabled.
// It stands in where a logger is required and none is wanted.
//
// Thread safety: stateless; any thread.
#pragma once

#include "base/log/logger.h"
#include "base/log/logging_base.h"
#include "framework/mi/implementations.h"

namespace plx::log {

class logging_base::empty_logger : public mi::Exportable<ILogger> {
 public:
  static constexpr const char* type_name = "plx::log::logging_base::empty_logger";

  using ILogger::Log;
  using ILogger::LogException;
  using ILogger::LogExceptionW;
  using ILogger::LogW;

  unsigned InterfaceVersion() const override { return 1; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void LogExceptionW(int, const LogSite&, const std::exception&, const wchar_t*, std::size_t) override {}
  void LogException(int, const LogSite&, const std::exception&, const char*, std::size_t) override {}
  void LogW(int, const LogSite&, const wchar_t*, std::size_t) override {}
  void Log(int, const LogSite&, const char*, std::size_t) override {}
  MessageStream CreateStream(int level, const LogSite& site) override;
  std::string DescribeException(const std::exception&) const override { return {}; }
  void SetHistory(int, std::uint32_t) override {}
  void SetDebuggerLevel(int) override {}
  int GetFileLevel() const override { return level::off; }
  void SetFileLevel(int) override {}
  void SetFlushLevel(int) override {}
  void SetLogFile(const wchar_t*, std::int64_t, int) override {}
  void SetStream(std::FILE*, int) override {}
  std::vector<HistoryRecord> GetHistory() const override { return {}; }
  void StartAsyncWriting() override {}
  bool IsEnabled(int) const override { return false; }
  const std::wstring& GetLogFileName() const override;
};

}  // namespace plx::log
