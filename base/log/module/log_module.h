// The log module of a deliverable: a process-wide lifetime singleton (longevity 201002) that holds the default
// logger, reached through plx::log::GetLogModule. Linking this library defines the log module's create
// function, so that every log call of the module reaches it.
//
// Thread safety: any thread; the default logger is swapped atomically.
#pragma once

#include <atomic>
#include <memory>

#include "base/log/logger.h"
#include "framework/mi/implementations.h"

namespace plx::log::detail {

class LogModule final : public mi::Module<ILogModule> {
 public:
  static constexpr const char* type_name = "plx::log::detail::LogModule";
  static constexpr unsigned longevity = 201002;

  LogModule();
  ~LogModule() override;

  unsigned InterfaceVersion() const override { return 1; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  std::shared_ptr<ILogger> CreateLogger() override;
  void GetLogger(std::shared_ptr<ILogger>& logger) override;
  void SetLogger(std::shared_ptr<ILogger> logger) override;
  std::shared_ptr<ILogger> CreatePrivateLogger() override;

 private:
  std::atomic<std::shared_ptr<ILogger>> logger_;
};

}  // namespace plx::log::detail
