#include "base/log/module/log_module.h"

#include <string>

#include "base/log/module/logger_impl.h"
#include "framework/mi/module_wrapper.h"

namespace plx::log::detail {
namespace {

struct log_module_config {
  static constexpr unsigned longevity = LogModule::longevity;
};

}  // namespace

LogModule::LogModule() : logger_(std::make_shared<Logger>()) {}

LogModule::~LogModule() {
  if (const std::shared_ptr<ILogger> logger = logger_.load()) {
    const LogSite site("log_module", "5E0D1A70", __LINE__);
    logger->Log(level::info, site, "LogModule is going to be destroyed.");
    logger->Log(level::info, site, std::string(117, '='));
  }
}

std::shared_ptr<ILogger> LogModule::CreateLogger() { return std::make_shared<Logger>(); }

void LogModule::GetLogger(std::shared_ptr<ILogger>& logger) { logger = logger_.load(); }

void LogModule::SetLogger(std::shared_ptr<ILogger> logger) { logger_.store(std::move(logger)); }

std::shared_ptr<ILogger> LogModule::CreatePrivateLogger() { return std::make_shared<PrivateLogger>(); }

std::shared_ptr<ILogModule> AcquireLogModule() {
  return mi::ModuleWrapper<LogModule, ILogModule, log_module_config>::Acquire();
}

}  // namespace plx::log::detail
