#include <gtest/gtest.h>

#include <memory>

#include "base/log/tests/recording_logger.h"
#include "guard/manual_dump.h"
#include "guard/self_protection_ioctl.h"
#include "platform/services/devices.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::guard {
namespace {

class Guard : public plx::testing::machine_test {
 protected:
  void TearDown() override {
    platform::unregister_device(L"plxSP");
    machine_test::TearDown();
  }
};

TEST_F(Guard, TheTwoControlsReachTheDriverWithoutBuffers) {
  auto device = std::make_shared<platform::scripted_device>();
  device->answer(0xB2D600AC, {});
  device->answer(0xB2D600B0, {});
  platform::register_device(L"plxSP", device);

  EXPECT_TRUE(SendSelfProtectionIoctl(0));
  EXPECT_TRUE(SendSelfProtectionIoctl(1));
  const auto calls = device->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].code, 0xB2D600ACu);
  EXPECT_EQ(calls[1].code, 0xB2D600B0u);
  for (const auto& call : calls) {
    EXPECT_TRUE(call.input.empty());
    EXPECT_EQ(call.output_size, 0u);
  }
}

TEST_F(Guard, WithoutTheDriverNothingIsSent) { EXPECT_FALSE(SendSelfProtectionIoctl(0)); }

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
