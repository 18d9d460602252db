#include "base/root/queries/self_protection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/devices.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::scripted_device;

constexpr DWORD kTrustQuery = 0xB2D600CC;

std::vector<BYTE> Bytes(DWORD value, std::size_t size = 4) {
  std::vector<BYTE> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  bytes.resize(size);
  return bytes;
}

class SelfProtectionTrust : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::root::detail::ResetSelfProtectionDevice();
  }
  void TearDown() override {
    plx::root::detail::ResetSelfProtectionDevice();
    machine_test::TearDown();
  }
};

TEST_F(SelfProtectionTrust, TheDriversAnswerOrTrustedWhenItCannotTell) {
  struct Case {
    const char* name;
    bool device;
    DWORD open_error;
    std::vector<BYTE> answer;
    DWORD error;
    DWORD trust;
  };
  const Case cases[] = {
      {"untrusted", true, 0, Bytes(0), 0, 0},
      {"trusted", true, 0, Bytes(1), 0, 1},
      {"level 3", true, 0, Bytes(3), 0, 3},
      {"short answer", true, 0, Bytes(0, 2), 0, 1},
      {"no answer", true, 0, {}, 0, 1},
      {"call fails", true, 0, Bytes(0), ERROR_ACCESS_DENIED, 1},
      {"open refused", true, ERROR_ACCESS_DENIED, Bytes(0), 0, 1},
      {"no driver", false, 0, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plx::root::detail::ResetSelfProtectionDevice();
    auto device = std::make_shared<scripted_device>();
    device->answer(kTrustQuery, c.answer, c.error);
    device->refuse_open(c.open_error);
    if (c.device) {
      plx::platform::register_device(L"plxSP", device);
    } else {
      plx::platform::unregister_device(L"plxSP");
    }
    EXPECT_EQ(plx::root::GetSelfProtectionTrust(GetCurrentProcessId()), c.trust);
  }
}

TEST_F(SelfProtectionTrust, TheDeviceIsOpenedOnceAndAskedAboutTheProcess) {
  auto device = std::make_shared<scripted_device>();
  device->answer(kTrustQuery, Bytes(0));
  plx::platform::register_device(L"plxSP", device);
  EXPECT_EQ(plx::root::GetSelfProtectionTrust(1234), 0u);
  EXPECT_EQ(plx::root::GetSelfProtectionTrust(5678), 0u);
  EXPECT_EQ(device->opens(), 1);
  const auto calls = device->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].input, Bytes(1234));
  EXPECT_EQ(calls[1].input, Bytes(5678));
  EXPECT_EQ(calls[1].output_size, 4u);
  // A device that fails to open is not tried again.
  plx::root::detail::ResetSelfProtectionDevice();
  device->refuse_open(ERROR_ACCESS_DENIED);
  EXPECT_EQ(plx::root::GetSelfProtectionTrust(1), 1u);
  device->refuse_open(0);
  EXPECT_EQ(plx::root::GetSelfProtectionTrust(1), 1u);
  EXPECT_EQ(device->opens(), 1);
}

}  // namespace
