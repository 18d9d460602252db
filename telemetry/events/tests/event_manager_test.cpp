// Delivery of a manager of the module to recording consumers: order, preprocessors, failures, sessions,
// closing, version checks and binary senders.
#include "telemetry/events/manager/event_manager_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/mi/wrong_ifc_version.h"
#include "telemetry/events/binary_forms.h"
#include "telemetry/events/tests/event_doubles.h"
#include "telemetry/events/tests/module_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::event_manager {
namespace {

using testing::RecordingConsumer;
using testing::RecordingSender;

std::shared_ptr<EventImpl> Event(EventType type, CustomParams params = {}, std::int32_t session = 1) {
  return std::make_shared<EventImpl>(type, 0, session, 1, 0, std::vector<std::uint8_t>{}, std::move(params));
}

CustomParamValue Text(std::wstring value) { return {CustomParamType::String, std::move(value), 0, {}}; }
CustomParamValue Number(std::int64_t value) { return {CustomParamType::Integer, {}, value, {}}; }

std::size_t ErrorsContaining(const std::string& part) {
  std::size_t count = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    if (call.level == log::level::error && (call.text + call.exception).find(part) != std::string::npos) ++count;
  }
  return count;
}

// A preprocessor whose answer for an event is chosen by the test.
class ChoosingPreprocessor final : public mi::Exportable<IEventPreprocessor> {
 public:
  unsigned InterfaceVersion() const override { return IEventPreprocessor::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "ChoosingPreprocessor"; }
  bool OnNewProductIdentity(IEventManager&, const std::shared_ptr<const IProductIdentity>&) override { return true; }
  bool OnNewUserIdentity(IEventManager&, std::int32_t, const std::shared_ptr<const IUserIdentity>&) override {
    return true;
  }
  void OnCloseSession(IEventManager&, std::int32_t) override {}
  bool OnNewEvent(IEventManager&, const std::shared_ptr<const IEvent>& event) override { return choose(*event); }
  void OnClose(IEventManager&) override { ++closes; }
  std::function<bool(const IEvent&)> choose = [](const IEvent&) { return true; };
  std::atomic<int> closes{0};
};

class EventManagerDelivery : public testing::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    log::testing::calls().clear();
    manager = Module()->CreateEventManager();
    manager->AddConsumer(first);
    manager->AddConsumer(second);
  }
  std::shared_ptr<IEventManager> manager;
  std::shared_ptr<RecordingConsumer> first = std::make_shared<RecordingConsumer>();
  std::shared_ptr<RecordingConsumer> second = std::make_shared<RecordingConsumer>();
};

// Four producers: every consumer sees each producer's events in its order, the first consumer before the
// second for each event, also when a preprocessor throws for every tenth event.
TEST_F(EventManagerDelivery, KeepsEachProducersOrderThroughAThrowingPreprocessor) {
  auto thrower = std::make_shared<ChoosingPreprocessor>();
  thrower->choose = [](const IEvent& event) -> bool {
    if (event.GetType().third % 10 == 0) throw std::runtime_error("every tenth fails");
    return true;
  };
  manager->AddPreprocessor(thrower);
  std::mutex lock;
  std::vector<std::pair<int, EventType>> sequence;
  first->on_event = [&](const IEvent& e) {
    const std::lock_guard<std::mutex> guard(lock);
    sequence.emplace_back(1, e.GetType());
  };
  second->on_event = [&](const IEvent& e) {
    const std::lock_guard<std::mutex> guard(lock);
    sequence.emplace_back(2, e.GetType());
  };
  constexpr int kProducers = 4, kEach = 1000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) manager->SendEvent(Event({1, p, i}));
    });
  }
  for (auto& producer : producers) producer.join();
  first->Drain(*manager);

  ASSERT_EQ(sequence.size(), 2u * kProducers * kEach);
  std::vector<int> next(kProducers, 0);
  for (std::size_t i = 0; i < sequence.size(); i += 2) {
    EXPECT_EQ(sequence[i].first, 1);
    EXPECT_EQ(sequence[i + 1].first, 2);
    EXPECT_EQ(sequence[i].second, sequence[i + 1].second);
    const EventType t = sequence[i].second;
    EXPECT_EQ(t.third, next[t.second]++);
  }
  EXPECT_EQ(ErrorsContaining("every tenth fails"), static_cast<std::size_t>(kProducers * kEach / 10));
}

TEST_F(EventManagerDelivery, AFalsePreprocessorOrAThrowingConsumerStopsOnlyWhatItShould) {
  auto chooser = std::make_shared<ChoosingPreprocessor>();
  chooser->choose = [](const IEvent& event) { return event.GetType().third != 2; };
  manager->AddPreprocessor(chooser);
  first->on_event = [](const IEvent& event) {
    if (event.GetType().third == 3) throw std::runtime_error("first consumer fails");
  };
  for (int i = 1; i <= 4; ++i) manager->SendEvent(Event({1, 1, i}));
  first->Drain(*manager);
  const std::vector<std::string> delivered{"event 1.1.1", "event 1.1.3", "event 1.1.4"};
  EXPECT_EQ(first->Calls(), delivered);
  EXPECT_EQ(second->Calls(), delivered);
  EXPECT_EQ(ErrorsContaining("first consumer fails"), 1u);
}

// The identity's task is queued by the preprocessor while the event is delivered, so it follows the event; the
// second event may come before or after it.
TEST_F(EventManagerDelivery, TheUuidEventSetsTheUserIdentityOfItsSessionAfterItself) {
  manager->SendEvent(Event({-1, 1, 3}, {{L"internal::uuid", Text(L"u1")}}, 4));
  manager->SendEvent(Event({-1, 1, 3}, {{L"other", Number(1)}}, 5));
  first->Drain(*manager);
  first->Drain(*manager);  // the identity was queued behind the first marker at the latest
  const auto calls = first->Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "event -1.1.3");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "event -1.1.3"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "user 4 u1"), 1);
  EXPECT_EQ(second->Calls(), calls);
  EXPECT_EQ(ErrorsContaining("'internal::uuid' event parameter not found."), 1u);
}

TEST_F(EventManagerDelivery, OnlyALogoffNotificationClosesTheSession) {
  WTSSESSION_NOTIFICATION logoff{sizeof(WTSSESSION_NOTIFICATION), 6};
  manager->OnSessionChange(WTS_SESSION_LOGON, &logoff);
  manager->OnSessionChange(WTS_SESSION_LOGOFF, nullptr);
  manager->OnSessionChange(WTS_SESSION_LOGOFF, &logoff);
  first->Drain(*manager);
  EXPECT_EQ(first->Calls(), std::vector<std::string>{"close-session 6"});
  EXPECT_EQ(second->Calls(), std::vector<std::string>{"close-session 6"});
}

TEST_F(EventManagerDelivery, CloseDeliversWhatIsQueuedThenDetachesEveryone) {
  auto preprocessor = std::make_shared<ChoosingPreprocessor>();
  manager->AddPreprocessor(preprocessor);
  // The first delivery is held back so that the other nine are most likely still queued when Close is called;
  // what Close must deliver does not depend on it.
  std::mutex gate_lock;
  gate_lock.lock();
  first->on_event = [&](const IEvent& event) {
    if (event.GetType().third == 1) {
      const std::lock_guard<std::mutex> wait(gate_lock);
    }
  };
  for (int i = 1; i <= 10; ++i) manager->SendEvent(Event({1, 1, i}));
  auto& concrete = dynamic_cast<EventManager&>(*manager);
  std::thread closer([&] { concrete.Close(); });
  gate_lock.unlock();
  closer.join();

  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i) expected.push_back("event 1.1." + std::to_string(i));
  expected.push_back("close");
  EXPECT_EQ(first->Calls(), expected);
  EXPECT_EQ(second->Calls(), expected);
  EXPECT_EQ(preprocessor->closes, 1);

  // Accepted afterwards, but only a consumer added later is served.
  auto later = std::make_shared<RecordingConsumer>();
  manager->AddConsumer(later);
  manager->Flush();
  later->Drain(*manager);
  EXPECT_EQ(later->Calls(), std::vector<std::string>{"flush"});
  EXPECT_EQ(first->Calls().back(), "close");
  EXPECT_EQ(second->Calls().back(), "close");

  auto stranger = std::make_shared<ChoosingPreprocessor>();
  manager->RemovePreprocessor(stranger);
  EXPECT_EQ(stranger->closes, 1);
}

// The consumer holding the last reference drops it while it is being called: the manager closes on its own
// delivery task without waiting for itself.
TEST_F(EventManagerDelivery, ALastReferenceDroppedByAConsumerLeavesNobodyWaiting) {
  auto holder = std::make_shared<RecordingConsumer>();
  {
    const std::shared_ptr<IEventManager> made = Module()->CreateEventManager();
    made->AddConsumer(holder);
    auto kept = std::make_shared<std::shared_ptr<IEventManager>>(made);
    holder->on_event = [kept](const IEvent&) { kept->reset(); };
    made->SendEvent(Event({1, 2, 3}));
  }
  // Only the queued task and the consumer held the manager; its destructor detaches the consumer.
  EXPECT_EQ(holder->WaitFor(2), (std::vector<std::string>{"event 1.2.3", "close"}));
}

TEST_F(EventManagerDelivery, RefusesOlderObjectsOnTheProducersThread) {
  EXPECT_THROW(manager->SendEvent(std::make_shared<testing::OldEvent>()), WrongIfcVersion);
  EXPECT_TRUE(first->Drain(*manager).empty());
  try {
    manager->AddBinarySender(std::make_shared<RecordingSender>(false));
    ADD_FAILURE() << "added";
  } catch (const exceptions::error& failure) {
    EXPECT_STREQ(failure.what(), "Event manager: Binary sender is not compatible with current implementation.");
  }
}

TEST_F(EventManagerDelivery, ABinarySenderReceivesBytesThatDecodeToTheSameEvent) {
  auto sender = std::make_shared<RecordingSender>();
  manager->AddBinarySender(sender);
  // Served after the sender: once it has the marker, so has the sender.
  auto tail = std::make_shared<RecordingConsumer>();
  manager->AddConsumer(tail);
  const auto event = std::make_shared<EventImpl>(EventType{1, 13, 2}, 1234560, 1, 21, 1,
                                                 std::vector<std::uint8_t>{9, 8}, CustomParams{{L"k", Text(L"v")}});
  manager->SendEvent(event);
  manager->SetUserIdentity(2, Module()->CreateUserIdentity(L"u2"));
  manager->Flush();
  tail->Drain(*manager);
  {
    const std::lock_guard<std::mutex> guard(sender->lock);
    ASSERT_EQ(sender->events.size(), 2u);  // the event and the drain's marker
    const auto& bytes = sender->events[0];
    const auto back = Module()->CreateEventFromBinary(DataVersion::V3, bytes.data(), bytes.size());
    EXPECT_EQ(back->GetType(), event->GetType());
    EXPECT_EQ(back->GetTime(), event->GetTime());
    EXPECT_EQ(back->GetData(), event->GetData());
    EXPECT_EQ(back->GetCustomParams(), event->GetCustomParams());
    ASSERT_EQ(sender->users.size(), 1u);
    EXPECT_EQ(sender->users[0], (std::vector<std::uint8_t>{0x2A, 0x02, 'u', '2'}));
    EXPECT_EQ(sender->flushes.size(), 1u);
  }
  manager->RemoveBinarySender(sender);
  manager->SendEvent(event);
  tail->Drain(*manager);
  const std::lock_guard<std::mutex> guard(sender->lock);
  EXPECT_EQ(sender->events.size(), 2u);
}

}  // namespace
}  // namespace plx::event_manager
