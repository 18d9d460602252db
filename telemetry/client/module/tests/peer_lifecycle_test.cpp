// A standalone peer's client from its start to its end against the collector: waiting and cancelling are
// refused while it is open; closing (directly, through the module's Destroy, private or process-wide, with or
// without a storage folder) sends what was still queued, closing without sending drops it; a closed session's
// events become a record that goes even when the rest is dropped.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "telemetry/client/module/tests/support/client_fixture.h"
#include "telemetry/client/module/tests/support/telemetry_peer.h"

PLX_TEST_STREAM_LOG_MODULE()

namespace {

using namespace plx::tolbin_client;
using namespace plx::tolbin_client::testing;
using line = telemetry_peer::line;

class PeerLifecycle : public client_test {
 protected:
  // 30 machine seconds take 8 real hours: only what the test asks for sends.
  double scale() const override { return 0.001; }
  // The posted records holding events of type 7.n, and the types of their events.
  std::vector<std::vector<int>> sent_types() const {
    std::vector<std::vector<int>> found;
    for (const auto& record : posted_records(collector)) {
      if (record.event_size() == 0 || record.event(0).type(0) != 7) continue;
      found.emplace_back();
      for (const auto& event : record.event()) found.back().push_back(event.type(1));
    }
    return found;
  }
  static std::string event(int user, int n) {
    return "event 12 " + std::to_string(user) + " 7." + std::to_string(n) + " " + std::to_string(CurrentEventTime());
  }
};

struct close_case {
  const char* name;
  const wchar_t* arguments;
  const char* close;   // the command that closes
  const char* answer;  // its answer
  int posts;           // what the collector gets: the event record, and the hardware facts with a folder
  std::vector<std::vector<int>> records;
  const char* refused;  // the error of an event after the close
};

void PrintTo(const close_case& c, std::ostream* out) { *out << c.name; }

class PeerClose : public PeerLifecycle, public ::testing::WithParamInterface<close_case> {};

TEST_P(PeerClose, ClosingSendsWhatWaitsAndClosingWithoutSendingDropsIt) {
  const close_case& c = GetParam();
  // Strict: a post where none is declared fails the test.
  if (c.posts > 0) {
    collector.expect_posts(tn::telemetry_collector::v3_path,
                           std::vector<tn::answer>(c.posts, tn::telemetry_collector::v3_ack()));
  }
  telemetry_peer peer(machine(), c.arguments);
  ASSERT_TRUE(peer.ready());
  peer.ask(event(0, 1), "sent");
  peer.ask(event(0, 2), "sent");
  EXPECT_EQ(peer.pending("12 0 1"), 2u);
  for (const char* command : {"wait 0", "cancel"}) {
    EXPECT_EQ(peer.ask(command, "error"), (line{"error", "Tolbin client is not closed."})) << command;
  }

  peer.ask(c.close, c.answer);
  EXPECT_EQ(peer.ask("wait infinite", "waited"), (line{"waited", "1"}));
  // Once every task ended, what the close sent is at the collector.
  EXPECT_EQ(collector.posts(tn::telemetry_collector::v3_path).size(), static_cast<std::size_t>(c.posts));
  EXPECT_EQ(sent_types(), c.records);
  peer.ask("cancel", "cancelled");
  EXPECT_EQ(peer.ask(event(0, 3), "error"), (line{"error", c.refused}));
}

constexpr const char* k_product_closed = "Tolbin client was already closed.";

INSTANTIATE_TEST_SUITE_P(
    Closes, PeerClose,
    ::testing::Values(
        close_case{"ProcessWide", L"standalone test.tolbin.standalone - 12", "close", "closed", 1, {{1, 2}},
                   k_product_closed},
        close_case{"Destroyed", L"standalone test.tolbin.standalone - 12", "destroy infinite", "destroyed", 1,
                   {{1, 2}}, k_product_closed},
        close_case{"Private", L"private - 12", "close", "closed", 1, {{1, 2}}, k_product_closed},
        close_case{"PrivateWithFolder", L"private C:\\Store 12", "close", "closed", 2, {{1, 2}}, k_product_closed},
        // The product clients stay open: the sender refuses the event.
        close_case{"WithoutSending", L"private - 12", "close-without-sending", "closed", 0, {},
                   "Tolbin client is closed."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeerLifecycle, AClosedSessionsRecordGoesWhileTheOtherUsersEventsAreDropped) {
  collector.expect_posts(tn::telemetry_collector::v3_path, {tn::telemetry_collector::v3_ack()});
  telemetry_peer peer(machine(), L"private - 12");
  ASSERT_TRUE(peer.ready());
  peer.ask("register-user 1 U-1", "registered");
  peer.ask("register-user 2 U-2", "registered");
  peer.ask(event(1, 1), "sent");
  peer.ask(event(2, 2), "sent");
  peer.ask(event(1, 3), "sent");
  peer.ask("close-session 1", "session-closed");
  EXPECT_EQ(peer.pending("12 1 1"), 0u);
  EXPECT_EQ(peer.pending("12 2 1"), 1u);
  EXPECT_TRUE(collector.posts(tn::telemetry_collector::v3_path).empty());

  // Made before the close, user 1's record still goes; user 2's events never became one.
  peer.ask("close-without-sending", "closed");
  EXPECT_EQ(peer.ask("wait infinite", "waited"), (line{"waited", "1"}));
  EXPECT_EQ(sent_types(), (std::vector<std::vector<int>>{{1, 3}}));
  const auto records = posted_records(collector);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].identity().uuid(), "U-1");
}

}  // namespace
