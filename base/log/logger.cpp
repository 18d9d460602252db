#include "base/log/logger.h"

#include "framework/exceptions/exceptions.h"
#include "framework/mi/module_interface.h"

namespace plx::log {
namespace {

std::shared_ptr<detail::ILogModule> acquire_or_none() {
  if (!&detail::AcquireLogModule) return nullptr;
  return detail::AcquireLogModule();
}

using log_module_access = mi::ModuleInterface<detail::ILogModule, &acquire_or_none>;

}  // namespace

std::shared_ptr<ILogger> GetLogModule() noexcept {
  std::shared_ptr<ILogger> logger;
  try {
    if (std::shared_ptr<detail::ILogModule> module = log_module_access().Acquire()) module->GetLogger(logger);
  } catch (const std::exception&) {
    logger.reset();
  }
  return logger;
}

void LogException(const std::shared_ptr<ILogger>& logger, const LogSite& site, const std::exception& exception,
                  std::string_view text) noexcept {
  if (!logger) return;
  const int at = dynamic_cast<const exceptions::fatal*>(&exception) ? level::fatal : level::error;
  logger->LogException(at, site, exception, text.data(), text.size());
}

}  // namespace plx::log
