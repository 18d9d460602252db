/*
 * Checks that MakeEvent gives a new object on each call and that its three numbers, negative ones
 * included, become the dotted text of Type.
 */
#include "telemetry/events/event.h"

#include <gtest/gtest.h>

#include <memory>

namespace plx::event_manager {
namespace {

TEST(MakeEvent, RecordsTheDottedTypeOfANewEventEachTime) {
  const std::shared_ptr<Event> heartbeat = MakeEvent(1, 13, 5);
  const std::shared_ptr<Event> negative = MakeEvent(1, 1, -15);
  ASSERT_TRUE(heartbeat && negative);
  EXPECT_NE(heartbeat, MakeEvent(1, 13, 5));
  EXPECT_EQ(heartbeat->Type(), "1.13.5");
  EXPECT_EQ(negative->Type(), "1.1.-15");
  // The cast back works only while Event derives from a polymorphic IEvent.
  const std::shared_ptr<IEvent> sent = heartbeat;  // what a manager receives
  EXPECT_EQ(std::dynamic_pointer_cast<Event>(sent)->Type(), "1.13.5");
}

}  // namespace
}  // namespace plx::event_manager
