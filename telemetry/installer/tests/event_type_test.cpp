// The text form of installer event types.
#include "telemetry/installer/event_type.h"

#include <gtest/gtest.h>

namespace plx::tolbin {
namespace {

TEST(EventType, FormatsBothNumbersInDecimalJoinedByADot) {
  EXPECT_EQ(FormatEventType({70, 40}), "70.40");
  EXPECT_EQ(FormatEventType({}), "0.0");
  EXPECT_EQ(FormatEventType({4294967295u, 7}), "4294967295.7") << "unsigned, never negative";
}

}  // namespace
}  // namespace plx::tolbin
