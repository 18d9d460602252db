#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/windows_desktop.h"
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

}  // namespace
