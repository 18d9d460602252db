// The SecureBoot state value Windows keeps under the control set follows the profile's boot facts.
#include <gtest/gtest.h>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::machine_profile;

struct secure_boot_case {
  const char* name;
  const wchar_t* firmware;
  bool secure_boot;
  LSTATUS status;  // of reading the value
  DWORD value;
};

class SecureBootState : public plx::testing::machine_test,
                        public ::testing::WithParamInterface<secure_boot_case> {
 protected:
  machine_profile profile() const override {
    machine_profile p;
    p.firmware = GetParam().firmware;
    p.secure_boot = GetParam().secure_boot;
    return p;
  }
};

TEST_P(SecureBootState, ValueFollowsFirmwareAndProfile) {
  // Starts at a number no case expects, so a read that reports success without storing anything
  // fails the comparison.
  DWORD value = 0xDEAD;
  DWORD size = sizeof value;
  EXPECT_EQ(GetParam().status, RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State",
                                            L"UEFISecureBootEnabled", RRF_RT_REG_DWORD, nullptr, &value, &size));
  // A failed read promises nothing about the value, so it is compared on success alone.
  if (GetParam().status == ERROR_SUCCESS) {
    EXPECT_EQ(value, GetParam().value);
  }
  HKEY key = nullptr;
  const LSTATUS open = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\SecureBoot\\State", 0,
                                     KEY_READ, &key);
  // When the value cannot be read the key itself must be missing too, not just empty; when it can,
  // the key must open.
  EXPECT_EQ(open == ERROR_SUCCESS, GetParam().status == ERROR_SUCCESS);
  if (key) RegCloseKey(key);
}

// The Bios case leaves secure_boot true on purpose: the firmware decides first, so the key is
// absent whatever the flag says. With uefi the flag becomes the value, 1 or 0.
const secure_boot_case k_cases[] = {
    {"UefiOn", L"uefi", true, ERROR_SUCCESS, 1},
    {"UefiOff", L"uefi", false, ERROR_SUCCESS, 0},
    {"Bios", L"bios", true, ERROR_FILE_NOT_FOUND, 0},
};

INSTANTIATE_TEST_SUITE_P(Profiles, SecureBootState, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
