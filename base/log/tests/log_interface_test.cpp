#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/lifetime/exit_actions.h"
#include "base/log/logger.h"
#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "tests/support/machine_fixture.h"

// This program links a log module: GetLogModule reaches it.
PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace log = plx::log;
using log::testing::calls;
using log::testing::written_call;

class LogInterface : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    calls().clear();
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
  const std::string at = "tasklib-lon|56313FDB:120";
  EXPECT_EQ(calls(), (std::vector<written_call>{
                         {"Log", 4, at, "plain line", {}, {}},
                         {"LogException", 8, at, "while stopping", {}, "broken"},
                         {"LogException", 7, at, "while starting", {}, "refused"},
                     }));
}

TEST_F(LogInterface, NoLoggerOnceTheLogModuleIsGone) {
  ASSERT_NE(log::GetLogModule(), nullptr);
  plx::lifetime::impl::at_exit_actions::run_actions_down_to(log::testing::recording_log_config::longevity);
  EXPECT_EQ(log::GetLogModule(), nullptr);
  log::WritePlain(log::error, log::LogSite("tasks", "00000001", 1), "after the end");
  EXPECT_TRUE(calls().empty());
}

}  // namespace
