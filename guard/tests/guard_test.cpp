#include <gtest/gtest.h>

#include <memory>

#include "base/log/tests/recording_logger.h"
#include "guard/manual_dump.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::guard {
namespace {

class Guard : public plx::testing::machine_test {};

TEST_F(Guard, WithoutTheCrashGuardADumpIsOneWarning) {
  log::testing::calls().clear();
  crashguard::DumpThisProcess();
  int warnings = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    const std::string line = call.text.empty() ? platform::to_utf8(call.wide) : call.text;
    warnings += line == "Crash guard is not available; no dump is written." && call.level == log::level::warning;
  }
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace plx::guard
