#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/lifetime/exit_actions.h"
#include "base/log/logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/mi/implementations.h"
#include "framework/mi/module_wrapper.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace log = plx::log;

std::vector<std::string> written;

class recording_logger final : public plx::mi::Exportable<log::ILogger> {
 public:
  unsigned InterfaceVersion() const override { return 1; }
  const char* ImplementationTypeName() const noexcept override { return "plx::test::recording_logger"; }
  bool IsEnabled(int level) const override { return level >= log::info; }
  void WriteText(int level, const log::LogSite& site, std::string_view text) override {
    written.push_back(std::to_string(level) + " " + site.component + " " + std::string(site.source, 8) + ":" +
                      std::to_string(site.line) + " " + std::string(text));
  }
  void WriteException(int level, const log::LogSite& site, const std::exception& e, std::string_view text) override {
    WriteText(level, site, std::string(text) + ": " + e.what());
  }
  void WriteTextZ(int level, const log::LogSite& site, const char* text) override { WriteText(level, site, text); }
};

class test_log_module final : public plx::mi::Module<log::detail::ILogModule> {
 public:
  unsigned InterfaceVersion() const override { return 1; }
  const char* ImplementationTypeName() const noexcept override { return "plx::test::test_log_module"; }
  void GetLogger(std::shared_ptr<log::ILogger>& logger) override { logger = logger_; }

 private:
  std::shared_ptr<log::ILogger> logger_ = std::make_shared<recording_logger>();
};

struct log_config {
  static constexpr unsigned longevity = 201002;
};

}  // namespace

// This program links a log module: GetLogModule reaches it.
std::shared_ptr<plx::log::detail::ILogModule> plx::log::detail::AcquireLogModule() {
  return plx::mi::ModuleWrapper<test_log_module, ILogModule, log_config>::Acquire();
}

namespace {

class LogInterface : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    written.clear();
  }
};

TEST_F(LogInterface, CallsReachTheLogModulesLogger) {
  const log::LogSite site("tasklib-long-tag", "56313FDB", 120);
  log::WritePlain(log::notice, site, "plain line");
  auto logger = log::GetLogModule();
  ASSERT_NE(logger, nullptr);
  EXPECT_TRUE(logger->IsEnabled(log::info));
  EXPECT_FALSE(logger->IsEnabled(log::debug));
  log::LogException(logger, site, plx::exceptions::fatal(-1, "broken"), "while stopping");
  log::LogException(logger, site, plx::exceptions::error(5, "refused"), "while starting");
  log::LogException(nullptr, site, plx::exceptions::error(5, "lost"), "nowhere");
  EXPECT_EQ(written, (std::vector<std::string>{
                         "4 tasklib-lon 56313FDB:120 plain line",
                         "8 tasklib-lon 56313FDB:120 while stopping: broken",
                         "7 tasklib-lon 56313FDB:120 while starting: refused",
                     }));
}

TEST_F(LogInterface, NoLoggerOnceTheLogModuleIsGone) {
  ASSERT_NE(log::GetLogModule(), nullptr);
  plx::lifetime::impl::at_exit_actions::run_actions_down_to(log_config::longevity);
  EXPECT_EQ(log::GetLogModule(), nullptr);
  log::WritePlain(log::error, log::LogSite("tasks", "00000001", 1), "after the end");
  EXPECT_TRUE(written.empty());
}

}  // namespace
