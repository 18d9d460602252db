#include "framework/threading/thread.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "tests/support/machine_fixture.h"

namespace {

class named_thread final : public plx::threading::thread {
 public:
  named_thread() : thread(L"CompCheckerThread") {}
  void Run() override {}
  void adopt(HANDLE handle) { AdoptHandle(handle); }
};

class ThreadBase : public plx::testing::machine_test {};

TEST_F(ThreadBase, NeverStartedHoldsNoHandleAndClosesNothing) {
  SetLastError(1234);
  { named_thread unstarted; EXPECT_EQ(unstarted.Handle(), nullptr); EXPECT_EQ(unstarted.Name(), L"CompCheckerThread"); }
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(ThreadBase, DestructorClosesTheAdoptedHandle) {
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  {
    named_thread started;
    started.adopt(raw);
    EXPECT_EQ(started.Handle(), raw);
  }
  EXPECT_FALSE(CloseHandle(raw));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
