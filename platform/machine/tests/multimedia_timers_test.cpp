// Multimedia timers: the machine issues no timer ids, so killing any id is refused as Windows refuses an id
// that names no running timer.
#include <gtest/gtest.h>

#include "platform/machine/time/multimedia_timers.h"
#include "tests/support/machine_fixture.h"

namespace {

using multimedia_timers_test = plx::testing::machine_test;

TEST_F(multimedia_timers_test, KillingAnIdNeverIssuedAnswersNoCanDo) {
  for (UINT id : {0u, 1u, 97u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOCANDO);
    EXPECT_EQ(timeKillEvent(id), 97u);
  }
}

}  // namespace
