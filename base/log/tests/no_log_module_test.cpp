#include <gtest/gtest.h>

#include "base/log/logger.h"
#include "framework/exceptions/exceptions.h"
#include "tests/support/machine_fixture.h"

namespace {

// This program links no log module: every log call does nothing and nothing fails.
class NoLogModule : public plx::testing::machine_test {};

TEST_F(NoLogModule, CallsDoNothing) {
  EXPECT_EQ(&plx::log::detail::AcquireLogModule, nullptr);
  EXPECT_EQ(plx::log::GetLogModule(), nullptr);
  const plx::log::LogSite site("tasks", "56313FDB", 7);
  plx::log::WritePlain(plx::log::error, site, "nobody hears this");
  plx::log::LogException(plx::log::GetLogModule(), site, plx::exceptions::error(1, "x"), "y");
  EXPECT_EQ(plx::log::GetLogModule(), nullptr);
}

}  // namespace
