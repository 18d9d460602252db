#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/mi/wrong_ifc_version.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "telemetry/events/tests/event_doubles.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::event_manager::EventImpl;
using plx::event_manager::testing::OldEvent;
using plx::event_manager::testing::RecordedManager;

std::shared_ptr<EventImpl> MakeTestEvent() {
  return std::make_shared<EventImpl>(plx::event_manager::EventType{1, 2, 3}, 0, 0, 1, 0, std::vector<std::uint8_t>{},
                                     plx::event_manager::CustomParams{});
}

class LocalStorageEvents : public plx::testing::machine_test {};

TEST_F(LocalStorageEvents, SendEventHandsTheEventItselfToTheRunsManager) {
  RecordedManager manager;
  LocalStorage storage;
  storage.SetEventManager(std::make_shared<EventManager>(manager.manager));
  const auto event = MakeTestEvent();
  storage.SendEvent(event);
  const auto delivered = manager.Events();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].get(), event.get());

  // The manager's refusal reaches the caller.
  EXPECT_THROW(storage.SendEvent(std::make_shared<OldEvent>()), plx::WrongIfcVersion);
}

TEST_F(LocalStorageEvents, SendEventWithoutManagerOrEventDoesNothing) {
  RecordedManager manager;
  LocalStorage storage;
  storage.SendEvent(MakeTestEvent());  // no analytics object yet

  storage.SetEventManager(std::make_shared<EventManager>(manager.manager));
  storage.SendEvent(nullptr);
  EXPECT_TRUE(manager.Events().empty());

  storage.SetEventManager(std::make_shared<EventManager>(nullptr));
  storage.SendEvent(MakeTestEvent());  // an analytics object without manager
}

TEST(ProductManager, FreshManagerHasOffersContextZero) {
  const plx::offering::ProductManager manager;
  EXPECT_EQ(manager.GetOffersContext(), 0u);
}

}  // namespace
