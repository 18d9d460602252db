// The event queues of the standalone sender over a real record sender and collector: when a queue hands
// its events over as a record (count, estimated size, a single large event), what a queue without identity
// keeps, the identity and the user ids a product's queues get, and the queues of a closed session.
#include "telemetry/client/module/sender/product_event_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "telemetry/client/module/tests/support/client_fixture.h"
#include "telemetry/client/module/tests/support/user_identity.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;

class EventQueues : public sender_test {
 protected:
  void SetUp() override {
    sender_test::SetUp();
    shared = std::make_shared<EventSenderSharedData>(L"");
  }
  void TearDown() override {
    shared->tasks->get_low_level()->wait(plx::threading::infinite, false);
    shared.reset();
    sender_test::TearDown();
  }
  // An event of `type` whose estimated size is `size` (its blob makes up the rest).
  static std::shared_ptr<TolbinEvent> sized(EventType type, std::int64_t size) {
    auto e = std::make_shared<TolbinEvent>();
    e->GetParams().clear();
    e->SetType(type);
    e->SetBlob(0, Blob(static_cast<std::size_t>(size - 16 - 4 * static_cast<std::int64_t>(type.size())), 7));
    return e;
  }
  std::vector<std::size_t> queued_sizes() {
    std::vector<std::size_t> sizes;
    for (const auto& [format, records] : shared->record_sender->QueuedRecords()) {
      // Each of the tests' records carries events of one type per event.
      for (const auto& record : records) sizes.push_back(record->GetEventTypes().size());
    }
    return sizes;
  }
  std::size_t queued_records() { return queued(*shared->record_sender); }

  std::shared_ptr<EventSenderSharedData> shared;
};

TEST_F(EventQueues, TheLastEventThatFillsAQueueSendsItsRecord) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  TolbinEventQueue queue(0, 1, bundle, shared);
  // Recent: the record sender drops records older than its age limit unsent.
  const std::int64_t seconds = CurrentEventTime() / 10000000 - 100;
  const std::int64_t time = seconds * 10000000 + 5000000;
  for (std::uint32_t i = 0; i < 2000; ++i) {
    auto e = std::make_shared<TolbinEvent>();
    // 21 bytes of estimated size each: the count, not the size, fills the queue.
    e->SetType({i});
    e->SetTime(time);
    e->GetParams()[L"n"] = ParamValue{ParamValue::Number, {}, i};
    queue.AddEvent(e);
    if (i == 1998) {
      EXPECT_EQ(queue.PendingCount(), 1999u);
      EXPECT_EQ(queued_records(), 0u);
    }
  }
  EXPECT_EQ(queue.PendingCount(), 0u);
  // The queue's task sends the record.
  ASSERT_TRUE(shared->tasks->get_low_level()->wait(plx::threading::infinite, false));
  const auto envelopes = collector.v3_envelopes();
  ASSERT_EQ(envelopes.size(), 1u);
  const auto& record = envelopes[0].record(0);
  ASSERT_EQ(record.event_size(), 2000);
  for (int i = 0; i < 2000; i += 333) {
    EXPECT_EQ(record.event(i).type(0), i);
    EXPECT_EQ(record.event(i).time(), seconds);
    ASSERT_EQ(record.event(i).params_size(), 1);
    EXPECT_EQ(record.event(i).params(0).num_value(), i);
  }
  EXPECT_EQ(queued_records(), 0u);
}

TEST_F(EventQueues, TheEstimatedSizeDecidesWhenEventsMove) {
  const struct {
    std::vector<std::int64_t> sizes;
    std::size_t pending;               // afterwards
    std::vector<std::size_t> waiting;  // the events of each record waiting for the next pass
    int sent;                          // the events of the record a full queue sent at once, or 0
  } cases[] = {
      {{49900}, 0, {1}, 0},
      {{60000}, 0, {1}, 0},
      {{49899}, 1, {}, 0},
      {{49884, 16}, 2, {}, 0},
      {{49884, 17}, 0, {}, 2},
      {{100, 49900, 50}, 2, {1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.sizes));
    if (c.sent) collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
    shared = std::make_shared<EventSenderSharedData>(L"");
    TolbinEventQueue queue(0, 1, bundle, shared);
    std::uint32_t n = 0;
    for (const std::int64_t size : c.sizes) queue.AddEvent(sized(size < 24 ? EventType{} : EventType{4, n++}, size));
    EXPECT_EQ(queue.PendingCount(), c.pending);
    ASSERT_TRUE(shared->tasks->get_low_level()->wait(plx::threading::infinite, false));
    EXPECT_EQ(queued_sizes(), c.waiting);
    if (c.sent) {
      const auto envelopes = collector.v3_envelopes();
      ASSERT_FALSE(envelopes.empty());
      EXPECT_EQ(envelopes.back().record(0).event_size(), c.sent);
    }
  }
}

TEST_F(EventQueues, AQueueWithoutIdentityCollectsUpToTheEventLimit) {
  {
    const std::lock_guard<std::mutex> guard(shared->lock);
    shared->limits.MaxEventsPerRecord = 3;
  }
  TolbinProductEventQueue product(IdentityBundle{}, shared);
  const auto queue = product.GetOrCreateQueue(0, 1);
  for (std::uint32_t i = 0; i < 5; ++i) queue->AddEvent(sized({4, i}, 60000));
  EXPECT_EQ(queue->PendingCount(), 3u);
  EXPECT_EQ(queued_records(), 0u);
  EXPECT_EQ(raised([&] { product.Flush(); }), "Identity of Tolbin client was not set.");
  product.MoveAllQueues();
  EXPECT_EQ(queue->PendingCount(), 3u);
  // The identity comes: the queue gets the bundle, the events become a record at the next move.
  EXPECT_TRUE(product.UpdateIdentity(bundle));
  EXPECT_EQ(queue->PendingCount(), 3u);
  product.MoveAllQueues();
  EXPECT_EQ(queued_sizes(), std::vector<std::size_t>{3});
  // The same identity again is accepted, another one refused.
  EXPECT_TRUE(product.UpdateIdentity(BuildIdentityBundle(identity)));
  test_identity other = identity;
  other.hwid = L"HW-2";
  EXPECT_FALSE(product.UpdateIdentity(BuildIdentityBundle(other)));
}

TEST_F(EventQueues, UserIdsGoIntoTheBundleAndEarlierEventsKeepTheOldOnes) {
  collector.expect_posts(tn::telemetry_collector::v3_path,
                         {tn::telemetry_collector::v3_ack(), tn::telemetry_collector::v3_ack()});
  TolbinProductEventQueue product(bundle, shared);
  product.ApplyUser(1, std::make_shared<test_user>(L"U-1", L"BE-1"));
  const auto queue = product.GetOrCreateQueue(1, 1);
  queue->AddEvent(sized({5, 1}, 30));
  product.ApplyUser(1, std::make_shared<test_user>(L"U-2", std::nullopt));
  queue->AddEvent(sized({5, 2}, 30));
  product.MoveAllQueues();
  shared->record_sender->TriggerSend();
  const auto envelopes = collector.v3_envelopes();
  ASSERT_EQ(envelopes.size(), 2u);
  EXPECT_EQ(envelopes[0].record(0).identity().uuid(), "U-1");
  EXPECT_EQ(envelopes[0].record(0).identity().be_application_id(), "BE-1");
  EXPECT_EQ(envelopes[0].record(0).event(0).type(1), 1);
  EXPECT_EQ(envelopes[1].record(0).identity().uuid(), "U-2");
  EXPECT_FALSE(envelopes[1].record(0).identity().has_be_application_id());
  EXPECT_EQ(envelopes[1].record(0).identity().hwid(), "HW-1");
}

TEST_F(EventQueues, ClosingASessionTakesOnlyThatUsersQueues) {
  TolbinProductEventQueue product(bundle, shared);
  product.GetOrCreateQueue(1, 1)->AddEvent(sized({1}, 30));
  product.GetOrCreateQueue(1, 3)->AddEvent(sized({1}, 30));
  const auto other = product.GetOrCreateQueue(2, 1);
  other->AddEvent(sized({2}, 30));
  EXPECT_TRUE(product.TakeUserQueues(3).empty());
  const auto taken = product.TakeUserQueues(1);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken.begin()->first, 1);
  EXPECT_EQ(taken.rbegin()->first, 3);
  EXPECT_EQ(other->PendingCount(), 1u);
  // A later event of the user makes a new queue.
  EXPECT_NE(product.GetOrCreateQueue(1, 1), taken.at(1));
}

TEST_F(EventQueues, TwoThreadsAskingForOneQueueGetTheSameQueue) {
  for (int round = 0; round < 20; ++round) {
    TolbinProductEventQueue product(bundle, shared);
    std::shared_ptr<TolbinEventQueue> a, b;
    std::thread first([&] { a = product.GetOrCreateQueue(4, 1); });
    std::thread second([&] { b = product.GetOrCreateQueue(4, 1); });
    first.join();
    second.join();
    EXPECT_EQ(a, b);
  }
}

}  // namespace
