/*
 * These tests check basic_handle by counting closes. Traits over plain integers log each close in
 * a shared vector, so a test can tell which handle was closed and when. The last test uses a real
 * kernel event instead.
 */
#include "framework/wrappers/basic_handle.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::wrappers::basic_handle;

// Traits whose closes are recorded, over plain integers.
std::vector<int> closed;
struct counted_traits {
  static int invalid() noexcept { return -1; }
  static void close(int handle) noexcept {
    closed.push_back(handle);
    // Overwrites the last error with 6, so a reset that still shows 5 afterwards must have
    // restored it.
    SetLastError(6);
  }
};
using counted = basic_handle<int, counted_traits>;

class BasicHandle : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    // The vector outlives a single test, so each test has to start with it empty.
    closed.clear();
  }
};

TEST_F(BasicHandle, ResetClosesOnlyAHeldHandleAndKeepsTheLastError) {
  counted handle;
  SetLastError(5);
  handle.reset(3);  // held the invalid value: nothing to close
  EXPECT_TRUE(closed.empty());
  EXPECT_EQ(handle.get(), 3);
  handle.reset(4);
  EXPECT_EQ(closed, std::vector<int>{3});
  EXPECT_EQ(GetLastError(), 5u);
  // The default argument is the invalid value: this closes 4 and leaves nothing for the next reset
  // to close.
  handle.reset();
  EXPECT_EQ(closed, (std::vector<int>{3, 4}));
  EXPECT_FALSE(handle.valid());
  handle.reset();
  EXPECT_EQ(closed.size(), 2u);
}

TEST_F(BasicHandle, MovesAndReleaseHandOverWithoutClosing) {
  {
    counted first(1);
    counted second(std::move(first));
    EXPECT_FALSE(first.valid());
    counted third(2);
    third = std::move(second);  // closes 2, takes 1
    EXPECT_EQ(closed, std::vector<int>{2});
    EXPECT_EQ(third.get(), 1);
    EXPECT_EQ(third.release(), 1);
    EXPECT_FALSE(third);
  }
  // Release left `third` invalid, so the end of the block adds no close of 1.
  EXPECT_EQ(closed, std::vector<int>{2});
  {
    auto shared = plx::wrappers::make_shared_handle(counted(7));
    auto copy = shared;
    // Drops one of two references; 7 is closed only when `copy` leaves the block.
    shared.reset();
    EXPECT_TRUE(closed.size() == 1);
  }
  EXPECT_EQ(closed, (std::vector<int>{2, 7}));
}

TEST_F(BasicHandle, KernelHandlesAreClosedByTheirWrappers) {
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  {
    plx::wrappers::win_handle event(raw);
    EXPECT_TRUE(event.valid());
  }
  EXPECT_FALSE(CloseHandle(raw));  // already closed by the wrapper
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // A null kernel handle and an invalid file handle are no handles to their wrappers.
  EXPECT_FALSE(plx::wrappers::win_handle(nullptr).valid());
  EXPECT_FALSE(plx::wrappers::file_handle(INVALID_HANDLE_VALUE).valid());
  EXPECT_FALSE(plx::wrappers::driver_device_handle().valid());
}

}  // namespace
