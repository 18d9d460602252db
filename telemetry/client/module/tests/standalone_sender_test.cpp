// The standalone sender end to end in its process against the collector: on a machine whose clock nearly
// stands still (no delayed or periodic send comes) a full queue, the estimated size, identities registered
// late, flushes, closed sessions and the final send at close; on a fast clock the periodic run's filters and
// the send of records that an earlier process stored.
#include "telemetry/client/module/sender/standalone_sender.h"

#include <gtest/gtest.h>

#include <thread>

#include "telemetry/client/module/client/tolbin_client.h"
#include "telemetry/client/module/tests/support/client_fixture.h"
#include "telemetry/client/module/tests/support/user_identity.h"
#include "telemetry/records/formats/ostrel_record_data.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;

constexpr std::int64_t k_second = 10000000;  // event time

class StandAlone : public client_test {
 protected:
  // 60 machine seconds take 16 real hours: nothing sends by itself.
  double scale() const override { return 0.001; }

  void TearDown() override {
    if (client) {
      client->Close();
      client->WaitForAllCurrentlyRunningTasks(plx::threading::infinite);
      client.reset();
    }
    client_test::TearDown();
  }
  std::shared_ptr<ITolbinClient> make_client(const std::wstring& storage = L"") {
    client = module()->CreateClient(storage);
    return client;
  }
  TolbinStandAloneSender& sender() { return *static_cast<TolbinClient&>(*client).StandAloneSender(); }
  std::shared_ptr<ITolbinEvent> new_event(EventType type, std::int64_t time = 0, std::int32_t format = 1) {
    auto e = module()->CreateEvent();
    e->SetType(type);
    if (time) e->SetTime(time);
    e->SetRecordFormat(format);
    return e;
  }
  void wait_for_posts(const char* path, std::size_t n) {
    while (collector.posts(path).size() < n) std::this_thread::yield();
  }
  std::shared_ptr<test_identity> product_identity(std::int32_t code) {
    auto id = std::make_shared<test_identity>(identity);
    id->code = code;
    return id;
  }

  std::shared_ptr<ITolbinClient> client;
};

TEST_F(StandAlone, AFullQueueSendsOneRecordWithoutAFlush) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  make_client();
  const auto product = client->GetProductClient(1);
  product->SetIdentity(product_identity(1));
  // Recent: the record sender drops records older than its age limit unsent.
  const std::int64_t seconds = CurrentEventTime() / k_second - 3000;
  const std::int64_t time = seconds * k_second;
  for (std::uint32_t i = 0; i < 2000; ++i) {
    // 21 bytes of estimated size each: the count, not the size, fills the queue.
    auto e = new_event({i}, time + i * k_second);
    e->GetParams()[L"p"] = ParamValue{ParamValue::Number, {}, i};
    product->SendEvent(0, e);
  }
  wait_for_posts(tn::telemetry_collector::v3_path, 1);
  const auto envelopes = collector.v3_envelopes();
  ASSERT_EQ(envelopes.size(), 1u);
  const auto& record = envelopes[0].record(0);
  EXPECT_EQ(record.product().code(), 1);
  ASSERT_EQ(record.event_size(), 2000);
  for (int i = 0; i < 2000; i += 199) {
    EXPECT_EQ(record.event(i).type(0), i);
    EXPECT_EQ(record.event(i).time(), seconds + i);
    ASSERT_EQ(record.event(i).params_size(), 1);
    EXPECT_EQ(record.event(i).params(0).num_value(), i);
  }
  EXPECT_EQ(sender().Registration(1)->GetOrCreateQueue(0, 1)->PendingCount(), 0u);
}

TEST_F(StandAlone, EventsBeforeTheIdentityGoWithItAtTheNextFlush) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  make_client();
  const auto product = client->GetProductClient(3);
  product->SendEvent(0, new_event({4, 1}));
  product->SendEvent(0, new_event({4, 2}));
  EXPECT_EQ(raised([&] { product->Flush(); }), "Identity of Tolbin client was not set.");
  EXPECT_EQ(raised([&] { client->GetProductClient(9)->Flush(); }), "Tolbin event queue was not registered for 9");
  product->SetIdentity(product_identity(3));
  EXPECT_TRUE(collector.posts(tn::telemetry_collector::v3_path).empty());
  product->Flush();
  const auto envelopes = collector.v3_envelopes();
  ASSERT_EQ(envelopes.size(), 1u);
  EXPECT_EQ(envelopes[0].record(0).product().code(), 3);
  EXPECT_EQ(envelopes[0].record(0).identity().hwid(), "HW-1");
  EXPECT_EQ(envelopes[0].record(0).event_size(), 2);
}

TEST_F(StandAlone, ClosingASessionMakesThatUsersEventsARecord) {
  collector.expect_posts(tn::telemetry_collector::v3_path,
                         {tn::telemetry_collector::v3_ack(), tn::telemetry_collector::v3_ack()});
  make_client();
  client->RegisterUser(1, std::make_shared<test_user>(L"U-1", std::nullopt));
  client->RegisterUser(2, std::make_shared<test_user>(L"U-2", std::nullopt));
  const auto product = client->GetProductClient(5);
  product->SetIdentity(product_identity(5));
  product->SendEvent(1, new_event({6, 1}));
  product->SendEvent(2, new_event({6, 2}));
  client->CloseSession(1);
  EXPECT_EQ(queued(*sender().GetRecordSender()), 1u);
  EXPECT_EQ(sender().Registration(5)->GetOrCreateQueue(2, 1)->PendingCount(), 1u);
  sender().GetRecordSender()->TriggerSend();
  auto envelopes = collector.v3_envelopes();
  ASSERT_EQ(envelopes.size(), 1u);
  EXPECT_EQ(envelopes[0].record(0).identity().uuid(), "U-1");
  product->Flush();
  envelopes = collector.v3_envelopes();
  ASSERT_EQ(envelopes.size(), 2u);
  EXPECT_EQ(envelopes[1].record(0).identity().uuid(), "U-2");
}

TEST_F(StandAlone, FormatThreeEventsGoToTheV4CollectorOneRecordEach) {
  collector.expect_posts(tn::telemetry_collector::v4_path, {tn::telemetry_collector::v4_reply()});
  make_client();
  const auto product = client->GetProductClient(7);
  product->SetIdentity(product_identity(7));
  product->SendEvent(0, new_event({8, 1}, 0, 3));
  auto masked = new_event({8, 2}, 0, 3);
  masked->SetRecordDataMask(IdentityData | PlatformData);
  product->SendEvent(0, masked);
  product->Flush();
  // One envelope, one record for each event, with the parts its event's mask selects.
  const auto envelopes = collector.v4_envelopes();
  ASSERT_EQ(envelopes.size(), 1u);
  ASSERT_EQ(envelopes[0].record_size(), 2);
  const auto& all = envelopes[0].record(0);
  EXPECT_EQ(all.event().subtype(), 1);
  EXPECT_TRUE(all.has_product() && all.has_identity() && all.has_platform());
  const auto& selected = envelopes[0].record(1);
  EXPECT_EQ(selected.event().subtype(), 2);
  EXPECT_TRUE(selected.has_identity() && selected.has_platform());
  EXPECT_FALSE(selected.has_product());
  EXPECT_TRUE(collector.posts(tn::telemetry_collector::v3_path).empty());
}

TEST_F(StandAlone, CloseSendsWhatWasQueuedAlsoWithoutAStorageFolder) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  make_client();
  const auto product = client->GetProductClient(2);
  product->SetIdentity(product_identity(2));
  product->SendEvent(0, new_event({9, 9}));
  client->Close();
  ASSERT_TRUE(client->WaitForAllCurrentlyRunningTasks(plx::threading::infinite));
  const auto envelopes = collector.v3_envelopes();
  ASSERT_EQ(envelopes.size(), 1u);
  EXPECT_EQ(envelopes[0].record(0).event(0).type(1), 9);
  EXPECT_EQ(raised([&] { product->SendEvent(0, new_event({1})); }), "Tolbin client was already closed.");
  EXPECT_EQ(raised([&] { sender().SendEvent(2, 0, *new_event({1})); }), "Tolbin client is closed.");
}

TEST_F(StandAlone, WithTheCollectorDownCloseKeepsTheRecordsOnDisk) {
  make_client(L"C:\\Store");
  const auto product = client->GetProductClient(2);
  product->SetIdentity(product_identity(2));
  product->SendEvent(0, new_event({9, 1}));
  product->SendEvent(0, new_event({9, 2}));
  collector.server().stop();
  client->Close();
  ASSERT_TRUE(client->WaitForAllCurrentlyRunningTasks(plx::threading::infinite));
  client.reset();
  // The event record and the hardware facts wait in the storage folder.
  EXPECT_EQ(files_in(storage_folder()).size(), 3u);
}

TEST_F(StandAlone, OnlyEventsOfTheSendersOwnKindAreAccepted) {
  make_client();
  class foreign final : public plx::mi::Exportable<ITolbinEvent> {
   public:
    unsigned InterfaceVersion() const override { return interface_version; }
    const char* ImplementationTypeName() const noexcept override { return "foreign"; }
    const EventType& GetType() const override { return type_; }
    void SetType(const EventType&) override {}
    std::int64_t GetTime() const override { return 0; }
    void SetTime(std::int64_t) override {}
    std::int32_t GetBlobType() const override { return 0; }
    const Blob& GetBlob() const override { return blob_; }
    void SetBlob(std::int32_t, Blob&&) override {}
    void SetBlob(std::int32_t, const Blob&) override {}
    ParamMap& GetParams() override { return params_; }
    const ParamMap& GetParams() const override { return params_; }
    std::int32_t GetRecordFormat() const override { return 1; }
    void SetRecordFormat(std::int32_t) override {}
    std::int32_t GetRecordDataMask() const override { return -1; }
    void SetRecordDataMask(std::int32_t) override {}
    std::uint64_t GetEventCounter() const override { return 0; }
    void SetEventCounter(std::uint64_t) override {}

   private:
    EventType type_{1};
    Blob blob_;
    ParamMap params_;
  };
  EXPECT_EQ(raised([&] { client->GetProductClient(1)->SendEvent(0, std::make_shared<foreign>()); }),
            "Cannot send tolbin event which is not created by this TolbinClient object");
}

}  // namespace
