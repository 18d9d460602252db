#include "base/root/queries/self_protection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/services/devices/devices.h"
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
    bool really_trusted;
  };
  const Case cases[] = {
      {"untrusted", true, 0, Bytes(0), 0, 0, false},
      {"trusted", true, 0, Bytes(1), 0, 1, true},
      {"level 3", true, 0, Bytes(3), 0, 3, false},
      {"short answer", true, 0, Bytes(1, 2), 0, 1, false},
      {"no answer", true, 0, {}, 0, 1, false},
      {"call fails", true, 0, Bytes(1), ERROR_ACCESS_DENIED, 1, false},
      {"open refused", true, ERROR_ACCESS_DENIED, Bytes(1), 0, 1, false},
      {"no driver", false, 0, {}, 0, 1, false},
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
    EXPECT_EQ(plx::root::HasSelfProtectionTrust(GetCurrentProcessId()), c.really_trusted);
  }
}

TEST_F(SelfProtectionTrust, APublicCallerIsRefusedOnlyByAWholeAnswerWithByteSixZero) {
  constexpr DWORD kPublicQuery = 0xB2D601AC;
  const std::vector<BYTE> refusing = {1, 1, 1, 1, 1, 1, 0};
  const std::vector<BYTE> accepting = {0, 0, 0, 0, 0, 0, 1};
  struct Case {
    const char* name;
    bool device;
    std::vector<BYTE> answer;
    DWORD error;
    bool refused;
  };
  const Case cases[] = {
      {"byte 6 zero", true, refusing, 0, true},
      {"byte 6 set", true, accepting, 0, false},
      {"six bytes", true, {0, 0, 0, 0, 0, 0}, 0, false},
      {"eight bytes", true, {0, 0, 0, 0, 0, 0, 0, 0}, 0, false},
      {"call fails", true, refusing, ERROR_ACCESS_DENIED, false},
      {"no driver", false, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plx::root::detail::ResetSelfProtectionDevice();
    auto device = std::make_shared<scripted_device>();
    device->answer(kPublicQuery, c.answer, c.error);
    if (c.device) {
      plx::platform::register_device(L"plxSP", device);
    } else {
      plx::platform::unregister_device(L"plxSP");
    }
    EXPECT_EQ(plx::root::IsRefusedAsPublicCaller(4321), c.refused);
    if (c.device) {
      ASSERT_EQ(device->calls().size(), 1u);
      EXPECT_EQ(device->calls()[0].input, Bytes(4321));
      EXPECT_EQ(device->calls()[0].output_size, 7u);
    }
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
