// The text form of the JSON reporter's event ids.
#include "telemetry/json/json_event_id.h"

#include <gtest/gtest.h>

namespace plx::tolbin {
namespace {

TEST(JsonEventId, FormatsBothNumbersInDecimalJoinedByADot) {
  EXPECT_EQ(FormatJsonEventId({70, 40}), "70.40");
  EXPECT_EQ(FormatJsonEventId({}), "0.0");
  EXPECT_EQ(FormatJsonEventId({-1, 7}), "-1.7") << "signed numbers";
}

}  // namespace
}  // namespace plx::tolbin
