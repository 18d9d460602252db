// The loader-lock table as the static initialiser left it, a lookup that fails (thrown by the explicit load,
// turned into a false flag at module load), and the cookie's release.
#include <gtest/gtest.h>

#include <thread>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/base/native.h"
#include "system/processes/modules/loader_lock.h"
#include "tests/support/machine_fixture.h"

namespace plx::systools {
namespace {

class LoaderLockTest : public testing::machine_test {};

bool held_here() {
  const auto& f = GetLoaderLockFunctions();
  return f.RtlIsCriticalSectionLockedByThread(f.RtlGetCurrentPeb()->LoaderLock) != FALSE;
}

TEST_F(LoaderLockTest, TheModuleLoadFilledTheTable) {
  EXPECT_TRUE(AreLoaderLockFunctionsLoaded());
  const LoaderLockFunctions& f = GetLoaderLockFunctions();
  EXPECT_EQ(f.LdrLockLoaderLock, &::LdrLockLoaderLock);
  EXPECT_EQ(f.LdrUnlockLoaderLock, &::LdrUnlockLoaderLock);
  EXPECT_EQ(f.RtlIsCriticalSectionLockedByThread, &::RtlIsCriticalSectionLockedByThread);
  EXPECT_EQ(f.RtlGetCurrentPeb, &::RtlGetCurrentPeb);
  EXPECT_EQ(f.RtlDllShutdownInProgress, &::RtlDllShutdownInProgress);
  EXPECT_TRUE(LoadLoaderLockFunctions());
}

TEST_F(LoaderLockTest, AMissingEntryPointThrowsOnlyWhenAskedDirectly) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  ASSERT_NE(kernel32, nullptr);
  try {
    LoadLoaderLockFunctions(kernel32);
    ADD_FAILURE() << "no exception";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_PROC_NOT_FOUND));
    EXPECT_STREQ(e.what(), "GetProcAddress (LdrLockLoaderLock)");
  }
  // What the module's static initialiser runs: a false flag, no exception, and the table left as it was.
  EXPECT_FALSE(LoadLoaderLockFunctionsAtModuleLoad(kernel32));
  EXPECT_FALSE(LoadLoaderLockFunctionsAtModuleLoad(nullptr));
  EXPECT_EQ(GetLoaderLockFunctions().LdrLockLoaderLock, &::LdrLockLoaderLock);
}

TEST_F(LoaderLockTest, TheCookieReleasesTheLockOnce) {
  const LoaderLockFunctions& f = GetLoaderLockFunctions();
  {
    LoaderLockCookie cookie;
    ASSERT_EQ(f.LdrLockLoaderLock(0, nullptr, cookie.Receive()), STATUS_SUCCESS);
    EXPECT_NE(cookie.Get(), 0u);
    EXPECT_TRUE(held_here());
    cookie.Release();
    EXPECT_EQ(cookie.Get(), 0u);
    EXPECT_FALSE(held_here());
    cookie.Release();  // nothing held, nothing done
  }
  {
    LoaderLockCookie cookie;
    ASSERT_EQ(f.LdrLockLoaderLock(0, nullptr, cookie.Receive()), STATUS_SUCCESS);
    LoaderLockCookie moved(std::move(cookie));
    EXPECT_EQ(cookie.Get(), 0u);
    EXPECT_TRUE(held_here());
  }
  EXPECT_FALSE(held_here()) << "the destructor released it";
}

TEST_F(LoaderLockTest, AFailedUnlockThrowsWithItsStatus) {
  const LoaderLockFunctions& f = GetLoaderLockFunctions();
  LoaderLockCookie cookie;
  ASSERT_EQ(f.LdrLockLoaderLock(0, nullptr, cookie.Receive()), STATUS_SUCCESS);
  // Released on a thread that did not take the lock.
  std::thread([&] {
    LoaderLockCookie foreign(std::move(cookie));
    try {
      foreign.Release();
      ADD_FAILURE() << "no exception";
    } catch (const exceptions::error& e) {
      EXPECT_EQ(e.code(), static_cast<int>(STATUS_INVALID_PARAMETER_2));
      EXPECT_STREQ(e.what(), "LdrUnlockLoaderLock");
    }
  }).join();
  EXPECT_TRUE(held_here());
  // The cookie's value went with the failed release; this thread still holds the lock and gives it back.
  ULONG_PTR again = 0;
  ASSERT_EQ(f.LdrLockLoaderLock(0, nullptr, &again), STATUS_SUCCESS);
  EXPECT_EQ(f.LdrUnlockLoaderLock(0, again), STATUS_SUCCESS);
  EXPECT_TRUE(held_here());
  LeaveCriticalSection(f.RtlGetCurrentPeb()->LoaderLock);
  EXPECT_FALSE(held_here());
}

}  // namespace
}  // namespace plx::systools
