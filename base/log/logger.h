// The logger interface of the log module and the log module's interface, as every log call of the system
// reaches them. The log module itself (outputs, file, formatting) is a module of its own; a module that does
// not link it has no logger, and every log call there does nothing.
//
// Thread safety: loggers are called from any thread.
#pragma once

#include <exception>
#include <memory>
#include <string_view>

#include "base/log/log_site.h"
#include "framework/mi/interfaces.h"

namespace plx::log {

class ILogger : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::log::ILogger";

  virtual bool IsEnabled(int level) const = 0;
  // `text` is UTF-8.
  virtual void WriteText(int level, const LogSite& site, std::string_view text) = 0;
  // The exception's description with the text.
  virtual void WriteException(int level, const LogSite& site, const std::exception& exception,
                              std::string_view text) = 0;
  virtual void WriteTextZ(int level, const LogSite& site, const char* text) = 0;
};

namespace detail {

class ILogModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::log::detail::ILogModule";
  // This accessor compares no interface version.
  static constexpr unsigned interface_version = mi::unchecked_interface_version;

  // Fills `logger` with the module's logger; leaves it empty when the module has none.
  virtual void GetLogger(std::shared_ptr<ILogger>& logger) = 0;
};

// The log module's create function: returns the module's reference, creating it on first use. Defined by
// the log module; in a module that does not link the log module it stays undefined (a weak reference that
// the static link resolves to null) and GetLogModule yields no logger. Being weak, the reference does not
// pull the log module out of an archive: a module that wants its log links the log module's library whole
// or calls into it (its configuration does).
[[gnu::weak, gnu::visibility("hidden")]] std::shared_ptr<ILogModule> AcquireLogModule();

}  // namespace detail

// The logger of the log module; empty when there is none (or no longer one). Never throws.
std::shared_ptr<ILogger> GetLogModule() noexcept;

// One line at `level` when the process has a logger.
void WritePlain(int level, const LogSite& site, std::string_view text) noexcept;

// The exception with the text: at level fatal for a plx::exceptions::fatal, else at level error. Nothing
// when `logger` is empty.
void LogException(const std::shared_ptr<ILogger>& logger, const LogSite& site, const std::exception& exception,
                  std::string_view text) noexcept;

}  // namespace plx::log
