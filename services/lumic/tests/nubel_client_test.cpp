// The notification channel's client against the bus service peer standing for the channel's service: the
// register and unregister requests as the service receives them, the messages it sends back as events, the
// refusals that leave no handler behind, the counted registrations of one pair, and a release while the
// service is gone.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_data.h"
#include "routing/client/client.h"
#include "routing/rpc/rpc_module.h"
#include "services/lumic/nubel_client.h"
#include "tests/support/bus_service_peer.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::nubel {
namespace {

namespace rpc = event_routing::rpc;

// The whole text of a request is compared, so key order and spacing count. The channel and entity
// are built into the path: 3 and "e" give "app.nubel.messages.3.e".
const std::string k_register_input =
    R"(app.nubel.register {"channel":3,"entity":"e","request_path":"app.nubel.messages.3.e"})";
const std::string k_unregister_input = R"(app.nubel.unregister {"channel":3,"entity":"e"})";

// Searches everything recorded up to the call for a fragment, so it shows that a line was logged
// but not when.
bool Logged(const std::string& part) {
  for (const auto& call : log::testing::calls_snapshot()) {
    if (call.text.find(part) != std::string::npos) return true;
  }
  return false;
}

// Matches the registered path exactly; a handler registered on a mask covering the path would not
// count.
bool HandlerRegistered(const std::string& path) {
  for (const auto& [registered, description] : event_routing::GetEventRouting()->GetHandlerList()) {
    if (registered == path) return true;
  }
  return false;
}

// Collects notifications under a lock, as they arrive on another thread than the test's. The
// handler keeps a plain pointer to this object, so tests declare it before the cookie: locals are
// destroyed in reverse order and the registration goes first.
class Messages {
 public:
  std::function<void(NubelNotification)> handler() {
    return [this](NubelNotification n) {
      const std::lock_guard guard(lock_);
      seen_.push_back(std::move(n));
      arrived_.notify_all();
    };
  }
  // Returns a copy of everything seen, which may be more than n. On a timeout the expectation
  // fails but the shorter, possibly empty, list is still returned.
  std::vector<NubelNotification> wait_for(std::size_t n) {
    std::unique_lock guard(lock_);
    EXPECT_TRUE(arrived_.wait_for(guard, std::chrono::seconds(120), [&] { return seen_.size() >= n; }));
    return seen_;
  }
  std::size_t count() {
    const std::lock_guard guard(lock_);
    return seen_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<NubelNotification> seen_;
};

class NubelClient : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    serialization::EnsureJsonDataTypeRegistered();
    transport = rpc::RpcModuleInterface().Acquire();
    transport->Initialize({L"nubel_test", rpc::endpoint_kind_global, {}}, rpc::RpcEndpointFlags::none, 0,
                          [](std::uint32_t) { return true; }, nullptr);
  }
  // Cookies are locals of the test body, so they are released before this runs, while the peer can
  // still answer their unregister requests. The peer then ends before the transport it talks to is
  // closed.
  void TearDown() override {
    peer.reset();
    transport->Close(0);
    machine_test::TearDown();
  }
  // Only the answer to a registration varies between tests; unregistering is answered with an
  // empty object throughout. The endpoint name must be the one given to the transport in SetUp.
  void StartService(const std::string& register_answer) {
    peer = std::make_unique<plx::testing::bus_service_peer>(
        machine(), L"nubel_service", L"nubel_test",
        std::vector<std::string>{register_answer, "answer:app.nubel.unregister={}"});
    ASSERT_TRUE(peer->ready());
  }
  // The message event as the service sends it, handled when the peer says it was sent.
  void Message(const std::string& path, const std::string& json) {
    EXPECT_EQ(peer->command({"event", "nubel_test", path, json}, "sent").size(), 2u);
  }
  std::shared_ptr<rpc::IModule> transport;
  std::unique_ptr<plx::testing::bus_service_peer> peer;
};

TEST_F(NubelClient, AConfirmedRegistrationDeliversTheServicesMessagesDecoded) {
  StartService(R"(answer:app.nubel.register={"status": true})");
  Messages messages;
  const std::shared_ptr<INubelCookie> cookie = RegisterNubelNotificationHandler({3, "e"}, messages.handler());
  ASSERT_NE(cookie, nullptr);
  EXPECT_EQ(peer->wait_for_requests(1), std::vector<std::string>{k_register_input});
  EXPECT_TRUE(Logged("inside register handler -> app.nubel.messages.3.e"));

  // The channel is narrowed to eight bits: 300 becomes 300 - 256 = 44 and -1 becomes 255. "abc" is
  // not valid base64, being no multiple of four characters, and yields an empty payload while the
  // message is still delivered. The last payload covers '+', '/' and a zero byte.
  const struct {
    const char* json;
    std::uint8_t channel;
    std::string entity;
    std::vector<std::uint8_t> payload;
  } cases[] = {
      {R"({"channel": 300, "entity": "x"})", 44, "x", {}},
      {R"({"channel": 3, "entity": "e", "payload": "abc"})", 3, "e", {}},
      {R"({"channel": 3, "entity": "e", "payload": "YQ=="})", 3, "e", {'a'}},
      {R"({"channel": 3, "entity": "e", "payload": "YWI="})", 3, "e", {'a', 'b'}},
      {R"({"channel": -1, "entity": "e", "payload": "AP8+/w=="})", 255, "e", {0x00, 0xFF, 0x3E, 0xFF}},
  };
  std::size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Message("app.nubel.messages.3.e", c.json);
    const std::vector<NubelNotification> seen = messages.wait_for(++n);
    ASSERT_EQ(seen.size(), n);
    EXPECT_EQ(seen.back().channel, c.channel);
    EXPECT_EQ(seen.back().entity, c.entity);
    EXPECT_EQ(seen.back().payload, c.payload);
  }
  // Messages are handled in the order sent, so once "last" is there the one before it has been
  // dealt with. With five cases delivered, a total of six shows that it was dropped.
  Message("app.nubel.messages.3.e", R"({"channel": 3, "payload": "YQ=="})");
  Message("app.nubel.messages.3.e", R"({"channel": 3, "entity": "last"})");
  EXPECT_EQ(messages.wait_for(n + 1).back().entity, "last");
  EXPECT_EQ(messages.count(), n + 1) << "the message without an entity reached no handler";
  EXPECT_TRUE(Logged("channel/entity missing while processing handler"));
}

TEST_F(NubelClient, AnUnconfirmedRegistrationRaisesAndLeavesNoHandler) {
  StartService(R"(answer:app.nubel.register={"status": false})");
  // Only a boolean true confirms: false, a missing status and the number 1 are all rejected, as is
  // a call the service refuses.
  const std::vector<std::vector<std::string>> answers = {
      {"answer", "app.nubel.register", R"({"status": false})"},
      {"answer", "app.nubel.register", "{}"},
      {"answer", "app.nubel.register", R"({"status": 1})"},
      {"refuse", "app.nubel.register"},
  };
  std::size_t requests = 0;
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.back());
    // Replaces the scripted answer before each attempt, including the one given at the start.
    peer->command(answer, "script");
    std::string error = "none";
    try {
      // If this returned normally, the error would stay "none" and the comparison below would
      // fail.
      RegisterNubelNotificationHandler({3, "e"}, [](NubelNotification) {});
    } catch (const exceptions::error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "failed to register nubel notification");
    // The refused call is counted too, so the fourth attempt is expected as the fourth request.
    EXPECT_EQ(peer->wait_for_requests(++requests).back(), k_register_input);
    EXPECT_FALSE(HandlerRegistered("app.nubel.messages.3.e"));
  }
}

TEST_F(NubelClient, APairIsUnregisteredOnlyWithItsLastCookie) {
  StartService(R"(answer:app.nubel.register={"status": true})");
  Messages first;
  Messages second;
  std::shared_ptr<INubelCookie> a = RegisterNubelNotificationHandler({3, "e"}, first.handler());
  std::shared_ptr<INubelCookie> b = RegisterNubelNotificationHandler({3, "e"}, second.handler());
  // Another cookie still holds the pair, so this must send nothing; an unregister request would
  // show up as the third entry in the list below.
  a.reset();
  // A request after the release: the service has heard everything the release sent by then.
  const std::shared_ptr<INubelCookie> other = RegisterNubelNotificationHandler({4, "f"}, [](NubelNotification) {});
  EXPECT_EQ(peer->wait_for_requests(3),
            (std::vector<std::string>{
                k_register_input, k_register_input,
                R"(app.nubel.register {"channel":4,"entity":"f","request_path":"app.nubel.messages.4.f"})"}));
  // One event for a pair with two registrations: only the handler whose cookie is still held may
  // get it.
  Message("app.nubel.messages.3.e", R"({"channel": 3, "entity": "e"})");
  EXPECT_EQ(second.wait_for(1).size(), 1u);
  EXPECT_EQ(first.count(), 0u) << "the released handler";
  // The last cookie of the pair sends the unregister request and removes the handler, leaving the
  // other pair's registration in place.
  b.reset();
  EXPECT_EQ(peer->wait_for_requests(4).back(), k_unregister_input);
  EXPECT_FALSE(HandlerRegistered("app.nubel.messages.3.e"));
  EXPECT_TRUE(HandlerRegistered("app.nubel.messages.4.f"));
}

TEST_F(NubelClient, AReleaseWhileTheServiceIsGoneIsLoggedAndStillRemovesTheHandler) {
  StartService(R"(answer:app.nubel.register={"status": true})");
  std::shared_ptr<INubelCookie> cookie = RegisterNubelNotificationHandler({3, "e"}, [](NubelNotification) {});
  peer->kill();
  // The unregister call cannot succeed now. The release must neither throw nor keep the local
  // handler, and the failure shows only in the log.
  cookie.reset();
  EXPECT_TRUE(Logged("Nubel UnRegister Failed key: e, channel: 3"));
  EXPECT_FALSE(HandlerRegistered("app.nubel.messages.3.e"));
  std::string error = "none";
  try {
    RegisterNubelNotificationHandler({3, "e"}, [](NubelNotification) {});
  } catch (const exceptions::error& e) {
    error = e.what();
  }
  // The caller sees the same error as for an unconfirmed answer; the log line tells that the
  // request could not be sent.
  EXPECT_EQ(error, "failed to register nubel notification");
  EXPECT_TRUE(Logged("failed to send NUBEL_REGISTER request -> "));
}

}  // namespace
}  // namespace plx::nubel
