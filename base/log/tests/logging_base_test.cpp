#include "base/log/logging_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log/empty_logger.h"
#include "base/log/tests/recording_logger.h"
#include "framework/strings/conversions.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace log = plx::log;
using log::testing::written_call;

// A log context that writes through its own logger or the process's, as a class deriving from it does.
class Component : public log::logging_base {
 public:
  using logging_base::logging_base;
  using logging_base::log_site;
  using logging_base::write_log;
};

std::vector<written_call> written_by(const std::shared_ptr<log::ILogger>& logger) {
  log::testing::calls().clear();
  const Component component("corvsync-and-more", logger);
  const log::LogSite site = component.log_site("5C4ED1XX", 12);
  const std::runtime_error failure("broken");
  component.write_log(log::debug, site, "below the threshold {}", 1);
  component.write_log(log::debug, site, "below the threshold");
  component.write_log(log::info, site, "value {} and {}", 7, L"wide");
  component.write_log(log::warning, site, L"wide {}", L"text");
  component.write_log(log::notice, site, "fixed text");
  component.write_log(log::error, site, failure, "failed {}", 3);
  component.write_log(log::error, site, failure, L"failed");
  return log::testing::calls_snapshot();
}

TEST(LoggingBase, WritesEnabledLevelsUnderItsTagThroughTheGivenOrTheProcessLogger) {
  const std::string site = "corvsync-an|5C4ED1XX:12";  // the tag cut to 11 characters
  const std::vector<written_call> expected = {
      {"Log", log::info, site, "value 7 and wide", {}, {}},
      {"LogW", log::warning, site, {}, L"wide text", {}},
      {"Log", log::notice, site, "fixed text", {}, {}},
      {"LogException", log::error, site, "failed 3", {}, "broken"},
      {"LogExceptionW", log::error, site, {}, L"failed", "broken"},
  };
  // Both are recording loggers at "info": the given one apart from the process's.
  EXPECT_EQ(written_by(std::make_shared<log::testing::recording_logger>()), expected);
  EXPECT_EQ(written_by(nullptr), expected);
  EXPECT_EQ(Component("x").logger(), log::GetLogModule());
}

TEST(LoggingBase, AGivenLoggerIsTheOneWrittenTo) {
  const auto quiet = std::make_shared<log::logging_base::empty_logger>();
  EXPECT_TRUE(written_by(quiet).empty()) << "nothing reached the process logger";
  EXPECT_EQ(Component("x", quiet).logger(), quiet);
}

}  // namespace
