// The test machine outlives its folder for the process that used it: kernel objects made after the machine
// was removed, down to the process's exit, still find its kernel region.
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/objects/objects.h"
#include "tests/support/machine_fixture.h"

namespace {

TEST(TempMachine, AProcessThatMadeNoKernelObjectOnItsMachineMakesOneAfterTheMachineIsGone) {
  // A process of its own, whose only machine is the one below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto outlive = [] {
    { plx::testing::temp_machine removed; }
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::_Exit(event ? 0 : 1);
  };
  EXPECT_EXIT(outlive(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
