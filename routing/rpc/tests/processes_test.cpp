// The transport between this process and the endpoint peer, another process of the machine: the handshake
// and its connect-back, refusals, the ends of processes at the points that matter (a client killed while it
// holds its contexts, a server killed in the middle of a handshake, a killed endpoint's name and
// publication, a close while a routine waits for the other process, either way), ad-hoc events both ways,
// what a received message carries, and asynchronous calls to a peer whose threads are all stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/log/tests/recording_logger.h"
#include "platform/base/errors.h"
#include "platform/windows.h"
#include "routing/module/routing_parameter_bytes.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "routing/rpc/impl/delivery/ad_hoc_delivery.h"
#include "routing/rpc/impl/calls/async_call.h"
#include "routing/rpc/impl/calls/handshake_calls.h"
#include "routing/rpc/impl/contexts/connection_events.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"
#include "routing/rpc/impl/server/registration.h"
#include "routing/rpc/impl/server/server_routines.h"
#include "routing/rpc/impl/delivery/wire_data.h"
#include "routing/rpc/tests/support/endpoint_peer.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "routing/rpc/wire/call_guards.h"
#include "tasks/processor/tasks/task_container.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;
using namespace plx::event_routing::rpc::testing;
namespace impl = plx::event_routing::rpc::impl;
using impl::k_connected_event;
using impl::k_disconnected_event;
using plx::strings::ToUtf8;

bool logged(const std::wstring& text) {
  for (const auto& call : plx::log::testing::calls_snapshot()) {
    if (call.wide == text || plx::strings::FromUtf8(call.text.data(), call.text.size()) == text) return true;
  }
  return false;
}

endpoint_descr named(const std::wstring& name) { return {name, endpoint_kind_global, {}}; }

impl::process_predicate Trusting(DWORD pid) {
  return [pid](std::uint32_t caller) { return caller == pid; };
}

std::vector<std::uint8_t> parameter_bytes(const routing_parameters& parameters) {
  return plx::event_routing::impl::SerializeRoutingParameters(parameters);
}

// Adds the recorder's events to `so_far` until one of the path reached the endpoint named `receiver` (the
// runtime learns of a killed peer on its own threads).
void await(EventRecorder& recorder, std::vector<recorded_event>& so_far, const std::string& path,
           const std::wstring& receiver) {
  for (;;) {
    for (auto& e : recorder.Take()) so_far.push_back(std::move(e));
    if (!Of(so_far, path, receiver).empty()) return;
    Sleep(1);
  }
}

class TransportProcesses : public plx::testing::scaled_machine_test {
 protected:
  void TearDown() override {
    impl::GetModule().ReleaseRegistrations();
    scaled_machine_test::TearDown();
  }

  std::shared_ptr<impl::RpcEndpoint> create(const std::wstring& name, impl::process_predicate trust) {
    return impl::GetModule().CreateEndpoint(named(name), 0, 5, std::move(trust), nullptr);
  }

  static std::wstring own_pid() { return std::to_wstring(GetCurrentProcessId()); }
};

TEST_F(TransportProcesses, TheHandshakeMakesOneConnectionPerClientEndpointAndConnectsBackOnce) {
  EventRecorder here("event_routing.rpc.endpoint.*");
  endpoint_peer peer(machine(), L"peer-a", own_pid());
  ASSERT_TRUE(peer.ready());
  const auto test = create(L"test t", Trusting(peer.pid()));
  ASSERT_NE(test, nullptr);
  const full_endpoint_descr& t = test->GetFullDescription();
  const full_endpoint_descr p = peer.primary();

  auto contexts = test->GetOrCreateCallContext(p);
  ASSERT_NE(contexts, nullptr);
  EXPECT_NE(contexts->V1(), nullptr);
  EXPECT_NE(contexts->V3(), nullptr);
  EXPECT_NE(contexts->V5(), nullptr);
  EXPECT_TRUE(test->IsConnectedTo(p.connection_string));
  EXPECT_EQ(peer.ask("connected " + ToUtf8(t.connection_string), "connected"), "1") << "the connect-back";
  EXPECT_EQ(test->GetServerSecureContextManager()->CountOf(p.string_binding), 3) << "the peer's own three";
  EXPECT_EQ(test->OutstandingCookies(), 0u);

  const peer_event connected = peer.wait_for_event("main", k_connected_event, ToUtf8(t.connection_string));
  EXPECT_EQ(connected.type, "wstring");
  EXPECT_EQ(connected.number("target_session"), -3);
  EXPECT_EQ(connected.number("rpc_sender_process"), GetCurrentProcessId());
  EXPECT_EQ(connected.text_of("rpc_receiver_endpoint_name"), "peer-a");
  // This endpoint announced the peer's connect-back with the peer's process.
  const auto ours = Of(here.Take(), k_connected_event, L"test t");
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_EQ(ours[0].text, p.connection_string);
  EXPECT_EQ(ours[0].parameters.at("rpc_sender_process").numValue, peer.pid());

  // Closing the three handles ends the connection with one announcement.
  test->DropCallContext(p.object_binding);
  contexts.reset();
  const peer_event disconnected = peer.wait_for_event("main", k_disconnected_event, ToUtf8(t.connection_string));
  EXPECT_EQ(disconnected.type, "string");
  peer.sync();
  EXPECT_EQ(peer.events_of("main", k_connected_event).size(), 1u);
  EXPECT_EQ(peer.events_of("main", k_disconnected_event).size(), 1u);
}

TEST_F(TransportProcesses, APeerThatTrustsNobodyIssuesNothingAndAnUntrustedServerIsClosedAgain) {
  endpoint_peer distrustful(machine(), L"peer-none", L"none");
  endpoint_peer trusting(machine(), L"peer-all", L"all");
  ASSERT_TRUE(distrustful.ready() && trusting.ready());
  const auto test = create(L"test t", TrustNone());
  ASSERT_NE(test, nullptr);
  const std::string t = ToUtf8(test->GetFullDescription().connection_string);

  EXPECT_EQ(test->GetOrCreateCallContext(distrustful.primary()), nullptr);
  distrustful.sync();
  EXPECT_TRUE(distrustful.events_of("main", k_connected_event).empty()) << "no connection was made";

  const full_endpoint_descr p = trusting.primary();
  EXPECT_EQ(test->CreateCallContext1(p), nullptr);
  EXPECT_TRUE(logged(L"plx::event_routing::rpc::impl::RpcEndpoint::CreateCallContext1(" + p.object_binding +
                     L"): Server in not an allowed application."));
  trusting.wait_for_event("main", k_connected_event, t);
  trusting.wait_for_event("main", k_disconnected_event, t);
  EXPECT_EQ(trusting.ask("connected " + t, "connected"), "0") << "no connect-back for a refused context";
  EXPECT_EQ(test->OutstandingCookies(), 0u);
}

// Three processes: this one trusts only a third process, and opens its context to a server it does not
// trust, which passes the cookie on to that third process.
TEST_F(TransportProcesses, AContextRelayedThroughAProcessTheClientTrustsIsRefused) {
  // The third process trusts every caller, as the engine's public endpoint does: it calls back only an
  // endpoint its caller serves, so the relay gets no context from it.
  endpoint_peer trusting(machine(), L"peer-trusting", L"all");
  endpoint_peer relay(machine(), L"peer-relay", L"relay", L"peer-trusting", "relay_peer");
  ASSERT_TRUE(trusting.ready() && relay.ready());
  const auto test = create(L"test r", Trusting(trusting.pid()));
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->CreateCallContext1(relay.primary()), nullptr);
  EXPECT_EQ(relay.next("relayed"), (std::vector<std::string>{"relayed", "0"})) << "the trusted process called nobody back";
  EXPECT_TRUE(logged(L"plx::event_routing::rpc::impl::RpcEndpoint::CreateCallContext1(" + relay.primary().object_binding +
                     L"): ConfirmSecureContext was not called."));

  // A trusted process that confirms whatever it is asked (the server half of an older build): the client
  // takes the confirmation only from the process serving the endpoint it called.
  endpoint_peer vouching(machine(), L"peer-vouching", L"vouch", L"-", "relay_peer");
  endpoint_peer relay_to_vouching(machine(), L"peer-relay-v", L"relay", L"peer-vouching", "relay_peer");
  ASSERT_TRUE(vouching.ready() && relay_to_vouching.ready());
  const auto second = create(L"test v", Trusting(vouching.pid()));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->CreateCallContext1(relay_to_vouching.primary()), nullptr);
  EXPECT_EQ(vouching.next("vouched"), (std::vector<std::string>{"vouched", "1"})) << "the cookie came back";
  EXPECT_TRUE(logged(L"plx::event_routing::rpc::impl::RpcEndpoint::CreateCallContext1(" +
                     relay_to_vouching.primary().object_binding +
                     L"): ConfirmSecureContext came from another process than the server's."));
  EXPECT_EQ(second->OutstandingCookies(), 0u);

  // The ordinary handshake with the trusted process itself still opens its context.
  wire::SecureContextHandle direct = test->CreateCallContext1(trusting.primary());
  EXPECT_NE(direct, nullptr);
  if (direct) impl::CloseSecureContext(wire::EventRoutingRpcV1_client, direct);
}

TEST_F(TransportProcesses, AClientKilledWhileItHoldsItsContextsEndsItsConnectionOnce) {
  EventRecorder here("event_routing.rpc.endpoint.*");
  const auto test = create(L"test t", TrustAll());
  ASSERT_NE(test, nullptr);
  endpoint_peer peer(machine(), L"peer-client", L"all");
  ASSERT_TRUE(peer.ready());
  const full_endpoint_descr p = peer.primary();
  EXPECT_EQ(peer.ask("open " + ToUtf8(test->GetFullDescription().connection_string), "opened"), "1");
  EXPECT_EQ(test->GetServerSecureContextManager()->CountOf(p.string_binding), 3);
  EXPECT_TRUE(test->IsConnectedTo(p.connection_string)) << "the connect-back";

  ASSERT_TRUE(peer.kill());
  std::vector<recorded_event> recorded;
  await(here, recorded, k_disconnected_event, L"test t");
  for (auto& e : here.Take()) recorded.push_back(std::move(e));
  const auto disconnected = Of(recorded, k_disconnected_event, L"test t");
  ASSERT_EQ(disconnected.size(), 1u) << "three handles run down, one connection ended";
  EXPECT_EQ(disconnected[0].text, p.connection_string);
  EXPECT_EQ(test->GetServerSecureContextManager()->CountOf(p.string_binding), 0);
  EXPECT_FALSE(test->IsConnectedTo(p.connection_string)) << "the contexts to the ended peer are dropped";
}

TEST_F(TransportProcesses, AServerKilledInTheMiddleOfTheHandshakeLeavesTheClientWithoutAContext) {
  HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, L"endpoint_peer_reached");
  endpoint_peer peer(machine(), L"peer-held", L"hold:endpoint_peer_reached");
  ASSERT_TRUE(peer.ready());
  const auto test = create(L"test t", TrustAll());
  ASSERT_NE(test, nullptr);

  wire::SecureContextHandle handle = nullptr;
  DWORD error = 0;
  std::thread client([&] {
    handle = test->CreateCallContext1(peer.primary());
    error = GetLastError();
  });
  // The peer judges this process and stops there: the request reached it, nothing confirmed it.
  EXPECT_EQ(WaitForSingleObject(reached, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(test->OutstandingCookies(), 1u);
  EXPECT_TRUE(peer.kill());
  client.join();
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(RPC_S_CALL_FAILED));
  EXPECT_EQ(test->OutstandingCookies(), 0u) << "the request gave its cookie up";
  EXPECT_FALSE(test->IsConnectedTo(peer.primary().connection_string));
  CloseHandle(reached);
}

// The close returns only once no routine is at work: a connect-back still opening its contexts to a peer
// that never answers has its call cancelled and gives its cookie up before the close returns, so that the
// process may end right after it.
TEST_F(TransportProcesses, TheCloseEndsTheCallsOfARoutineInFlightAndWaitsForIt) {
  HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, L"endpoint_peer_reached");
  endpoint_peer peer(machine(), L"peer-held", L"hold:endpoint_peer_reached");
  ASSERT_TRUE(peer.ready());
  const auto test = create(L"test t", TrustAll());
  ASSERT_NE(test, nullptr);
  // Asked to connect back to the peer, this endpoint's routine opens a context there; the peer judges this
  // process and never returns.
  std::thread asking([&] {
    RPC_BINDING_HANDLE binding = impl::CreateBinding(test->GetFullDescription());
    impl::GuardedConnectBack(binding, peer.primary().connection_string);
    RpcBindingFree(&binding);
  });
  ASSERT_EQ(WaitForSingleObject(reached, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(test->OutstandingCookies(), 1u) << "the routine waits in its call";

  impl::GetModule().Close(0);
  EXPECT_EQ(test->OutstandingCookies(), 0u) << "the routine returned before the close did";
  EXPECT_FALSE(test->IsConnectedTo(peer.primary().connection_string));
  EXPECT_TRUE(peer.kill());
  asking.join();
  CloseHandle(reached);
}

// The other way round: the peer's routine waits for this process, which does not answer; the peer's close
// does not wait for the answer, and the peer ends at once.
TEST_F(TransportProcesses, APeerClosedWhileItsRoutineWaitsForThisProcessEndsWithoutTheAnswer) {
  endpoint_peer peer(machine(), L"peer-c", L"all");
  ASSERT_TRUE(peer.ready());
  HANDLE reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const DWORD peer_pid = peer.pid();
  const auto test = create(L"test t", [=](std::uint32_t pid) {
    if (pid == peer_pid) {
      SetEvent(reached);
      WaitForSingleObject(release, INFINITE);
    }
    return true;
  });
  ASSERT_NE(test, nullptr);
  // Asked to connect back, the peer's routine opens a context here and waits for this endpoint's judging.
  std::thread asking([&] {
    RPC_BINDING_HANDLE binding = impl::CreateBinding(peer.primary());
    impl::GuardedConnectBack(binding, test->GetFullDescription().connection_string);
    RpcBindingFree(&binding);
  });
  ASSERT_EQ(WaitForSingleObject(reached, INFINITE), WAIT_OBJECT_0);

  EXPECT_EQ(peer.ask("close-module", "module-closed"), "");
  peer.send("exit");
  ASSERT_EQ(WaitForSingleObject(peer.process(), INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  EXPECT_TRUE(GetExitCodeProcess(peer.process(), &code));
  EXPECT_EQ(code, 0u);
  SetEvent(release);
  asking.join();
  CloseHandle(reached);
  CloseHandle(release);
}

TEST_F(TransportProcesses, AKilledPeersEndpointIsNoLongerListedOrRunningAndItsNameServesAgain) {
  endpoint_peer peer(machine(), L"peer-gone", L"all");
  ASSERT_TRUE(peer.ready());
  const auto listed = [] {
    std::vector<std::wstring> names;
    for (const full_endpoint_descr& d : impl::GetModule().EnumerateAdHocEndpoints()) names.push_back(d.endpoint_name);
    return names;
  };
  EXPECT_EQ(listed(), std::vector<std::wstring>{L"peer-gone"});
  EXPECT_TRUE(impl::GetModule().IsEndpointRunning(named(L"peer-gone"), 0));

  ASSERT_TRUE(peer.kill());
  EXPECT_FALSE(impl::GetModule().IsEndpointRunning(named(L"peer-gone"), 0));
  EXPECT_TRUE(listed().empty());
  // Taken over without a single refused attempt: another process still serving it would give 1740.
  const auto again = create(L"peer-gone", TrustAll());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(listed(), std::vector<std::wstring>{L"peer-gone"});
}

TEST_F(TransportProcesses, AnnouncementsReachTheOtherProcessOnlyOnItsAdHocRoutingWithTheLowestTrust) {
  EventRecorder main_routing("event_routing.rpc.endpoint.created");
  EventRecorder ad_hoc("event_routing.rpc.endpoint.created", GetEventRoutingFor(impl::k_ad_hoc_routing));
  const auto first = create(L"test one", TrustAll());
  ASSERT_NE(first, nullptr);
  endpoint_peer peer(machine(), L"peer-adhoc", L"all");
  ASSERT_TRUE(peer.ready());

  // The peer's announcement, here.
  const std::wstring p = peer.primary().connection_string;
  std::vector<recorded_event> heard;
  for (;;) {
    for (auto& e : ad_hoc.Take()) heard.push_back(std::move(e));
    if (std::any_of(heard.begin(), heard.end(), [&](const recorded_event& e) { return e.text == p; })) break;
    Sleep(1);
  }
  for (const recorded_event& e : heard) {
    if (e.text != p) continue;
    EXPECT_EQ(e.parameters.at("endpoint_trust_level").numValue, impl::k_lowest_trust_level);
    EXPECT_EQ(e.parameters.at("rpc_sender_process").numValue, peer.pid());
  }
  for (const recorded_event& e : main_routing.Take()) EXPECT_NE(e.text, p) << "never on the main routing";

  // An announcement from here, there.
  const auto second = create(L"test two", TrustAll());
  ASSERT_NE(second, nullptr);
  const std::string two = ToUtf8(second->GetFullDescription().connection_string);
  const peer_event there = peer.wait_for_event(impl::k_ad_hoc_routing, "event_routing.rpc.endpoint.created", two);
  EXPECT_EQ(there.number("endpoint_trust_level"), impl::k_lowest_trust_level);
  EXPECT_EQ(there.number("rpc_sender_process"), GetCurrentProcessId());
  peer.sync();
  EXPECT_TRUE(peer.events_of("main", "event_routing.rpc.endpoint.created").empty()) << "never on the main routing";

  std::vector<std::wstring> names;
  for (const full_endpoint_descr& d : impl::GetModule().EnumerateAdHocEndpoints()) names.push_back(d.endpoint_name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"peer-adhoc", L"test one", L"test two"}));
}

TEST_F(TransportProcesses, AnAdHocEventOfAnUnregisteredTypeIsDropped) {
  endpoint_peer peer(machine(), L"peer-adhoc", L"all");
  ASSERT_TRUE(peer.ready());
  handle_t binding = nullptr;
  std::wstring text = peer.primary().object_binding;
  ASSERT_EQ(RpcBindingFromStringBindingW(text.data(), &binding), RPC_S_OK);
  const auto container = plx::tasklib::MakeTaskContainer();
  const wire_data known = string_data("kept");
  const struct {
    const char* path;
    const char* type;
  } sent[] = {{"peer.unknown", "no.such.type"}, {"peer.known", "string"}};
  for (const auto& s : sent) {
    impl::RpcAsyncStateWithEvent state;
    auto [status, task] = impl::StartSendAdHocEvent(
        "SendAdHocEvent", state, container, binding,
        {s.path, s.type, known.bytes.data(), static_cast<std::uint32_t>(known.bytes.size()), nullptr, 0},
        impl::TimeoutFromMilliseconds(-1));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(task.get(), 0u) << "the call has no result: " << s.path;
  }
  RpcBindingFree(&binding);
  peer.sync();
  EXPECT_TRUE(peer.events_of(impl::k_ad_hoc_routing, "peer.unknown").empty());
  const auto delivered = peer.events_of(impl::k_ad_hoc_routing, "peer.known");
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].text, "kept");
}

TEST_F(TransportProcesses, AMessageFromHereReachesThePeersBusWithItsRealSenderThroughItsMasks) {
  plx::tasklib::registrations types;
  RegisterRemoteExceptionData(types);
  endpoint_peer peer(machine(), L"peer-primary", own_pid(), L"mask:app.b* endpoint:peer-masked");
  ASSERT_TRUE(peer.ready());
  const auto test = create(L"test t", TrustAll());
  ASSERT_NE(test, nullptr);
  const full_endpoint_descr masked(named(L"peer-masked"), 0);
  auto to_masked = test->GetOrCreateCallContext(masked);
  auto to_primary = test->GetOrCreateCallContext(peer.primary());
  ASSERT_TRUE(to_masked && to_primary);

  const wire_data hi = string_data("hi");
  const std::vector<std::uint8_t> sent =
      parameter_bytes({{"rpc_sender_process", {1, ""}}, {"rpc_impersonation_token", {1234, ""}}, {"mine", {5, "x"}}});
  const auto send_event = [&](const std::string& path) {
    return CallEventRoutingSafe([&] {
      return wire::CallSendEventV1(to_masked->V1(), {path.c_str(), hi.type.c_str(), hi.bytes.data(),
                                                     static_cast<std::uint32_t>(hi.bytes.size()), sent.data(),
                                                     static_cast<std::uint32_t>(sent.size())});
    });
  };
  EXPECT_EQ(send_event("app.bc"), impl::k_status_access_denied);
  EXPECT_EQ(send_event("app.b.c"), 0);
  const peer_event e = peer.wait_for_event("main", "app.b.c", "hi");
  EXPECT_EQ(e.text_of("rpc_receiver_endpoint_name"), "peer-masked");
  EXPECT_EQ(e.text_of("rpc_receiver_endpoint_id"), ToUtf8(masked.object_binding));
  EXPECT_EQ(e.number("endpoint_trust_level"), 0);
  EXPECT_EQ(e.number("rpc_sender_process"), GetCurrentProcessId()) << "the sender's claim is replaced";
  EXPECT_NE(e.number("rpc_impersonation_token"), 1234);
  EXPECT_EQ(e.text_of("mine"), "x");
  peer.sync();
  EXPECT_TRUE(peer.events_of("main", "app.bc").empty());

  const auto request = [&](const std::string& path, out_triple& out, out_triple& error) {
    const wire::request_arguments arguments{path.c_str(), hi.type.c_str(), hi.bytes.data(),
                                            static_cast<std::uint32_t>(hi.bytes.size()), &out.type, &out.bytes,
                                            &out.count, &error.type, &error.bytes, &error.count, nullptr, 0};
    return CallEventRoutingSafe([&] { return wire::CallSendRequestV1(to_primary->V1(), arguments); });
  };
  {
    out_triple out, error;
    EXPECT_EQ(request("peer.echo", out, error), 0);
    EXPECT_EQ(text_of(out), "hi");
    EXPECT_TRUE(error.empty());
  }
  {
    out_triple out, error;
    EXPECT_EQ(request("peer.throw", out, error), impl::k_status_fail);
    EXPECT_TRUE(out.empty());
    const auto thrown = exception_of(error);
    ASSERT_TRUE(thrown.has_value());
    EXPECT_EQ(thrown->code, 2);
  }
}

TEST_F(TransportProcesses, APeerWhoseModuleClosedTakesNoMessageAndIssuesNoContext) {
  endpoint_peer peer(machine(), L"peer-closing", L"all");
  ASSERT_TRUE(peer.ready());
  const auto test = create(L"test t", TrustAll());
  ASSERT_NE(test, nullptr);
  auto contexts = test->GetOrCreateCallContext(peer.primary());
  ASSERT_NE(contexts, nullptr);
  peer.send("close-module");
  peer.next("module-closed");

  // Its interfaces are withdrawn from the runtime: the call is refused before any routine runs.
  const unsigned long raised = plx::platform::rpc_try_except(
      [&] { wire::CallSendEventV1(contexts->V1(), {"app.after", "", nullptr, 0, nullptr, 0}); });
  EXPECT_EQ(raised, static_cast<unsigned long>(RPC_S_UNKNOWN_IF));
  EXPECT_EQ(test->CreateCallContext1(peer.primary()), nullptr);
  peer.sync();
  EXPECT_TRUE(peer.events_of("main", "app.after").empty());
}

TEST_F(TransportProcesses, AnAsynchronousSendToASuspendedPeerTimesOutAndAnUnlimitedOneWaitsForItsResumption) {
  endpoint_peer peer(machine(), L"peer-stopped", L"all");
  ASSERT_TRUE(peer.ready());
  const auto test = create(L"test t", TrustAll());
  ASSERT_NE(test, nullptr);
  auto contexts = test->GetOrCreateCallContext(peer.primary());
  ASSERT_TRUE(contexts && contexts->V5());
  const auto container = plx::tasklib::MakeTaskContainer();
  const auto send = [&](impl::RpcAsyncStateWithEvent& state, const char* path, std::int64_t timeout_ms) {
    return impl::StartCallSendEvent("CallSendEvent", state, container, contexts->V5(),
                                    {path, "", nullptr, 0, nullptr, 0}, impl::TimeoutFromMilliseconds(timeout_ms));
  };

  ASSERT_TRUE(peer.suspend());
  // The machine's time scale makes the second a moment; the stopped peer cannot answer in any case.
  for (const std::int64_t timeout : {1000, 0}) {
    impl::RpcAsyncStateWithEvent state;
    auto [status, task] = send(state, "app.late", timeout);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(task.get(), impl::k_call_timed_out) << timeout;
    EXPECT_EQ(WaitForSingleObject(state.event(), 0), WAIT_OBJECT_0) << "the cancel completed the call";
  }
  impl::RpcAsyncStateWithEvent state;
  auto [status, task] = send(state, "app.waited", -1);
  EXPECT_EQ(status, 0u);
  EXPECT_FALSE(task.is_ready()) << "the peer is stopped";
  ASSERT_TRUE(peer.resume());
  EXPECT_EQ(task.get(), 0u);
  peer.wait_for_event("main", "app.waited", "");
}

}  // namespace
