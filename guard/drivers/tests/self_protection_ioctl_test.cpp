// The self-protection device's service-action controls, for callers that open the device themselves.
#include <memory>

#include <gtest/gtest.h>

#include "guard/drivers/self_protection.h"
#include "platform/services/devices/devices.h"
#include "tests/support/machine_fixture.h"

namespace plx::driver_bridge {
namespace {

class ServiceActionControls : public plx::testing::machine_test {
 protected:
  void TearDown() override {
    platform::unregister_device(L"plxSP");
    machine_test::TearDown();
  }
};

TEST_F(ServiceActionControls, TheTwoControlsReachTheDriverWithoutBuffers) {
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

TEST_F(ServiceActionControls, WithoutTheDriverNothingIsSent) { EXPECT_FALSE(SendSelfProtectionIoctl(0)); }

}  // namespace
}  // namespace plx::driver_bridge
