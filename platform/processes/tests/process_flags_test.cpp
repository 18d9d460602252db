#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "tests/support/machine_fixture.h"

namespace {

class ProcessFlags : public plx::testing::machine_test {};

TEST_F(ProcessFlags, HeapInformationTakesWhatTheHostSets) {
  EXPECT_TRUE(HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0));
  EXPECT_TRUE(HeapSetInformation(GetProcessHeap(), HeapEnableTerminationOnCorruption, nullptr, 0));
  ULONG value = 2;
  EXPECT_TRUE(HeapSetInformation(GetProcessHeap(), HeapCompatibilityInformation, &value, sizeof value));
  value = 1;
  EXPECT_FALSE(HeapSetInformation(GetProcessHeap(), HeapCompatibilityInformation, &value, sizeof value));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  value = 2;
  EXPECT_FALSE(HeapSetInformation(GetProcessHeap(), HeapCompatibilityInformation, &value, 2));
  int other = 0;
  EXPECT_FALSE(HeapSetInformation(&other, HeapEnableTerminationOnCorruption, nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(ProcessFlags, TheProcessDeclaresItselfDpiAware) {
  EXPECT_FALSE(IsProcessDPIAware());
  EXPECT_TRUE(SetProcessDPIAware());
  EXPECT_TRUE(IsProcessDPIAware());
}

// Programs look the DPI functions up in user32, which has them from Windows 6.0 on.
class DpiExports : public plx::testing::machine_test, public ::testing::WithParamInterface<DWORD> {
 protected:
  plx::platform::machine_profile profile() const override {
    return plx::testing::windows_version(GetParam(), GetParam() == 5 ? 1 : 0, GetParam() == 5 ? 2600 : 6000);
  }
};

TEST_P(DpiExports, AreUser32sFromVista) {
  const HMODULE user32 = GetModuleHandleW(L"user32");
  ASSERT_NE(user32, nullptr);
  const bool exported = GetParam() >= 6;
  EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(user32, "SetProcessDPIAware")),
            exported ? reinterpret_cast<const void*>(&SetProcessDPIAware) : nullptr);
  EXPECT_EQ(reinterpret_cast<const void*>(GetProcAddress(user32, "IsProcessDPIAware")),
            exported ? reinterpret_cast<const void*>(&IsProcessDPIAware) : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Versions, DpiExports, ::testing::Values(DWORD{5}, DWORD{6}));

}  // namespace
