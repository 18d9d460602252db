// The self-protection driver object against the suite's simulated self-protection driver.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "guard/drivers/objects/self_protection_driver.h"
#include "guard/drivers/objects/trust_caller_check.h"
#include "guard/drivers/tests/bridge_fixture.h"
#include "platform/windows.h"

namespace {

using plx::driver_bridge::SelfProtectionDevicePath;
using plx::driver_bridge::SendSelfProtectionIoctl;
using plx::driver_bridge::detail::SelfProtectionDriver;
using plx::driver_bridge::detail::WidenAddress;
using plx::testing::driver_state;

std::uint32_t U32(const std::vector<BYTE>& bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}
std::uint64_t U64(const std::vector<BYTE>& bytes, std::size_t at) {
  std::uint64_t v = 0;
  std::memcpy(&v, bytes.data() + at, 8);
  return v;
}

class SelfProtection : public plx::driver_bridge::testing::BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    driver_ = plx::testing::install_self_protection_devices();
  }
  plx::testing::self_protection_driver driver_;
};

TEST_F(SelfProtection, TrustRequestsPassTheCallerCheck) {
  set_driver_service(L"plxSP", driver_state::running);
  SelfProtectionDriver driver;
  EXPECT_EQ(driver.SetProcessTrust(GetCurrentProcessId(), true), 0u);
  EXPECT_EQ(driver.SetProcessTrustEx(4242, false, 0x5A), 0u);
  EXPECT_EQ(driver_.public_device->refused_checks(), 0);
  const auto calls = driver_.public_device->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].code, 0xB2D60198u);
  ASSERT_EQ(calls[0].input.size(), 25u);
  EXPECT_EQ(std::string(calls[0].input.begin(), calls[0].input.begin() + 4), "mtps");
  EXPECT_EQ(U32(calls[0].input, 4), GetCurrentProcessId());
  EXPECT_EQ(calls[0].input[8], 1);
  const std::uint64_t routine = WidenAddress(reinterpret_cast<const void*>(&plx::driver_bridge::detail::TrustCallerCheck));
  EXPECT_EQ(U64(calls[0].input, 9), routine);
  EXPECT_EQ(calls[1].code, 0xB2D601B4u);
  ASSERT_EQ(calls[1].input.size(), 26u);
  EXPECT_EQ(std::string(calls[1].input.begin(), calls[1].input.begin() + 4), "ltps");
  EXPECT_EQ(U32(calls[1].input, 4), 4242u);
  EXPECT_EQ(calls[1].input[8], 0);
  EXPECT_EQ(calls[1].input[9], 0x5A);
  EXPECT_EQ(U64(calls[1].input, 10), routine);
  EXPECT_TRUE(driver_.private_device->calls().empty());
}

TEST_F(SelfProtection, CallerCheckAnswersOnlyForAnAddressOnTheStack) {
  // The record lives on the heap and its address is written byte by byte, so that the value stands on no stack.
  std::vector<BYTE> record(plx::driver_bridge::detail::kCallerCheckRecordSize);
  for (int i = 0; i < 8; ++i) record[4 + i] = static_cast<BYTE>(0xA5 ^ (i * 0x11));
  plx::driver_bridge::detail::TrustCallerCheck(record.data(), nullptr, nullptr);
  EXPECT_EQ(std::vector<BYTE>(record.begin(), record.begin() + 4), std::vector<BYTE>(4, 0)) << "unchanged";
  EXPECT_EQ(U32(record, 20), 0u);
}

TEST_F(SelfProtection, StoppedDriverGetsNothing) {
  set_driver_service(L"plxSP", driver_state::stopped);
  SelfProtectionDriver driver;
  EXPECT_EQ(driver.SetProcessTrust(GetCurrentProcessId(), true), 4319u);
  std::uint32_t value = 7;
  EXPECT_EQ(driver.QueryValue(value), 4319u);
  EXPECT_EQ(value, 7u);
  EXPECT_TRUE(driver_.public_device->calls().empty());
  EXPECT_TRUE(driver_.private_device->calls().empty());
  for (auto getter : {+[](SelfProtectionDriver& d) { d.GetPublicDeviceIo(); },
                      +[](SelfProtectionDriver& d) { d.GetPrivateDeviceIo(); },
                      +[](SelfProtectionDriver& d) { d.GetPrivateDeviceIoObserver(); }}) {
    try {
      getter(driver);
      ADD_FAILURE() << "connected";
    } catch (const plx::exceptions::error& failure) {
      EXPECT_STREQ(failure.what(), "Unable to establish driver connection (Error: 4319)");
      EXPECT_EQ(failure.code(), 4319);
    }
  }
}

TEST_F(SelfProtection, ControlsReachTheirConnection) {
  set_driver_service(L"plxSP", driver_state::running);
  driver_.private_device->answer(0xB2D60120, {});
  driver_.private_device->answer(0xB2D60124, {});
  driver_.private_device->answer(0xB2D601C4, {});
  driver_.private_device->answer(0xB2D60190, {0x78, 0x56, 0x34, 0x12});
  driver_.public_device->answer(0xB2D601AC, {1, 2, 3, 4, 5, 6, 0xE7});
  SelfProtectionDriver driver;
  EXPECT_EQ(driver.SetValueSwitch(11, false), 0u);
  EXPECT_EQ(driver.SetValueSwitch(12, true), 0u);
  EXPECT_EQ(driver.SendTaggedValue(0x01020304), 0u);
  EXPECT_EQ(driver.SendValueAndByte(0x0A0B0C0D, 0xEE), 0u);
  std::uint32_t value = 0;
  EXPECT_EQ(driver.QueryValue(value), 0u);
  EXPECT_EQ(value, 0x12345678u);
  const auto calls = driver_.private_device->calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].code, 0xB2D60124u);
  EXPECT_EQ(calls[0].input, (std::vector<BYTE>{11, 0, 0, 0}));
  EXPECT_EQ(calls[1].code, 0xB2D60120u);
  EXPECT_EQ(calls[2].code, 0xB2D601C4u);
  EXPECT_EQ(calls[2].input, (std::vector<BYTE>{'v', 'm', 'p', 's', 4, 3, 2, 1}));
  EXPECT_EQ(calls[3].code, 0xB2D601C4u);
  EXPECT_EQ(calls[3].input, (std::vector<BYTE>{0x0D, 0x0C, 0x0B, 0x0A, 0xEE}));

  std::uint32_t byte = 99;
  EXPECT_EQ(driver.QueryByte(5, byte), 0u);
  EXPECT_EQ(byte, 0xE7u) << "the seventh byte";
  driver_.public_device->answer(0xB2D601AC, {}, ERROR_GEN_FAILURE);
  byte = 99;
  EXPECT_EQ(driver.QueryByte(5, byte), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(byte, 99u) << "untouched on failure";

  auto first = driver.GetPublicDeviceIo();
  EXPECT_EQ(driver.GetPublicDeviceIo(), first);
  EXPECT_NE(driver.GetPrivateDeviceIoObserver(), nullptr);
}

TEST_F(SelfProtection, ServiceActionControlsOnTheDevice) {
  EXPECT_EQ(SelfProtectionDevicePath(), L"\\\\.\\plxSP");
  driver_.private_device->answer(0xB2D600B0, {});
  EXPECT_TRUE(SendSelfProtectionIoctl(1));
  ASSERT_EQ(driver_.private_device->calls().size(), 1u);
  EXPECT_EQ(driver_.private_device->calls()[0].code, 0xB2D600B0u);
  EXPECT_FALSE(SendSelfProtectionIoctl(0)) << "the driver refuses a control it does not know";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  plx::platform::unregister_device(L"PLXSP");
  EXPECT_FALSE(SendSelfProtectionIoctl(1));
  EXPECT_EQ(driver_.private_device->calls().size(), 2u) << "no control without a device";
}

}  // namespace
