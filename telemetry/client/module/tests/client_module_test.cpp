// The telemetry client module and its client, one process per case: the process-wide client's life cycle,
// the product clients, the client address, closing, the persistent-event map and a Destroy that outlasts
// its limit.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "telemetry/client/module/client/tolbin_client.h"
#include "telemetry/client/module/sender/standalone_sender.h"
#include "telemetry/client/module/tests/support/client_fixture.h"

// Drives the module and its clients through their public calls and pins down which order of calls
// is accepted and which is refused. The checks compare the text that raised returns, where an
// empty string stands for a call that raised nothing. Cases on the process-wide client end it with
// Destroy, while clients from CreateClient are separate and end with their own Close. The last
// case runs a real post against the test collector, so that Destroy meets a task that is still
// busy.
PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;

constexpr const char* k_not_initialized = "Tolbin client was not initialized.";

class ClientModule : public client_test {};

TEST_F(ClientModule, ASecondInitializationFailsAndTheFirstClientStays) {
  const auto first = module()->InitializeGlobalStandAlone(L"C:\\Store");
  // The refused call names another folder, so the pointer comparison below also shows that the
  // failed attempt did not replace the running client.
  EXPECT_EQ(raised([] { module()->InitializeGlobalStandAlone(L"C:\\Other"); }),
            "plx::tolbin_client::TolbinClientModule::InitializeGlobalStandAlone: Already initialized");
  EXPECT_EQ(raised([] { module()->InitializeAsEventRoutingSender(); }),
            "plx::tolbin_client::TolbinClientModule::InitializeAsEventRoutingSender: Already initialized");
  EXPECT_EQ(module()->GetClient(), first);
  module()->Destroy(plx::threading::infinite);
}

TEST_F(ClientModule, GetClientNeedsAProcessWideClient) {
  EXPECT_EQ(raised([] { module()->GetClient(); }), k_not_initialized);
  const auto client = module()->InitializeAsEventRoutingSender();
  EXPECT_EQ(module()->GetClient(), client);
  // A forwarding client has no options and nothing to wait for.
  EXPECT_EQ(client->GetOptions(), nullptr);
  // A limit of 0 succeeds here on a client that was never closed. A standalone client in the same
  // state raises an error instead, as ClosingRefusesEventsAndAllowsWaiting shows.
  EXPECT_TRUE(client->WaitForAllCurrentlyRunningTasks(0));
  module()->Destroy(plx::threading::infinite);
  EXPECT_EQ(raised([] { module()->GetClient(); }), k_not_initialized);
  // Without a client Destroy does nothing.
  module()->Destroy(plx::threading::infinite);
}

TEST_F(ClientModule, TheClientAddressIsNoneFourOrSixteenBytes) {
  const auto client = module()->CreateClient(L"");
  // One buffer serves all sizes: 16 is the largest size passed, and the elements after the first
  // four are zero.
  const std::uint8_t bytes[16] = {127, 0, 0, 1};
  for (const std::size_t size : {0u, 4u, 16u}) {
    EXPECT_EQ(raised([&] { client->SetClientIpAddress(bytes, size); }), "") << size;
  }
  // The refused sizes lie between and beside the accepted ones: 1 is neither none nor four, 6 is
  // above four and 15 is one short of sixteen.
  for (const std::size_t size : {1u, 6u, 15u}) {
    EXPECT_EQ(raised([&] { client->SetClientIpAddress(bytes, size); }),
              "plx::tolbin_client::RecordSender::SetClientIpAddress: Invalid client IP/IP6 address size.")
        << size;
  }
  client->Close();
}

TEST_F(ClientModule, OptionsReachTheSenderAndComeBack) {
  const auto client = module()->CreateClient(L"");
  const auto defaults = client->GetOptions();
  ASSERT_NE(defaults, nullptr);
  // A queue hands over its events at whichever limit it meets first. Events of 21 estimated bytes
  // reach 2000 events at 42000, below 49900, so there the count decides.
  EXPECT_EQ(defaults->GetMaxEventsPerRecord(), 2000);
  EXPECT_EQ(defaults->GetMaxRecordSize(), 49900);
  EXPECT_EQ(defaults->GetAuxValue(), 0);
  EXPECT_EQ(defaults->GetProxySettings(), nullptr);
  auto options = client->GetOptions();
  auto proxy = std::make_shared<const plx::net::ProxySettings>();
  auto http = std::make_shared<plx::net::HttpSettings>();
  http->timeout = std::chrono::milliseconds(1234);
  options->SetProxySettings(proxy);
  options->SetHttpSettings(http);
  options->SetAuxValue(5);
  options->SetMaxEventsPerRecord(10);
  options->SetMaxRecordSize(100);
  client->SetOptions(options);
  const auto back = client->GetOptions();
  // The proxy settings must come back as the very same object, whereas the HTTP settings are
  // compared only by their timeout once they are known to be present.
  EXPECT_EQ(back->GetProxySettings(), proxy);
  ASSERT_NE(back->GetHttpSettings(), nullptr);
  EXPECT_EQ(back->GetHttpSettings()->timeout.count(), 1234);
  EXPECT_EQ(back->GetAuxValue(), 5);
  EXPECT_EQ(back->GetMaxEventsPerRecord(), 10);
  EXPECT_EQ(back->GetMaxRecordSize(), 100);
  // Reading the limits from the record sender inside the client proves that SetOptions passed the
  // value on, which the round trip through GetOptions alone would not show.
  const EventQueueLimits limits =
      static_cast<TolbinClient&>(*client).StandAloneSender()->GetRecordSender()->GetLimits();
  EXPECT_EQ(limits.MaxEventsPerRecord, 10u);
  // No option in this test sets the number of stored records, so applying the others must leave it
  // at 500.
  EXPECT_EQ(limits.MaxStoredRecords, 500u);
  client->Close();
}

TEST_F(ClientModule, OneProductClientPerCodeThatKeepsToItsCode) {
  const auto client = module()->CreateClient(L"");
  const auto seven = client->GetProductClient(7);
  EXPECT_EQ(client->GetProductClient(7), seven);
  EXPECT_NE(client->GetProductClient(8), seven);
  EXPECT_EQ(seven->GetProductCode(), 7);
  auto other = std::make_shared<test_identity>();
  // A product client is bound to the code it was asked for. An identity with code 8 is refused by
  // the client of code 7, although a client for 8 exists as well.
  other->code = 8;
  EXPECT_EQ(raised([&] { seven->SetIdentity(other); }), "Cannot set identity with different product code");
  client->Close();
}

TEST_F(ClientModule, ClosingRefusesEventsAndAllowsWaiting) {
  const auto client = module()->CreateClient(L"");
  const auto product = client->GetProductClient(7);
  // Waiting and cancelling are allowed only after Close; before that even a wait with limit 0
  // raises an error instead of returning false.
  EXPECT_EQ(raised([&] { client->WaitForAllCurrentlyRunningTasks(0); }), "Tolbin client is not closed.");
  EXPECT_EQ(raised([&] { client->CancelAllPendingOperations(); }), "Tolbin client is not closed.");
  // The product has no identity yet, and sending is accepted all the same: a missing identity does
  // not refuse an event.
  EXPECT_EQ(raised([&] { product->SendEvent(0, module()->CreateEvent()); }), "");
  client->Close();
  EXPECT_EQ(raised([&] { product->SendEvent(0, module()->CreateEvent()); }), "Tolbin client was already closed.");
  EXPECT_EQ(raised([&] { product->Flush(); }), "Tolbin client was already closed.");
  EXPECT_TRUE(client->WaitForAllCurrentlyRunningTasks(plx::threading::infinite));
}

TEST_F(ClientModule, AnUninitializedClientRefusesProductsAndUsers) {
  // Built directly and left without either Initialize call, which a client obtained from the
  // module would not be.
  TolbinClient client;
  EXPECT_EQ(raised([&] { client.GetProductClient(1); }), k_not_initialized);
  EXPECT_EQ(raised([&] { client.RegisterUser(1, nullptr); }), k_not_initialized);
  EXPECT_EQ(raised([&] { client.CloseSession(1); }), k_not_initialized);
  // Flush is the exception: with no sender behind the client it returns quietly instead of raising
  // the error of the three calls above.
  EXPECT_EQ(raised([&] { client.Flush(); }), "");
}

TEST_F(ClientModule, ACreatedClientCannotTurnIntoAForwarder) {
  TolbinClient client;
  client.InitializeAsEventRoutingSender();
  EXPECT_EQ(raised([&] { client.InitializeStandAlone(L""); }),
            "Tolbin client was already initialized as event_routing sender");
  // Repeating the same role on a client is accepted, unlike a second initialization through the
  // module, which always fails while a client exists.
  client.InitializeAsEventRoutingSender();
  const auto standalone = module()->CreateClient(L"");
  EXPECT_EQ(raised([&] { static_cast<TolbinClient&>(*standalone).InitializeAsEventRoutingSender(); }),
            "Tolbin client was already initialized as standalone");
  standalone->Close();
}

TEST_F(ClientModule, PersistentEvents) {
  const auto m = module();
  struct step {
    EventType type;
    bool persistent;
  };
  // Each row sets one type, then the expected answers for all types of the table.
  const step steps[] = {{{1, 2}, true}, {{1, 2}, false}, {{1}, false}, {{1, 2, 3}, false}, {{1}, true}};
  // Rows follow steps and columns follow probes. The settings add up from row to row: the last
  // step sets 1 back to true, yet 1.2 and 1.2.3 stay false from steps two and four, because an
  // entry counts only for its exact type.
  const std::vector<std::vector<bool>> expected = {
      {true, true, true, true},    // setting the default changes nothing
      {true, false, true, true},   // 1.2 only, not its prefix nor its extension
      {false, false, true, true},  // 1
      {false, false, false, true},
      {true, false, false, true},
  };
  // Type 2 is never set, so its column shows the default, true, after every step.
  const std::vector<EventType> probes = {{1}, {1, 2}, {1, 2, 3}, {2}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    m->SetPersistent(steps[i].type, steps[i].persistent);
    for (std::size_t p = 0; p < probes.size(); ++p) {
      EXPECT_EQ(m->IsPersistent(probes[p]), expected[i][p]) << "step " << i << " probe " << p;
    }
  }
}

TEST_F(ClientModule, TheSamplingKeyIsTheProcessOne) {
  module()->SetSamplingKey(13);
  EXPECT_EQ(module()->GetSamplingKey(), 13u);
  // The free function must see the value set through the module, as both read one key for the
  // whole process.
  EXPECT_EQ(GetSamplingKey(), 13u);
}

class DestroyPastItsLimit : public client_test {
 protected:
  // Makes machine time run a thousand times faster, so waits counted in it take little real time.
  double scale() const override { return 1000; }
};

TEST_F(DestroyPastItsLimit, CancelsTheTasksThenWaitsForThem) {
  // The cancellation is logged at debug level. With the usual threshold the releaser would not see
  // that line and would wait for destroyed instead.
  stream_logger::threshold = plx::log::level::debug;
  tn::answer held = tn::telemetry_collector::v3_ack();
  held.held = true;
  collector.expect_posts(tn::telemetry_collector::v3_path, {held});
  const auto client = module()->InitializeGlobalStandAlone(L"");
  auto options = client->GetOptions();
  // With a limit of 1 the first event already fills the queue, so its record is posted without a
  // flush or a delayed send.
  options->SetMaxEventsPerRecord(1);
  client->SetOptions(options);
  const auto product = client->GetProductClient(7);
  // The identity has to be set before the event is sent, since a queue without one keeps its
  // events even when full.
  product->SetIdentity(std::make_shared<test_identity>(identity));
  auto event = module()->CreateEvent();
  event->SetType({1, 2});
  // The full queue's task posts the record; the collector holds its answer.
  product->SendEvent(0, event);
  while (collector.posts(tn::telemetry_collector::v3_path).empty()) std::this_thread::yield();
  const std::string cancelled = "plx::tolbin_client::TolbinStandAloneSender::CancelAllPendingOperations";
  // The collector answers once the tasks were cancelled (or Destroy returned without cancelling them).
  std::atomic<bool> destroyed{false};
  // The answer has to be released from a second thread: this one is inside Destroy, which does not
  // return until the task waiting for that answer has ended.
  std::thread releaser([&] {
    while (!destroyed && client_lines(plx::log::level::debug, cancelled) == 0) std::this_thread::yield();
    collector.server().release_held();
  });
  module()->Destroy(0);
  // Set before the join, so that the releaser's loop also ends when no cancellation was logged;
  // otherwise the join could block for good and the test would hang instead of failing.
  destroyed = true;
  releaser.join();
  EXPECT_EQ(client_lines(plx::log::level::debug, cancelled), 1);
  // It waited for the cancelled tasks to end.
  EXPECT_TRUE(client->WaitForAllCurrentlyRunningTasks(0));
  // The local pointer still keeps the client object alive, but the module no longer hands it out.
  EXPECT_EQ(raised([] { module()->GetClient(); }), k_not_initialized);
  stream_logger::threshold = plx::log::level::info;
}

}  // namespace
