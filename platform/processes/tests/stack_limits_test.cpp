// The calling thread's stack range holds its frames, on the main thread and on another one.
#include <thread>

#include <gtest/gtest.h>

#include "platform/processes/threads/stack_limits.h"

namespace {

void ExpectOwnStackHolds() {
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  const auto address = reinterpret_cast<ULONG_PTR>(__builtin_frame_address(0));
  EXPECT_LT(low, high);
  EXPECT_LE(low, address);
  EXPECT_LT(address, high);
}

TEST(StackLimits, HoldTheCallersFrames) {
  ExpectOwnStackHolds();
  std::thread other([] { ExpectOwnStackHolds(); });
  other.join();
}

}  // namespace
