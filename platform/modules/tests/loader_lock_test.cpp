#include <gtest/gtest.h>

#include <thread>

#include "platform/modules/loader_lock.h"
#include "platform/modules/modules.h"
#include "platform/base/native.h"
#include "tests/support/machine_fixture.h"

namespace {

class LoaderLock : public plx::testing::machine_test {};

bool held_here() { return RtlIsCriticalSectionLockedByThread(RtlGetCurrentPeb()->LoaderLock) != FALSE; }

TEST_F(LoaderLock, NtdllExportsTheEntryPoints) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  ASSERT_NE(ntdll, nullptr);
  for (const char* name :
       {"LdrLockLoaderLock", "LdrUnlockLoaderLock", "RtlIsCriticalSectionLockedByThread", "RtlGetCurrentPeb"}) {
    EXPECT_NE(GetProcAddress(ntdll, name), nullptr) << name;
  }
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetCurrentPeb")),
            reinterpret_cast<void*>(&RtlGetCurrentPeb));
}

TEST_F(LoaderLock, ACookieUnlocksOnlyOnItsThread) {
  ASSERT_NE(RtlGetCurrentPeb()->LoaderLock, nullptr);
  EXPECT_FALSE(held_here());
  ULONG disposition = 0;
  ULONG_PTR cookie = 0;
  ASSERT_EQ(LdrLockLoaderLock(0, &disposition, &cookie), STATUS_SUCCESS);
  EXPECT_EQ(disposition, LDR_LOCK_LOADER_LOCK_DISPOSITION_LOCK_ACQUIRED);
  EXPECT_NE(cookie, 0u);
  EXPECT_TRUE(held_here());

  // Recursive on this thread; another thread neither gets it nor can release it.
  ULONG_PTR again = 0;
  ASSERT_EQ(LdrLockLoaderLock(LDR_LOCK_LOADER_LOCK_FLAG_TRY_ONLY, &disposition, &again), STATUS_SUCCESS);
  EXPECT_EQ(disposition, LDR_LOCK_LOADER_LOCK_DISPOSITION_LOCK_ACQUIRED);
  std::thread([&] {
    ULONG other = 0;
    ULONG_PTR other_cookie = 0;
    EXPECT_EQ(LdrLockLoaderLock(LDR_LOCK_LOADER_LOCK_FLAG_TRY_ONLY, &other, &other_cookie), STATUS_SUCCESS);
    EXPECT_EQ(other, LDR_LOCK_LOADER_LOCK_DISPOSITION_LOCK_NOT_ACQUIRED);
    EXPECT_EQ(other_cookie, 0u);
    EXPECT_FALSE(held_here());
    EXPECT_EQ(LdrUnlockLoaderLock(0, cookie), STATUS_INVALID_PARAMETER_2);
  }).join();
  EXPECT_EQ(LdrUnlockLoaderLock(0, again), STATUS_SUCCESS);
  EXPECT_TRUE(held_here());
  EXPECT_EQ(LdrUnlockLoaderLock(0, cookie), STATUS_SUCCESS);
  EXPECT_FALSE(held_here());
  EXPECT_EQ(LdrUnlockLoaderLock(0, cookie), STATUS_INVALID_PARAMETER_2);
}

TEST_F(LoaderLock, BadArgumentsAreReported) {
  ULONG disposition = 0;
  ULONG_PTR cookie = 0;
  EXPECT_EQ(LdrLockLoaderLock(0x10, &disposition, &cookie), STATUS_INVALID_PARAMETER_1);
  EXPECT_EQ(LdrLockLoaderLock(LDR_LOCK_LOADER_LOCK_FLAG_TRY_ONLY, nullptr, &cookie), STATUS_INVALID_PARAMETER_2);
  EXPECT_EQ(LdrLockLoaderLock(0, &disposition, nullptr), STATUS_INVALID_PARAMETER_3);
  EXPECT_EQ(LdrUnlockLoaderLock(0x10, 1), STATUS_INVALID_PARAMETER_1);
  EXPECT_FALSE(held_here());
  EXPECT_FALSE(RtlIsCriticalSectionLockedByThread(nullptr));
}

}  // namespace
