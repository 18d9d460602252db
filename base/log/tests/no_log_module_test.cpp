#include <gtest/gtest.h>

#include "base/log/front_end.h"
#include "base/log/logger.h"
#include "base/log/logging_base.h"
#include "base/log/message_stream.h"
#include "framework/exceptions/exceptions.h"
#include "tests/support/machine_fixture.h"

namespace {

// This program links no log module: every log call does nothing and nothing fails.
class NoLogModule : public plx::testing::machine_test {};

TEST_F(NoLogModule, CallsDoNothing) {
  namespace log = plx::log;
  EXPECT_EQ(&log::detail::AcquireLogModule, nullptr);
  EXPECT_EQ(log::GetLogModule(), nullptr);
  const log::LogSite site("tasks", "56313FDB", 7);
  const plx::exceptions::error failure(1, "x");
  log::WritePlain(log::error, site, "nobody hears this");
  log::WritePlain(log::error, site, failure, L"nor this");
  log::Error(site, "{} {}", 1, L"two");
  log::Fatal(site, failure, L"{}", 3);
  log::WriteFormatted(log::fatal, site, "{}", 4);
  log::SetDebuggerLevel(42);  // no logger to refuse it
  log::LogException(log::GetLogModule(), site, failure, "y");
  log::MessageStream stream(log::fatal, site);
  stream << "text" << 5;
  EXPECT_FALSE(stream.enabled());
  EXPECT_EQ(log::GetFileLevel(), log::info);
}

// Without a log module a log context writes through a logger that drops everything.
TEST_F(NoLogModule, ALogContextTakesTheLoggerThatWritesNothing) {
  namespace log = plx::log;
  const log::logging_base context("corvsync");
  ASSERT_NE(context.logger(), nullptr);
  EXPECT_FALSE(context.logger()->IsEnabled(log::fatal));
  context.write_log(log::fatal, context.log_site("5C4ED101", 1), "nobody hears {}", 1);
}

}  // namespace
