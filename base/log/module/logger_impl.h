// The loggers of the log module. A `Logger` builds one entry per accepted call and hands it to its outputs:
// the debugger output, a standard stream, the in-memory history and the log file, each with its own
// threshold (initially error, info, 9 and info). Until a log file is set, the last 1024 entries that passed
// the thresholds wait for it and reach it, oldest first, with the first entry logged once it is open. After
// StartAsyncWriting a writer thread does all writing, and a logging thread only builds and queues its entry
// (a full queue drops its oldest entry).
//
// A `PrivateLogger` passes every text, exception descriptions included, through the private-text transform
// before it becomes a message: the text's UTF-8 bytes as lowercase hexadecimal digits after a "#", so that
// the log does not show them to a casual reader.
//
// Thread safety: every operation from any thread. Thresholds, the stream and the maximum size are atomics
// read without locks; the history and the file handle have a lock each; the queue needs none. Loggers are
// always owned by shared pointers (CreateStream relies on it).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log/logger.h"
#include "base/log/module/entry.h"
#include "base/log/module/entry_queue.h"
#include "base/log/module/log_file.h"
#include "framework/mi/implementations.h"
#include "tasks/runnable/thread.h"

namespace plx::log {

class Logger : public mi::Exportable<ILogger>, public std::enable_shared_from_this<Logger> {
 public:
  static constexpr const char* type_name = "plx::log::Logger";
  static constexpr std::int64_t default_max_size = 4 * 1024 * 1024;
  static constexpr std::uint32_t keep_all_history = 0xFFFFFFFF;

  Logger();
  ~Logger() override;
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  using ILogger::Log;
  using ILogger::LogException;
  using ILogger::LogExceptionW;
  using ILogger::LogW;

  unsigned InterfaceVersion() const override { return 1; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }
  // Loggers carry no exportable version: exceptions::error 120.
  unsigned ExportableVersion() const override;

  void LogExceptionW(int level, const LogSite& site, const std::exception& exception, const wchar_t* text,
                     std::size_t length) override;
  void LogException(int level, const LogSite& site, const std::exception& exception, const char* text,
                    std::size_t length) override;
  void LogW(int level, const LogSite& site, const wchar_t* text, std::size_t length) override;
  void Log(int level, const LogSite& site, const char* text, std::size_t length) override;
  MessageStream CreateStream(int level, const LogSite& site) override;
  std::string DescribeException(const std::exception& exception) const override;
  void SetHistory(int level, std::uint32_t size) override;
  void SetDebuggerLevel(int level) override;
  int GetFileLevel() const override { return file_level_.load(std::memory_order_relaxed); }
  void SetFileLevel(int level) override;
  void SetFlushLevel(int level) override;
  void SetLogFile(const wchar_t* path, std::int64_t max_size, int level) override;
  void SetStream(std::FILE* stream, int level) override;
  std::vector<HistoryRecord> GetHistory() const override;
  void StartAsyncWriting() override;
  bool IsEnabled(int level) const override;
  const std::wstring& GetLogFileName() const override { return file_name_; }

 protected:
  // Builds the entry of a UTF-8 text and dispatches it; throws what building or writing throws.
  void dispatch(int level, const LogSite& site, std::string_view text);

 private:
  struct Writer {
    bool pending = false;
    bool stop = false;
    std::mutex lock;
    std::condition_variable wake;
    std::shared_ptr<tasklib::thread> thread;
  };

  void write_immediate(const detail::Entry& entry);
  void write_history(const detail::Entry& entry);
  void write_all(const detail::Entry& entry) noexcept;
  void drain_to_file() noexcept;
  void writer_loop();

  // The file output (log_file.cpp).
  detail::file_handle current_file() const;
  void write_file(const detail::Entry& entry);
  void rotate_if_needed();
  void set_log_file(const wchar_t* path, std::int64_t max_size, int level);

  detail::EntryQueue queue_;

  mutable std::mutex history_lock_;
  std::deque<detail::Entry> history_;
  std::atomic<int> history_level_{level::off};
  std::uint32_t history_size_ = 200;

  std::atomic<int> debugger_level_{level::error};
  std::atomic<std::FILE*> stream_{nullptr};
  std::atomic<int> stream_level_{level::info};

  mutable std::mutex file_lock_;
  detail::file_handle file_;
  std::wstring file_name_;
  std::atomic<std::int64_t> max_size_{default_max_size};
  std::atomic<int> file_level_{level::info};
  std::atomic<int> flush_level_{level::off};

  std::atomic<Writer*> writer_{nullptr};
  std::unique_ptr<Writer> writer_state_;
};

class PrivateLogger : public Logger {
 public:
  static constexpr const char* type_name = "plx::log::PrivateLogger";

  using ILogger::Log;
  using ILogger::LogException;
  using ILogger::LogExceptionW;
  using ILogger::LogW;

  const char* ImplementationTypeName() const noexcept override { return type_name; }

  void LogExceptionW(int level, const LogSite& site, const std::exception& exception, const wchar_t* text,
                     std::size_t length) override;
  void LogException(int level, const LogSite& site, const std::exception& exception, const char* text,
                    std::size_t length) override;
  void LogW(int level, const LogSite& site, const wchar_t* text, std::size_t length) override;
  void Log(int level, const LogSite& site, const char* text, std::size_t length) override;

  // The private-text transform.
  static std::string Conceal(std::string_view text);
};

}  // namespace plx::log
