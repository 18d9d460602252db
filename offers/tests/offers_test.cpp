#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "framework/mi/implementations.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"

namespace {

using plx::event_manager::IEvent;
using plx::event_manager::IEventManager;

class test_event final : public plx::mi::Exportable<IEvent> {
 public:
  unsigned InterfaceVersion() const override { return IEvent::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "test_event"; }
};

class recording_manager final : public plx::mi::Exportable<IEventManager> {
 public:
  unsigned InterfaceVersion() const override { return IEventManager::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "recording_manager"; }
  void SendEvent(const std::shared_ptr<IEvent>& event) override {
    if (refuse) throw std::runtime_error("queue closed");
    sent.push_back(event);
  }
  std::vector<std::shared_ptr<IEvent>> sent;
  bool refuse = false;
};

TEST(LocalStorage, SendEventHandsTheEventItselfToTheRunsManager) {
  auto manager = std::make_shared<recording_manager>();
  LocalStorage storage;
  storage.SetEventManager(std::make_shared<EventManager>(manager));
  const auto event = std::make_shared<test_event>();
  storage.SendEvent(event);
  ASSERT_EQ(manager->sent.size(), 1u);
  EXPECT_EQ(manager->sent[0], event);
  EXPECT_EQ(event.use_count(), 2);  // the caller's and the manager's: the storage kept none

  manager->refuse = true;
  EXPECT_THROW(storage.SendEvent(event), std::runtime_error);
}

TEST(LocalStorage, SendEventWithoutManagerOrEventDoesNothing) {
  auto manager = std::make_shared<recording_manager>();
  LocalStorage storage;
  storage.SendEvent(std::make_shared<test_event>());  // no analytics object yet

  storage.SetEventManager(std::make_shared<EventManager>(manager));
  storage.SendEvent(nullptr);
  EXPECT_TRUE(manager->sent.empty());

  storage.SetEventManager(std::make_shared<EventManager>(nullptr));
  storage.SendEvent(std::make_shared<test_event>());  // an analytics object without manager
}

TEST(ProductManager, FreshManagerHasOffersContextZero) {
  const plx::offering::ProductManager manager;
  EXPECT_EQ(manager.GetOffersContext(), 0u);
}

}  // namespace
