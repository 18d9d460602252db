// Movable blocks of the global heap: a handle that is no address, locks counted by GlobalLock and
// GlobalUnlock, the size asked for, zeroed memory with GMEM_ZEROINIT, and a freed handle refused everywhere.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace {

using GlobalHeap = plx::testing::machine_test;

TEST_F(GlobalHeap, AMovableBlockCountsItsLocksAndIsRefusedOnceFreed) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 10);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 10u);
  auto* first = static_cast<char*>(GlobalLock(block));
  ASSERT_NE(first, nullptr);
  EXPECT_NE(static_cast<void*>(first), block) << "the handle is no address";
  std::memcpy(first, "0123456789", 10);
  EXPECT_EQ(GlobalLock(block), first) << "a second lock answers the same memory";

  EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
  SetLastError(ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)) << "unlocked";
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_EQ(std::memcmp(GlobalLock(block), "0123456789", 10), 0) << "the content stays";
  GlobalUnlock(block);

  EXPECT_EQ(GlobalFree(block), nullptr);
  SetLastError(0);
  EXPECT_EQ(GlobalLock(block), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_EQ(GlobalFree(block), block) << "a freed handle is answered back";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(GlobalHeap, ZeroInitialisedAndFixedBlocks) {
  HGLOBAL zeroed = GlobalAlloc(GHND, 64);
  ASSERT_NE(zeroed, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(GlobalLock(zeroed));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], 0) << i;
  GlobalUnlock(zeroed);
  EXPECT_EQ(GlobalFree(zeroed), nullptr);

  // A fixed block is its own address and is never locked.
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 16);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed);
  EXPECT_GE(GlobalSize(fixed), 16u);
  EXPECT_FALSE(GlobalUnlock(fixed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(GlobalFree(fixed), nullptr);
}

}  // namespace
