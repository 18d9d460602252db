// Sends of this process's endpoints to the endpoint peer in another process: what an event, a request and a
// drifton carry and bring back, the errors of the peer and of the transport, bounded calls to a suspended
// peer over asynchronous and synchronous contexts, restarts and ends of the peer, Stop during a send, and
// peers that take custom data as JSON.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "base/log/tests/recording_logger.h"
#include "framework/serialization/binary/blob_streams.h"
#include "platform/machine/time/time.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "routing/rpc/impl/calls/context_calls.h"
#include "routing/rpc/tests/support/endpoint_peer.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;
using namespace plx::event_routing::rpc::testing;
namespace impl = plx::event_routing::rpc::impl;
using plx::strings::ToUtf8;

bool logged(const std::string& text) {
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    if (call.text == text || ToUtf8(call.wide) == text) return true;
  }
  return false;
}

// The log lines that hold `part`, for the failure messages.
std::string lines_with(const std::string& part) {
  std::string found;
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    const std::string text = call.text.empty() ? ToUtf8(call.wide) : call.text;
    if (text.find(part) != std::string::npos) found += text + "\n";
  }
  return found;
}

endpoint_descr named(const std::wstring& name) { return {name, endpoint_kind_global, {}}; }

std::string text_in(const const_data_ptr& data) {
  std::wstring buffer;
  const std::wstring* text = DataToWideString(data, buffer);
  return text ? ToUtf8(*text) : "<none>";
}

remote_exception_data peer_exception(std::int32_t code) {
  remote_exception_data value;
  value.exceptionType = "peer";
  value.message = "from the peer";
  value.code = code;
  return value;
}

data_ptr exception_holder(std::int32_t code) {
  data_ptr holder;
  if (remote_exception_data* value = CreateErrorData(holder)) *value = peer_exception(code);
  return holder;
}

// Data that says it cannot be serialized, yet has the form of a string: were it sent, the peer would take it.
class unserializable_data final : public plx::mi::Exportable<plx::serialization::IData> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "unserializable_data"; }
  std::string GetTypeName() const override { return "string"; }
  bool IsSerializable() const override { return false; }
  std::size_t GetSerializedData(const std::uint8_t** bytes) override {
    *bytes = form_.bytes.data();
    return form_.bytes.size();
  }
  void SetSerializedData(const void*, std::size_t) override {}

 private:
  wire_data form_ = string_data("local");
};

class unserializable_holder final : public plx::mi::Exportable<plx::serialization::IDataHolder> {
 public:
  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "unserializable_holder"; }
  plx::serialization::IData& GetData() const override { return data_; }

 private:
  mutable unserializable_data data_;
};

// Adds the recorder's events to `so_far` until one of the path reached the endpoint named `receiver`.
recorded_event await(EventRecorder& recorder, std::vector<recorded_event>& so_far, const std::string& path,
                     const std::wstring& receiver) {
  for (;;) {
    for (auto& e : recorder.Take()) so_far.push_back(std::move(e));
    const auto found = Of(so_far, path, receiver);
    if (!found.empty()) return found.front();
    Sleep(1);
  }
}

template <class Fixture>
class Sending : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // The transport's debug lines are part of what the tests check.
    if (auto* logger = plx::log::testing::process_logger()) logger->threshold = plx::log::level::debug;
  }
  void TearDown() override {
    impl::GetModule().ReleaseRegistrations();
    Fixture::TearDown();
  }

  // Takes every message, as the peer's primary endpoint does.
  std::shared_ptr<impl::RpcEndpoint> create(const std::wstring& name, std::uint32_t flags = 0) {
    auto endpoint = impl::GetModule().CreateEndpoint(named(name), flags, 5, TrustAll(), nullptr);
    endpoint->AddAcceptedEventMask("*");
    endpoint->AddAcceptedRequestOrDriftonMask("*");
    return endpoint;
  }

  // The outcome of an event sent straight to the target, as the direct slot sends it.
  static std::uint32_t send_event(impl::RpcEndpoint& from, const full_endpoint_descr& to, const std::string& path,
                                  const const_data_ptr& data, routing_parameters parameters = {}) {
    parameters["direct_rpc_call"] = {1, ""};
    std::vector<std::uint8_t> serialized;
    const auto outcome = from.SendEvent(to, path, data, parameters, serialized, true);
    EXPECT_NE(outcome, nullptr);
    return outcome ? outcome->Get() : 0xFFFFFFFF;
  }
};

using Sends = Sending<plx::testing::machine_test>;
// Seconds of the machine pass in a moment: for the time-outs against a peer that cannot answer.
using BoundedSends = Sending<plx::testing::scaled_machine_test>;

TEST_F(Sends, AnEventArrivesOnceWithItsSenderAndARelayedOneKeepsItsFirstSender) {
  endpoint_peer peer(machine(), L"peer-events", L"all");
  ASSERT_TRUE(peer.ready());
  const auto test = create(L"test s");
  const auto second = create(L"test s2");
  ASSERT_TRUE(test && second);
  EventRecorder here("relay.*");

  test->BroadcastEvent(named(L"peer-events"), 0, "app.hello", MakeStringData("hi"), {{"mine", {5, "x"}}});
  const peer_event hello = peer.wait_for_event("main", "app.hello", "hi");
  EXPECT_EQ(hello.text_of("rpc_sender_endpoint_name"), "test s");
  EXPECT_EQ(hello.text_of("rpc_sender_endpoint_full_name"), ToUtf8(test->GetFullDescription().connection_string));
  EXPECT_TRUE(hello.has("rpc_sender_endpoint_session"));
  EXPECT_EQ(hello.number("direct_rpc_call"), 1);
  EXPECT_EQ(hello.text_of("mine"), "x");

  // The peer sends it on to the second endpoint here: the sender keys stay those of the first sender.
  const std::string onward = ToUtf8(second->GetFullDescription().connection_string);
  test->BroadcastEvent(named(L"peer-events"), 0, "relay.x", MakeStringData("r"), {{"relay_to", {0, onward}}});
  std::vector<recorded_event> seen;
  const recorded_event relayed = await(here, seen, "relay.x", L"test s2");
  EXPECT_EQ(relayed.parameters.at("rpc_sender_endpoint_name").textValue, "test s");
  EXPECT_EQ(relayed.parameters.at("rpc_sender_endpoint_full_name").textValue,
            ToUtf8(test->GetFullDescription().connection_string));
  EXPECT_EQ(relayed.parameters.at("rpc_sender_process").numValue, peer.pid()) << "the process is the relay's";
  peer.sync();
  EXPECT_EQ(peer.events_of("main", "app.hello").size(), 1u);
  EXPECT_EQ(peer.events_of("main", "relay.x").size(), 1u);
}

TEST_F(Sends, RequestsAndDriftonsBringBackWhatThePeersHandlersLeft) {
  endpoint_peer peer(machine(), L"peer-requests", L"all");
  ASSERT_TRUE(peer.ready());
  const auto test = create(L"test-requests");
  ASSERT_NE(test, nullptr);
  const data_ptr kept_output = MakeStringData("kept output");
  const data_ptr kept_error = MakeStringData("kept error");
  const struct {
    const char* path;
    const_data_ptr input;
    bool direct;
    bool handled;
    std::string output;  // the text of the output afterwards
  } cases[] = {
      {"peer.echo", MakeStringData("hi"), true, true, "hi"},
      // An empty input arrives empty; a direct request gets no "skip_request_fallbacsk", a forwarded one does.
      {"peer.describe", nullptr, true, true, "-|-|test-requests"},
      {"peer.describe", MakeStringData("x"), false, true, "string|1|test-requests"},
      {"peer.nobody", MakeStringData("x"), true, false, "kept output"},
  };
  for (const auto& c : cases) {
    data_ptr output = kept_output;
    data_ptr error = kept_error;
    routing_parameters parameters;
    if (c.direct) parameters["direct_rpc_call"] = {1, ""};
    std::vector<std::uint8_t> serialized;
    EXPECT_EQ(test->SendRequestToEndpoint(peer.primary(), c.path, c.input, output, error, parameters, serialized,
                                          c.direct),
              c.handled)
        << c.path;
    EXPECT_EQ(text_in(output), c.output) << c.path;
    if (!c.handled) {
      EXPECT_EQ(output, kept_output) << "left as passed";
      EXPECT_EQ(error, kept_error) << "left as passed";
    } else {
      EXPECT_EQ(error, nullptr) << c.path;
    }
  }

  // The drifton's outputs are what the peer's handler left there; one with an error holder that cannot
  // travel is not sent at all.
  data_ptr output = MakeStringData("before");
  data_ptr error;
  test->SendDrifton(named(L"peer-requests"), 0, "peer.drifton", MakeStringData("abc"), output, error, {});
  EXPECT_EQ(text_in(output), "seen abc");
  EXPECT_EQ(error, nullptr);
  output = MakeStringData("before");
  error = std::make_shared<unserializable_holder>();
  test->SendDrifton(named(L"peer-requests"), 0, "peer.drifton", MakeStringData("abc"), output, error, {});
  EXPECT_EQ(text_in(output), "before");

  // Input that cannot travel is refused by the direct slots.
  const data_ptr local = std::make_shared<unserializable_holder>();
  EXPECT_THROW(test->SendRequest(named(L"peer-requests"), 0, "peer.echo", local, output, error, {}),
               plx::exceptions::error);
  EXPECT_THROW(test->BroadcastEvent(named(L"peer-requests"), 0, "app.local", local, {}), plx::exceptions::error);
}

TEST_F(Sends, AnAnswerOfATypeNotRegisteredHereComesBackAsUnknownData) {
  endpoint_peer peer(machine(), L"peer-unknown", L"all");
  ASSERT_TRUE(peer.ready());
  const auto test = create(L"test-unknown");
  ASSERT_NE(test, nullptr);
  data_ptr output;
  data_ptr error;
  ASSERT_TRUE(test->SendRequest(named(L"peer-unknown"), 0, "peer.own-type", nullptr, output, error, {}));
  ASSERT_NE(output, nullptr);
  auto* unknown = plx::serialization::DataAs<plx::serialization::unknown_data_t>(*output);
  ASSERT_NE(unknown, nullptr) << output->GetData().GetTypeName();
  EXPECT_EQ(unknown->Value().type_name, "struct peer_only_data");
  plx::serialization::out_blob_stream expected;
  plx::serialization::Serialize(expected, std::string("only here"));
  EXPECT_EQ(unknown->Value().data, expected.TakeBlob());
}

TEST_F(Sends, APeersHandlerErrorAndARefusedPathReachTheSender) {
  plx::tasklib::registrations types;
  RegisterRemoteExceptionData(types);
  endpoint_peer peer(machine(), L"peer-errors", L"all", L"rmask:app.only* endpoint:peer-narrow");
  ASSERT_TRUE(peer.ready());
  const auto test = create(L"test-errors");
  ASSERT_NE(test, nullptr);
  data_ptr output;
  data_ptr error;
  try {
    test->SendRequest(named(L"peer-errors"), 0, "peer.throw", MakeStringData("5"), output, error, {});
    ADD_FAILURE() << "no remote_exception";
  } catch (const remote_exception& e) {
    EXPECT_EQ(e.data().code, 5);
    EXPECT_EQ(e.data().message, "peer.throw");
    EXPECT_EQ(e.path(), "peer.throw");
  }
  try {
    test->SendRequest(named(L"peer-narrow"), 0, "app.other", nullptr, output, error, {});
    ADD_FAILURE() << "no refusal";
  } catch (const remote_exception&) {
    ADD_FAILURE() << "a refusal is no remote exception";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(static_cast<std::uint32_t>(e.code()), 0x80070005u);
    EXPECT_STREQ(e.what(), "Sending of app.other request by RPC failed.");
  }
}

TEST_F(BoundedSends, ARequestToASuspendedPeerTimesOutOverBothContextsAndAnUnlimitedOneWaitsForIt) {
  // Made before the peers: its announcement of itself reaches no peer that the test then stops.
  const auto test = create(L"test-bounded");
  ASSERT_NE(test, nullptr);
  endpoint_peer peer(machine(), L"peer-slow", L"all");
  endpoint_peer old(machine(), L"peer-old", L"all", L"v1only");
  ASSERT_TRUE(peer.ready() && old.ready());
  const auto v5 = test->GetOrCreateCallContext(peer.primary());
  const auto v1 = test->GetOrCreateCallContext(old.primary());
  ASSERT_TRUE(v5 && v5->V5());
  ASSERT_TRUE(v1 && !v1->V5()) << "the old peer offers synchronous contexts only";
  ASSERT_TRUE(peer.suspend() && old.suspend());

  for (const std::wstring& name : {std::wstring(L"peer-slow"), std::wstring(L"peer-old")}) {
    data_ptr output;
    data_ptr error;
    try {
      test->SendRequest(named(name), 0, "peer.echo", MakeStringData("late"), output, error,
                        {{"rpc_call_timeout_ms", {200, ""}}});
      ADD_FAILURE() << "no time-out";
    } catch (const send_timed_out& e) {
      EXPECT_EQ(e.code(), 1460);
      EXPECT_EQ(std::string(e.what()), "Request peer.echo sent to '" + ToUtf8(name) + "' timed out.");
    }
  }

  // Without the parameter the endpoint's default time-out bounds the call.
  test->SetDefaultCallTimeout(200000);
  {
    data_ptr output;
    data_ptr error;
    EXPECT_THROW(test->SendRequest(named(L"peer-slow"), 0, "peer.echo", nullptr, output, error, {}), send_timed_out);
  }
  test->SetDefaultCallTimeout(plx::threading::infinite);

  // Without a limit the request waits for the peer; one with a limit meanwhile ends at its time-out.
  std::atomic<bool> answered{false};
  std::thread unlimited([&] {
    data_ptr output;
    data_ptr error;
    answered = test->SendRequest(named(L"peer-old"), 0, "peer.echo", MakeStringData("waited"), output, error,
                                 {{"rpc_call_timeout_ms", {-1, ""}}}) &&
               text_in(output) == "waited";
  });
  data_ptr output;
  data_ptr error;
  EXPECT_THROW(test->SendRequest(named(L"peer-old"), 0, "peer.echo", nullptr, output, error,
                                 {{"rpc_call_timeout_ms", {200, ""}}}),
               send_timed_out);
  EXPECT_FALSE(answered.load()) << "the peer is stopped";
  ASSERT_TRUE(old.resume());
  unlimited.join();
  EXPECT_TRUE(answered.load());

  // "synchronous" 0 over the asynchronous context: a call that did not complete at once is cancelled.
  EXPECT_EQ(send_event(*test, peer.primary(), "app.now", nullptr, {{"synchronous", {0, ""}}}),
            static_cast<std::uint32_t>(impl::k_status_timed_out));
}

TEST_F(Sends, AFirstSendAfterARestartRebuildsTheContextAndAConnectionThatBreaksOnTheRetryGives1726) {
  const auto test = create(L"test-restarts");
  ASSERT_NE(test, nullptr);
  const full_endpoint_descr target(named(L"peer-again"), 0);
  {
    endpoint_peer first(machine(), L"peer-again", L"all");
    ASSERT_TRUE(first.ready());
    EXPECT_EQ(send_event(*test, target, "app.one", nullptr), 0u);
    first.wait_for_event("main", "app.one", "");
    ASSERT_TRUE(first.kill());
  }
  {
    endpoint_peer second(machine(), L"peer-again", L"all");
    ASSERT_TRUE(second.ready());
    data_ptr output;
    data_ptr error;
    EXPECT_TRUE(test->SendRequest(named(L"peer-again"), 0, "peer.echo", MakeStringData("back"), output, error, {}));
    EXPECT_EQ(text_in(output), "back");
    ASSERT_TRUE(second.kill());
  }
  {
    endpoint_peer third(machine(), L"peer-again", L"all");
    ASSERT_TRUE(third.ready());
    EXPECT_EQ(send_event(*test, target, "app.two", nullptr), 0u);
    third.sync();
    EXPECT_EQ(third.events_of("main", "app.two").size(), 1u) << "once";
    ASSERT_TRUE(third.kill());
  }
  // Each call's connection breaks inside its delivery, the retry's over a fresh context too: failed for good.
  endpoint_peer last(machine(), L"peer-again", L"all", L"drop:app.drop");
  ASSERT_TRUE(last.ready());
  EXPECT_EQ(send_event(*test, target, "app.drop", nullptr), impl::k_send_failed_after_retry)
      << lines_with("app.drop");
  EXPECT_TRUE(logged("Sending event app.drop to " + ToUtf8(target.object_binding) + " failed after retry."));

  // An endpoint that does not run: completed with 0, a debug line only.
  EXPECT_EQ(send_event(*test, full_endpoint_descr(named(L"nobody runs"), 0), "app.none", nullptr), 0u);
  EXPECT_TRUE(logged("couldn't create secure context for nobody runs")) << lines_with("nobody");
}

TEST_F(Sends, StopCancelsTheEventsInFlightOverBothContextsAndCompletesThemWith1223) {
  // Made before the peers: their announcements of themselves reach no peer that the test then stops.
  const auto to_new = create(L"test-stop-5");
  const auto to_old = create(L"test-stop-1");
  ASSERT_TRUE(to_new && to_old);
  // Neither peer answers app.stuck: its calls stay in flight until this side ends them.
  endpoint_peer peer(machine(), L"peer-stop", L"all", L"stall:app.stuck");
  endpoint_peer old(machine(), L"peer-stop-old", L"all", L"v1only stall:app.stuck");
  ASSERT_TRUE(peer.ready() && old.ready());
  const struct {
    endpoint_peer* peer;
    std::shared_ptr<impl::RpcEndpoint> test;
    bool request;  // a request without limit rides along over the asynchronous context
  } cases[] = {{&peer, to_new, true}, {&old, to_old, false}};
  for (const auto& c : cases) {
    const auto& test = c.test;
    const full_endpoint_descr target = c.peer->primary();
    SCOPED_TRACE(ToUtf8(target.endpoint_name));
    ASSERT_NE(test->GetOrCreateCallContext(target), nullptr);
    // Without a limit only the Stop can end the call, and the sender waits for its end.
    std::uint32_t outcome = 0;
    std::thread sender([&] {
      try {
        outcome = send_event(*test, target, "app.stuck", nullptr, {{"synchronous", {-1, ""}}});
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the send ended with " << e.what();
      }
    });
    std::atomic<int> answered{-1};
    std::thread requester([&] {
      if (!c.request) return;
      data_ptr output;
      data_ptr error;
      answered = test->SendRequest(named(target.endpoint_name), 0, "app.stuck", MakeStringData("x"), output, error,
                                   {{"rpc_call_timeout_ms", {-1, ""}}});
    });
    // The Stop comes once the peer holds every call, not before one has started.
    std::set<std::string> held;
    for (std::size_t calls = c.request ? 2 : 1; calls > 0; --calls) {
      const std::vector<std::string> fields = c.peer->next("stalled");
      if (fields.size() > 1) held.insert(fields[1]);
    }
    const std::set<std::string> expected = c.request ? std::set<std::string>{"event", "request"}
                                                     : std::set<std::string>{"event"};
    EXPECT_EQ(held, expected);
    test->Stop(0);
    sender.join();
    requester.join();
    EXPECT_EQ(outcome, impl::k_send_cancelled);
    if (c.request) {
      EXPECT_EQ(answered.load(), 0) << "not handled";
    }
    impl::GetModule().RemoveEndpoint(*test);
  }
}

TEST_F(Sends, APeerThatTakesJsonGetsCustomDataAsJsonAndItsAnswersComeBackConverted) {
  plx::tasklib::registrations types;
  RegisterRemoteExceptionData(types);
  endpoint_peer peer(machine(), L"peer-json", L"all", L"json");
  ASSERT_TRUE(peer.ready());
  const auto test = create(L"test-json-sender");
  ASSERT_NE(test, nullptr);
  const std::string here = ToUtf8(test->GetFullDescription().connection_string);
  // The peer asks for JSON as it opens its context to this endpoint.
  ASSERT_EQ(peer.ask("open " + here, "opened"), "1");

  test->BroadcastEvent(named(L"peer-json"), 0, "app.custom", exception_holder(3), {});
  test->BroadcastEvent(named(L"peer-json"), 0, "app.plain", MakeStringData("plain"), {});
  const peer_event custom = peer.wait_for_event("main", "app.custom", "");
  EXPECT_EQ(custom.type, "json");
  EXPECT_EQ(custom.number("custom_as_json"), 1);
  const peer_event plain = peer.wait_for_event("main", "app.plain", "plain");
  EXPECT_EQ(plain.type, "string") << "never converted";
  EXPECT_FALSE(plain.has("custom_as_json"));

  data_ptr output;
  data_ptr error;
  ASSERT_TRUE(test->SendRequest(named(L"peer-json"), 0, "peer.data", exception_holder(4), output, error, {}));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->GetData().GetTypeName(), remote_exception_data::data_type_name) << "converted back";
  auto* value = plx::serialization::DataAs<plx::serialization::ConcreteData<remote_exception_data>>(*output);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->Value(), peer_exception(4));

  // An endpoint of this process that takes JSON asks the peer when it opens its context, and keeps the JSON.
  const auto json = create(L"test-json", static_cast<std::uint32_t>(RpcEndpointFlags::CustomDataAsJson));
  ASSERT_NE(json, nullptr);
  ASSERT_NE(json->GetOrCreateCallContext(peer.primary()), nullptr);
  EventRecorder recorder("app.*");
  const std::string to_json = ToUtf8(json->GetFullDescription().connection_string);
  peer.send("send-event " + to_json + " app.back exception:6");
  peer.next("event-sent");
  std::vector<recorded_event> seen;
  const recorded_event back = await(recorder, seen, "app.back", L"test-json");
  EXPECT_EQ(back.type, "json");
  EXPECT_EQ(back.parameters.at("custom_as_json").numValue, 1);
}

}  // namespace
