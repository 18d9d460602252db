// The logger interface of the log module and the log module's interface, as every log call of the system
// reaches them. The log module itself (outputs, file, formatting) is a module of its own; a module that does
// not link it has no logger, and every log call there does nothing.
//
// A logger turns one call into one entry and hands it to its outputs (file, debugger output, a standard
// stream, the in-memory history), each with its own threshold: an entry passes an output when its level is
// at least the output's threshold; threshold 9 lets nothing through. Texts are UTF-8 (narrow) or wide.
//
// Thread safety: loggers are called from any thread. The four write operations and SetLogFile never throw;
// the threshold setters throw exceptions::error 87 for a level above 9.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/linkage/module_weak.h"
#include "base/log/log_site.h"
#include "framework/mi/interfaces.h"

namespace plx::log {

class MessageStream;

// One entry of the history, as GetHistory hands it out.
struct HistoryRecord {
  std::string time;       // "YYYY-MM-DD hh:mm:ss.mmm", UTC
  std::string component;  // the tag up to its first NUL
  std::string message;
  std::string_view level_name;  // a constant text; empty for level 9
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  int level = 0;
};

class ILogger : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::log::ILogger";

  // `text` is wide; converted to UTF-8 and written as LogException does.
  virtual void LogExceptionW(int level, const LogSite& site, const std::exception& exception, const wchar_t* text,
                             std::size_t length) = 0;
  // The text, a line break when it is not empty, then DescribeException of the exception: one entry.
  virtual void LogException(int level, const LogSite& site, const std::exception& exception, const char* text,
                            std::size_t length) = 0;
  virtual void LogW(int level, const LogSite& site, const wchar_t* text, std::size_t length) = 0;
  // The one operation that builds an entry (UTF-8 text) and dispatches it.
  virtual void Log(int level, const LogSite& site, const char* text, std::size_t length) = 0;
  // A message stream bound to this logger; std::bad_weak_ptr when no shared pointer owns the logger.
  virtual MessageStream CreateStream(int level, const LogSite& site) = 0;
  virtual std::string DescribeException(const std::exception& exception) const = 0;
  virtual void SetHistory(int level, std::uint32_t size) = 0;
  virtual void SetDebuggerLevel(int level) = 0;
  virtual int GetFileLevel() const = 0;
  virtual void SetFileLevel(int level) = 0;
  virtual void SetFlushLevel(int level) = 0;
  virtual void SetLogFile(const wchar_t* path, std::int64_t max_size, int level) = 0;
  // `stream` is stdout, stderr or null (no stream output).
  virtual void SetStream(std::FILE* stream, int level) = 0;
  virtual std::vector<HistoryRecord> GetHistory() const = 0;
  virtual void StartAsyncWriting() = 0;
  virtual bool IsEnabled(int level) const = 0;
  virtual const std::wstring& GetLogFileName() const = 0;

  // Whole strings and NUL-terminated texts, passed on as characters and their number. A null text is empty.
  void Log(int level, const LogSite& site, const std::string& text) { Log(level, site, text.data(), text.size()); }
  void Log(int level, const LogSite& site, std::string_view text) { Log(level, site, text.data(), text.size()); }
  void Log(int level, const LogSite& site, const char* text) { Log(level, site, text, length_of(text)); }
  void LogW(int level, const LogSite& site, const std::wstring& text) { LogW(level, site, text.data(), text.size()); }
  void LogW(int level, const LogSite& site, const wchar_t* text) { LogW(level, site, text, length_of(text)); }
  void LogException(int level, const LogSite& site, const std::exception& exception, const std::string& text) {
    LogException(level, site, exception, text.data(), text.size());
  }
  void LogException(int level, const LogSite& site, const std::exception& exception, const char* text) {
    LogException(level, site, exception, text, length_of(text));
  }
  void LogExceptionW(int level, const LogSite& site, const std::exception& exception, const std::wstring& text) {
    LogExceptionW(level, site, exception, text.data(), text.size());
  }
  void LogExceptionW(int level, const LogSite& site, const std::exception& exception, const wchar_t* text) {
    LogExceptionW(level, site, exception, text, length_of(text));
  }

 private:
  static std::size_t length_of(const char* text) { return text ? std::strlen(text) : 0; }
  static std::size_t length_of(const wchar_t* text) { return text ? std::wcslen(text) : 0; }
};

namespace detail {

class ILogModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::log::detail::ILogModule";
  // This accessor compares no interface version.
  static constexpr unsigned interface_version = mi::unchecked_interface_version;

  // A new logger with the initial settings, independent of the default one.
  virtual std::shared_ptr<ILogger> CreateLogger() = 0;
  // Fills `logger` with the module's default logger; leaves it empty when the module has none.
  virtual void GetLogger(std::shared_ptr<ILogger>& logger) = 0;
  // Replaces the default logger; holders of the old one keep it alive.
  virtual void SetLogger(std::shared_ptr<ILogger> logger) = 0;
  // A new logger that passes every text through its private-text transform.
  virtual std::shared_ptr<ILogger> CreatePrivateLogger() = 0;
};

// The log module's create function: returns the module's reference, creating it on first use. Defined by
// the log module; in a module that does not link the log module it stays undefined (a weak reference that
// the static link resolves to null) and GetLogModule yields no logger. Being weak, the reference does not
// pull the log module out of an archive: a module that wants its log links the log module's library whole
// or calls into it (its configuration does).
PLX_MODULE_WEAK std::shared_ptr<ILogModule> AcquireLogModule();

}  // namespace detail

// The logger of the log module; empty when there is none (or no longer one). Never throws.
std::shared_ptr<ILogger> GetLogModule() noexcept;

// Plain writes: the text unchanged (never formatted) at `level`, when the process has a logger; the logger
// drops it when the level is not enabled. A null text is empty. With an exception the entry is the text and
// the exception's description (the description alone for an empty text).
void WritePlain(int level, const LogSite& site, const char* text) noexcept;
void WritePlain(int level, const LogSite& site, const wchar_t* text) noexcept;
void WritePlain(int level, const LogSite& site, std::string_view text) noexcept;
void WritePlain(int level, const LogSite& site, std::wstring_view text) noexcept;
void WritePlain(int level, const LogSite& site, const std::exception& exception, const char* text) noexcept;
void WritePlain(int level, const LogSite& site, const std::exception& exception, const wchar_t* text) noexcept;

// The debugger-output threshold of the process logger; nothing without a logger. exceptions::error 87 for
// a level above 9.
void SetDebuggerLevel(int level);
// The file threshold of the process logger; 2 ("info") without a logger.
int GetFileLevel() noexcept;

// The exception with the text: at level fatal for a plx::exceptions::fatal, else at level error. Nothing
// when `logger` is empty.
void LogException(const std::shared_ptr<ILogger>& logger, const LogSite& site, const std::exception& exception,
                  std::string_view text) noexcept;

}  // namespace plx::log
