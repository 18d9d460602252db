// Resending between this process and endpoint peers in other processes: which kinds an ask registers and
// which it may not, what a forwarded message reaches and what never leaves or goes back, the end of an
// asker's registrations with its process, asks repeated when a peer announces its start, and an asker
// whose endpoint has an object UUID.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "routing/rpc/impl/server/server_routines.h"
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
using notification_type::drifton;
using notification_type::event;
using notification_type::request;

constexpr const char* k_succeeded = "event_routing.rpc.ask_to_resend_to_me.succeeded";
constexpr const char* k_failed = "event_routing.rpc.ask_to_resend_to_me.failed";

endpoint_descr named(const std::wstring& name) { return {name, endpoint_kind_global, {}}; }

target_sessions session_zero() {
  return [](notification_type, const std::string&, const routing_parameters&) { return std::vector<std::uint32_t>{0}; };
}

// Whether this process's bus holds a forwarding handler of the endpoint for the mask.
bool forwards(const std::string& endpoint_name, const std::string& mask) {
  const std::pair<std::string, std::string> entry{mask, "rpc endpoint: " + endpoint_name};
  const auto list = GetEventRouting()->GetHandlerList();
  return std::find(list.begin(), list.end(), entry) != list.end() ||
         std::find(list.begin(), list.end(), std::make_pair(entry.second, entry.first)) != list.end();
}

// Until the recorder has seen `count` events of the path (messages arrive on the runtime's threads).
std::vector<recorded_event> await(EventRecorder& recorder, std::vector<recorded_event>& so_far, const std::string& path,
                                  std::size_t count) {
  for (;;) {
    for (auto& e : recorder.Take()) so_far.push_back(std::move(e));
    std::vector<recorded_event> found;
    std::copy_if(so_far.begin(), so_far.end(), std::back_inserter(found),
                 [&](const recorded_event& e) { return e.path == path; });
    if (found.size() >= count) return found;
    Sleep(1);
  }
}

class ResendingProcesses : public plx::testing::scaled_machine_test {
 protected:
  void TearDown() override {
    for (const auto& endpoint : created_) {
      endpoint->Stop(0);
      impl::GetModule().RemoveEndpoint(*endpoint);
    }
    created_.clear();
    impl::GetModule().ReleaseRegistrations();
    scaled_machine_test::TearDown();
  }

  // The asked endpoint of this process, accepting "a.*" of every kind.
  std::shared_ptr<impl::RpcEndpoint> create(const std::wstring& name) {
    auto endpoint = impl::GetModule().CreateEndpoint(named(name), 0, 5, TrustAll(), nullptr);
    endpoint->AddAcceptedEventMask("a.*");
    endpoint->AddAcceptedRequestOrDriftonMask("a.*");
    created_.push_back(endpoint);
    return endpoint;
  }

  static std::size_t count_of(endpoint_peer& peer, const std::string& path) {
    peer.sync();
    return peer.events_of("main", path).size();
  }

 private:
  std::vector<std::shared_ptr<impl::RpcEndpoint>> created_;
};

TEST_F(ResendingProcesses, TheKindsAskedDecideWhatEachPeerGetsAndARequestStopsAtTheFirstThatAnswers) {
  endpoint_peer a(machine(), L"a-kinds", L"all");
  endpoint_peer b(machine(), L"b-kinds", L"all");
  ASSERT_TRUE(a.ready() && b.ready());
  const auto t = create(L"t-kinds");

  EXPECT_EQ(a.ask("ask [event;request]a.* t-kinds", "asked"), "0");
  EXPECT_EQ(b.ask("ask []a.* t-kinds", "asked"), "0");
  EXPECT_EQ(b.ask("ask a.* t-kinds", "asked"), "0") << "the same mask from the same connection";
  EXPECT_EQ(t->GetResenders(event, "a.*").size(), 2u);
  EXPECT_EQ(t->GetResenders(request, "a.*").size(), 2u);
  ASSERT_EQ(t->GetResenders(drifton, "a.*").size(), 1u);
  EXPECT_EQ(t->GetResenders(drifton, "a.*")[0]->target.name, L"b-kinds");
  const peer_event result = a.wait_for_event("main", k_succeeded, "0");
  EXPECT_EQ(result.number("target_session"), -3);

  Broadcast("a.x", MakeStringData("hello"), {});
  const peer_event at_a = a.wait_for_event("main", "a.x", "hello");
  EXPECT_EQ(at_a.text_of("rpc_sender_endpoint_name"), "t-kinds");
  EXPECT_EQ(at_a.text_of("rpc_sender_endpoint_full_name"), "t-kinds");
  b.wait_for_event("main", "a.x", "hello");

  data_ptr output;
  data_ptr error;
  EXPECT_TRUE(SendRequest("a.who", MakeStringData("?"), output, error, {}));
  std::wstring buffer;
  const std::wstring* answer = DataToWideString(output, buffer);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(*answer, L"a-kinds") << "the first target in order answers";
  output.reset();
  GetDriftonRouting()->SendDrifton("a.d", nullptr, output, error, {});
  EXPECT_EQ(a.ask("handled", "handled"), "1");
  const std::vector<std::string> at_b = (b.send("handled"), b.next("handled"));
  EXPECT_EQ(at_b, (std::vector<std::string>{"handled", "0", "1"})) << "b was not asked; only b takes driftons";

  // Kept in this process: forwarded to nobody, while the next event still goes.
  Broadcast("a.local", MakeStringData("x"), {{"target_session", {-3, ""}}});
  Broadcast("a.after", MakeStringData("y"), {});
  a.wait_for_event("main", "a.after", "y");
  b.wait_for_event("main", "a.after", "y");
  EXPECT_EQ(count_of(a, "a.x"), 1u);
  EXPECT_EQ(count_of(b, "a.x"), 1u);
  EXPECT_EQ(count_of(a, "a.local"), 0u);
  EXPECT_EQ(count_of(b, "a.local"), 0u);
}

TEST_F(ResendingProcesses, AnAskNamingAKindThatIsNotAllowedRegistersNothing) {
  endpoint_peer a(machine(), L"a-refused", L"all");
  ASSERT_TRUE(a.ready());
  const auto t = create(L"t-refused");
  t->ClearAllowedResendingMasks();
  t->AddAllowedEventResendingMask("a.*");

  EXPECT_EQ(a.ask("ask [event;request]a.* t-refused", "asked"), std::to_string(impl::k_status_access_denied));
  EXPECT_TRUE(t->GetResenders(event, "a.*").empty());
  EXPECT_TRUE(t->GetResenders(request, "a.*").empty());
  a.sync();
  const auto failed = a.events_of("main", k_failed);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text, std::to_string(0x80070005u)) << "the result";
  EXPECT_EQ(failed[0].number("target_session"), -3);
  EXPECT_EQ(a.ask("ask [event]a.* t-refused", "asked"), "0");
  EXPECT_EQ(t->GetResenders(event, "a.*").size(), 1u);
}

TEST_F(ResendingProcesses, AMessageNeverGoesBackToItsSenderNorOnToOtherAskers) {
  endpoint_peer a(machine(), L"a-loop", L"all");
  endpoint_peer b(machine(), L"b-loop", L"all");
  ASSERT_TRUE(a.ready() && b.ready());
  const auto t = create(L"t-loop");
  EventRecorder here("a.*");
  // A local target that takes every session: only the sender check keeps a's own events from it.
  t->ResendEventsTo("a.*", named(L"a-loop"), session_zero());
  EXPECT_EQ(b.ask("ask [event]a.* t-loop", "asked"), "0");
  EXPECT_EQ(t->AskToResendToMe("[event]a.*", named(L"a-loop")), 0);

  EXPECT_EQ(a.ask("raise a.loop hello", "raised"), "");
  std::vector<recorded_event> seen;
  const auto arrived = await(here, seen, "a.loop", 1);
  EXPECT_EQ(arrived[0].parameters.at("rpc_sender_endpoint_full_name").textValue, "a-loop");
  // Forwarded events leave in order: once the next one arrived, the first was decided.
  Broadcast("a.mark", MakeStringData("m"), {});
  a.wait_for_event("main", "a.mark", "m");
  b.wait_for_event("main", "a.mark", "m");
  EXPECT_EQ(count_of(a, "a.loop"), 1u) << "only its own";
  EXPECT_EQ(count_of(b, "a.loop"), 0u) << "a message from another endpoint is not passed on to askers";
}

TEST_F(ResendingProcesses, TheBroadcastSlotSendsEachTargetOneDirectCopyAndTheStartAnnouncementReachesThem) {
  endpoint_peer a(machine(), L"a-slot", L"all");
  endpoint_peer b(machine(), L"b-slot", L"all");
  ASSERT_TRUE(a.ready() && b.ready());
  const auto t = create(L"t-slot");
  t->ResendEventsTo("a.*", named(L"a-slot"), session_zero());
  t->ResendEventsTo("b.*", named(L"a-slot"), session_zero());
  t->ResendTo("a.*", named(L"b-slot"), session_zero());

  t->BroadcastEvent("z.one", MakeStringData("1"), {});
  const peer_event direct = a.wait_for_event("main", "z.one", "1");
  EXPECT_EQ(direct.number("direct_rpc_call"), 1);
  b.wait_for_event("main", "z.one", "1");
  t->BroadcastEndPointInitializedEvent();
  const std::string own = "t-slot";
  a.wait_for_event("main", "event_routing.rpc.endpoint.initialized", own);
  a.wait_for_event("rpc_adhoc", "event_routing.rpc.endpoint.initialized", own);
  b.wait_for_event("main", "event_routing.rpc.endpoint.initialized", own);
  EXPECT_EQ(count_of(a, "z.one"), 1u) << "two masks, one target, one copy";
  EXPECT_EQ(count_of(b, "z.one"), 1u);

  // Requests and driftons go to the targets of their own kinds: b only.
  data_ptr output;
  data_ptr error;
  EXPECT_TRUE(t->SendRequest("a.who", MakeStringData("?"), output, error, {}));
  std::wstring buffer;
  const std::wstring* answer = DataToWideString(output, buffer);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(*answer, L"b-slot");
  output.reset();
  t->SendDrifton("a.d", nullptr, output, error, {});
  EXPECT_EQ(a.ask("handled", "handled"), "0");
  const std::vector<std::string> at_b = (b.send("handled"), b.next("handled"));
  EXPECT_EQ(at_b, (std::vector<std::string>{"handled", "1", "1"}));
  EXPECT_THROW(t->SendRequest("a.nobody", nullptr, output, error, {}), request_was_not_processed);
  EXPECT_FALSE(t->SendRequest("a.nobody", nullptr, output, error, {{"supress_not_processed_exception", {1, ""}}}));
}

TEST_F(ResendingProcesses, ATargetRegisteredInAnotherProcessAnswersTheRequestsOfItsMask) {
  endpoint_peer a(machine(), L"a-local", L"all");
  ASSERT_TRUE(a.ready());
  const auto t = create(L"t-local");
  const cookie_ptr answer = RegisterRequestHandler(
      "a.here", [](const std::string&, const const_data_ptr& input, data_ptr& output, data_ptr&,
                   const routing_parameters& parameters) {
        std::wstring buffer;
        const std::wstring* text = DataToWideString(input, buffer);
        const auto sender = parameters.find("rpc_sender_endpoint_name");
        output = MakeStringData((text ? ToUtf8(*text) : "-") + " via " +
                                (sender == parameters.end() ? "-" : sender->second.textValue));
        return true;
      });
  EXPECT_EQ(a.ask("resend requests a.* t-local", "registered"), "");
  a.send("request a.here hi");
  EXPECT_EQ(a.next("answered"), (std::vector<std::string>{"answered", "1", "hi via a-local"}));
  a.send("request b.elsewhere hi");
  EXPECT_EQ(a.next("answered"), (std::vector<std::string>{"answered", "0", "-"})) << "outside the mask";
}

TEST_F(ResendingProcesses, AKilledAskersMasksStopBeingResentAndTheirHandlerGoesWhenNoTargetIsLeft) {
  endpoint_peer a(machine(), L"a-killed", L"all");
  endpoint_peer b(machine(), L"b-killed", L"all");
  ASSERT_TRUE(a.ready() && b.ready());
  const auto t = create(L"t-killed");
  t->AddAcceptedEventMask("b.*");
  t->ResendEventsTo("b.*", named(L"b-killed"), session_zero());
  EXPECT_EQ(a.ask("ask [event]a.* t-killed", "asked"), "0");
  EXPECT_EQ(a.ask("ask [event]b.* t-killed", "asked"), "0");
  EXPECT_TRUE(forwards("t-killed", "a.*"));
  EXPECT_EQ(t->GetResenders(event, "b.*").size(), 2u);

  ASSERT_TRUE(a.kill());
  while (forwards("t-killed", "a.*")) Sleep(1);
  EXPECT_TRUE(t->GetResenders(event, "a.*").empty());
  ASSERT_EQ(t->GetResenders(event, "b.*").size(), 1u);
  EXPECT_EQ(t->GetResenders(event, "b.*")[0]->target.name, L"b-killed");
  EXPECT_TRUE(forwards("t-killed", "b.*"));
  Broadcast("b.x", MakeStringData("still"), {});
  b.wait_for_event("main", "b.x", "still");
}

TEST_F(ResendingProcesses, EachPendingAskIsRepeatedEveryTimeThePeerAnnouncesItsStart) {
  const auto t = create(L"t-renewed");
  EventRecorder results("event_routing.rpc.ask_to_resend_to_me.*");
  EXPECT_EQ(t->AskToResendToMe("[event]a.*", named(L"a-renewed")), impl::k_status_fail);
  EXPECT_EQ(t->AskToResendToMe("[event]a.c.*", named(L"a-renewed")), impl::k_status_fail);
  endpoint_peer a(machine(), L"a-renewed", L"all");
  ASSERT_TRUE(a.ready());
  EXPECT_EQ(a.ask("announce", "announced"), "");
  EXPECT_EQ(a.ask("announce", "announced"), "");

  std::vector<recorded_event> seen;
  const auto succeeded = await(results, seen, k_succeeded, 4);
  EXPECT_EQ(succeeded.size(), 4u);
  for (const auto& e : seen) EXPECT_EQ(e.path, k_succeeded);
  // Asked twice for each mask, registered once; an event that both masks match arrives once.
  EventRecorder here("a.*");
  EXPECT_EQ(a.ask("raise a.c.z both", "raised"), "");
  EXPECT_EQ(a.ask("raise a.z one", "raised"), "");
  std::vector<recorded_event> arrived;
  // The two masks' forwarding handlers run apart, so the events may arrive in either order.
  await(here, arrived, "a.z", 1);
  await(here, arrived, "a.c.z", 1);
  // A later event that both masks match has arrived once the earlier ones were decided.
  EXPECT_EQ(a.ask("raise a.c.mark both", "raised"), "");
  await(here, arrived, "a.c.mark", 1);
  for (auto& e : here.Take()) arrived.push_back(std::move(e));
  const auto copies = [&](const std::string& path) {
    return std::count_if(arrived.begin(), arrived.end(), [&](const recorded_event& e) { return e.path == path; });
  };
  EXPECT_EQ(copies("a.c.z"), 1);
  EXPECT_EQ(copies("a.z"), 1);
  EXPECT_EQ(copies("a.c.mark"), 1);
}

TEST_F(ResendingProcesses, AnAskerWithAnObjectUuidIsReachedByWhatItAskedFor) {
  const std::wstring uuid = L"6b1d7a62-0c39-4c1e-9a4e-2b8f6f0d1c11";
  endpoint_peer a(machine(), L"u-uuid", L"all", L"uuid:" + uuid);
  ASSERT_TRUE(a.ready());
  const auto t = create(L"t-uuid");
  EXPECT_EQ(a.ask("ask [event]a.* t-uuid", "asked"), "0");
  const auto targets = t->GetResenders(event, "a.*");
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0]->target.name, L"u-uuid") << "the binding is read, not taken as a name";
  std::wstring text = uuid;
  GUID expected{};
  ASSERT_EQ(UuidFromStringW(text.data(), &expected), RPC_S_OK);
  EXPECT_EQ(std::memcmp(&targets[0]->target.object_uuid, &expected, sizeof expected), 0);

  Broadcast("a.u", MakeStringData("reached"), {});
  a.wait_for_event("main", "a.u", "reached");
}

}  // namespace
