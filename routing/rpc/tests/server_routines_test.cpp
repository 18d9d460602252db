// The server routines over the runtime: the accepted masks, what a received message carries, the answers of
// requests, the statuses of refused calls, the shared interface registration and the ad-hoc delivery.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_data.h"
#include "routing/rpc/data/transport_types.h"
#include "routing/rpc/data/transport_utilities.h"
#include "platform/windows.h"
#include "routing/module/routing_parameter_bytes.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "routing/rpc/impl/delivery/ad_hoc_delivery.h"
#include "routing/rpc/impl/server/registration.h"
#include "routing/rpc/impl/server/server_routines.h"
#include "routing/rpc/impl/delivery/wire_data.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "routing/rpc/impl/calls/handshake_calls.h"
#include "routing/rpc/wire/call_guards.h"
#include "routing/rpc/wire/string_binding.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;
using namespace plx::event_routing::rpc::testing;
namespace impl = plx::event_routing::rpc::impl;

class ServerRoutines : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    RegisterRemoteExceptionData(types_);
    client_ = StartEndpoint(L"client a", TrustAll());
    server_ = StartEndpoint(L"server b", TrustAll(), 7);
    ASSERT_TRUE(client_ && server_);
    contexts_ = client_->GetOrCreateCallContext(server_->GetFullDescription());
    ASSERT_NE(contexts_, nullptr);
  }

  void TearDown() override {
    contexts_.reset();
    client_.reset();
    server_.reset();
    impl::GetModule().ReleaseRegistrations();
    types_.clear();
    machine_test::TearDown();
  }

  std::int32_t send_event(const std::string& path, const wire_data& data, const routing_parameters& parameters) {
    const std::vector<std::uint8_t> bytes = plx::event_routing::impl::SerializeRoutingParameters(parameters);
    return CallEventRoutingSafe([&] {
      return wire::CallSendEventV1(contexts_->V1(), {path.c_str(), data.type.c_str(), data.bytes.data(),
                                                     static_cast<std::uint32_t>(data.bytes.size()), bytes.data(),
                                                     static_cast<std::uint32_t>(bytes.size())});
    });
  }

  std::int32_t send_request(wire::SecureContextHandle context, const std::string& path, const wire_data& data,
                            out_triple& out, out_triple& error, const routing_parameters& parameters = {}) {
    const std::vector<std::uint8_t> bytes = plx::event_routing::impl::SerializeRoutingParameters(parameters);
    const wire::request_arguments arguments{path.c_str(), data.type.c_str(), data.bytes.data(),
                                            static_cast<std::uint32_t>(data.bytes.size()), &out.type, &out.bytes,
                                            &out.count, &error.type, &error.bytes, &error.count, bytes.data(),
                                            static_cast<std::uint32_t>(bytes.size())};
    return CallEventRoutingSafe([&] { return wire::CallSendRequestV1(context, arguments); });
  }

  plx::tasklib::registrations types_;
  std::shared_ptr<impl::RpcEndpoint> client_;
  std::shared_ptr<impl::RpcEndpoint> server_;
  std::shared_ptr<impl::SecureContextWrapper> contexts_;
};

TEST(PathMasks, PrefixAndExactMasks) {
  const struct {
    const char* mask;
    const char* path;
    bool matches;
  } cases[] = {
      {"a.b*", "a.b.c", true}, {"a.b*", "a.bc", false}, {"a.b*", "a.b", false},  {"a.b.*", "a.b.c", true},
      {"a.b.*", "a.bc", false}, {"a.b", "a.b", true},   {"a.b", "a.b.c", false}, {"*", "anything.at.all", true},
      {"*", "", true},          {"", "", true},         {"", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(impl::PathMask(c.mask).Matches(c.path), c.matches) << c.mask << " " << c.path;
  }
}

TEST_F(ServerRoutines, AnEventReachesTheBusOnlyThroughAMaskWithTheRealSenderAndTheReceiversParameters) {
  EventRecorder events("*");
  EXPECT_EQ(send_event("app.x", string_data("hi"), {}), impl::k_status_access_denied);
  EXPECT_EQ(send_event("event_routing.rpc.endpoint.created", {}, {}), 0) << "the transport's own events pass";
  server_->AddAcceptedEventMask("app.*");
  const routing_parameters sent = {{"rpc_sender_process", {1, ""}}, {"rpc_impersonation_token", {1234, ""}},
                                   {"mine", {5, "x"}}};
  EXPECT_EQ(send_event("app.x", string_data("hi"), sent), 0);
  const auto recorded = events.Take();
  const auto app = Of(recorded, "app.x", L"server b");
  ASSERT_EQ(app.size(), 1u) << "the refused one never arrived";
  EXPECT_EQ(app[0].text, L"hi");
  const routing_parameters& p = app[0].parameters;
  EXPECT_EQ(p.at("rpc_receiver_endpoint_id").textValue, plx::strings::ToUtf8(server_->GetId()));
  EXPECT_EQ(p.at("endpoint_trust_level").numValue, 7);
  EXPECT_EQ(p.at("rpc_sender_process").numValue, GetCurrentProcessId());
  EXPECT_NE(p.count("rpc_impersonation_token") ? p.at("rpc_impersonation_token").numValue : 0, 1234);
  EXPECT_EQ(p.at("mine").textValue, "x");
}

TEST_F(ServerRoutines, RequestsAreAnsweredInTheOutputTriplesAndAThrowingHandlerInTheErrorTriple) {
  server_->AddAcceptedRequestOrDriftonMask("app.*");
  const auto echo = RegisterRequestHandler(
      "app.echo", [](const std::string&, const const_data_ptr& input, data_ptr& output, data_ptr&,
                     const routing_parameters&) {
        std::wstring buffer;
        output = MakeStringData(plx::strings::ToUtf8(*DataToWideString(input, buffer)));
        return true;
      });
  const auto failing = RegisterRequestHandler(
      "app.throw", [](const std::string&, const const_data_ptr&, data_ptr&, data_ptr&, const routing_parameters&) -> bool {
        throw plx::exceptions::error(2, "handler failed");
      });
  {
    out_triple out, error;
    EXPECT_EQ(send_request(contexts_->V1(), "app.echo", string_data("ping"), out, error), 0);
    EXPECT_EQ(text_of(out), "ping");
    EXPECT_TRUE(error.empty());
  }
  {
    out_triple out, error;
    EXPECT_EQ(send_request(contexts_->V1(), "app.nobody", string_data("ping"), out, error), 1) << "not handled";
    EXPECT_TRUE(out.empty());
  }
  {
    out_triple out, error;
    EXPECT_EQ(send_request(contexts_->V1(), "app.throw", {}, out, error), impl::k_status_fail);
    EXPECT_TRUE(out.empty());
    const auto thrown = exception_of(error);
    ASSERT_TRUE(thrown.has_value());
    EXPECT_EQ(thrown->code, 2);
    EXPECT_EQ(thrown->message, "handler failed");
  }
  {
    out_triple out, error;
    EXPECT_EQ(send_request(contexts_->V1(), "other.echo", string_data("ping"), out, error),
              impl::k_status_access_denied);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(error.empty());
  }
}

// A custom value and its JSON form as a sender that was asked for JSON sends it.
struct custom_value {
  data_ptr holder;
  data_ptr json;
  custom_value() {
    holder = plx::serialization::BinSerialization()->CreateData(TypedBytes::data_type_name);
    plx::serialization::DataAs<plx::serialization::ConcreteData<TypedBytes>>(*holder)->SetValue(TypedBytes{"t", {1, 2}});
    EXPECT_TRUE(ConvertDataToJson(holder, json));
  }
};

TEST_F(ServerRoutines, CustomDataSentAsJsonArrivesAsItsTypeUnlessTheEndpointTakesJson) {
  server_->AddAcceptedEventMask("app.*");
  const custom_value value;
  data_ptr not_an_envelope;
  *plx::serialization::CreateJsonData(not_an_envelope) = Json::Value("plain");
  const routing_parameters marked = {{"custom_as_json", {1, ""}}};
  const struct {
    std::uint32_t flags;
    const char* path;
    data_ptr data;
    const char* arrives_as;  // null: dropped
    bool keeps_mark;
  } cases[] = {
      {0, "app.converted", value.json, TypedBytes::data_type_name, false},
      {0, "app.dropped", not_an_envelope, nullptr, false},
      {1, "app.kept", value.json, "json", true},
  };
  EventRecorder events("app.*");
  for (const auto& c : cases) {
    server_->SetFlags(c.flags);
    EXPECT_EQ(send_event(c.path, wire_form(c.data), marked), 0) << c.path;
  }
  const auto recorded = events.Take();
  for (const auto& c : cases) {
    const auto arrived = Of(recorded, c.path, L"server b");
    ASSERT_EQ(arrived.size(), c.arrives_as ? 1u : 0u) << c.path;
    if (!c.arrives_as) continue;
    EXPECT_EQ(arrived[0].type, c.arrives_as) << c.path;
    EXPECT_EQ(arrived[0].parameters.count("custom_as_json"), c.keeps_mark ? 1u : 0u) << c.path;
  }
}

TEST_F(ServerRoutines, ARequestSentAsJsonRunsOnItsTypeAndAnswersInJson) {
  server_->AddAcceptedRequestOrDriftonMask("app.*");
  std::string seen_type;
  const auto typed = RegisterRequestHandler(
      "app.typed", [&](const std::string&, const const_data_ptr& input, data_ptr& output, data_ptr&,
                       const routing_parameters& parameters) {
        seen_type = input ? input->GetData().GetTypeName() : "";
        EXPECT_EQ(parameters.count("custom_as_json"), 0u);
        output = custom_value().holder;
        return true;
      });
  out_triple out, error;
  EXPECT_EQ(send_request(contexts_->V1(), "app.typed", wire_form(custom_value().json), out, error,
                         {{"custom_as_json", {1, ""}}}),
            0);
  EXPECT_EQ(seen_type, TypedBytes::data_type_name);
  EXPECT_STREQ(out.type, "json") << "answered in the sender's form";
  EXPECT_TRUE(error.empty());
}

TEST_F(ServerRoutines, ADriftonWhoseDataCannotBeTakenIsNotDeliveredAndAnswersOneWithNoOutputs) {
  server_->AddAcceptedRequestOrDriftonMask("app.*");
  server_->AddAcceptedEventMask("app.*");
  int calls = 0;
  const auto handler = RegisterDriftonHandler(
      "app.drifton", [&](const std::string&, const const_data_ptr&, data_ptr& output, data_ptr&,
                         const routing_parameters&) {
        ++calls;
        output = MakeStringData("handled");
      });
  data_ptr not_an_envelope;
  *plx::serialization::CreateJsonData(not_an_envelope) = Json::Value("plain");
  const wire_data unknown{"no.such.type", {1, 2, 3}};
  const struct {
    const char* what;
    wire_data input;
    routing_parameters parameters;
    std::int32_t status;
  } cases[] = {
      {"registered data", string_data("in"), {}, 0},
      {"JSON that makes no data here", wire_form(not_an_envelope), {{"custom_as_json", {1, ""}}}, 1},
      {"a type not registered here", unknown, {}, 1},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes = plx::event_routing::impl::SerializeRoutingParameters(c.parameters);
    out_triple out, error;
    const wire::drifton_arguments arguments{
        "app.drifton", c.input.type.c_str(), c.input.bytes.data(), static_cast<std::uint32_t>(c.input.bytes.size()),
        "", nullptr, 0, &out.type, &out.bytes, &out.count, "", nullptr, 0, &error.type, &error.bytes, &error.count,
        bytes.data(), static_cast<std::uint32_t>(bytes.size())};
    const int before = calls;
    EXPECT_EQ(CallEventRoutingSafe([&] { return wire::CallSendDriftonV3(contexts_->V3(), arguments); }), c.status)
        << c.what;
    EXPECT_EQ(calls - before, c.status == 0 ? 1 : 0) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(text_of(out), "handled");
    } else {
      EXPECT_EQ(out.type, nullptr) << c.what << ": nothing comes back";
      EXPECT_EQ(out.count, 0u) << c.what;
      EXPECT_EQ(error.type, nullptr) << c.what;
    }
  }
  // An event of that unknown type is still delivered, as unknown data.
  EventRecorder events("app.*");
  EXPECT_EQ(send_event("app.unknown", unknown, {}), 0);
  const auto arrived = Of(events.Take(), "app.unknown", L"server b");
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0].type, "struct plx::serialization::unknown_data");
}

TEST_F(ServerRoutines, TheJsonTranslationRequestRecordsItsSenderWithoutReachingTheBus) {
  const std::string path = "event_routing.request_custom_to_json_translation";
  bool reached = false;
  const auto handler = RegisterRequestHandler(
      path, [&](const std::string&, const const_data_ptr&, data_ptr&, data_ptr&, const routing_parameters&) {
        reached = true;
        return true;
      });
  const full_endpoint_descr& a = client_->GetFullDescription();
  const routing_parameters from_a = {{"rpc_sender_endpoint_full_name", {0, plx::strings::ToUtf8(a.connection_string)}}};
  {
    out_triple out, error;
    EXPECT_EQ(send_request(contexts_->V1(), path, {}, out, error, from_a), impl::k_status_access_denied)
        << "only through a mask";
  }
  server_->AddAcceptedRequestOrDriftonMask(path);
  const custom_value value;
  {
    out_triple out, error;
    EXPECT_EQ(send_request(contexts_->V1(), path, {}, out, error, {{"rpc_sender_endpoint_full_name", {0, ""}}}), 0);
    EXPECT_TRUE(out.empty() && error.empty());
  }
  EXPECT_FALSE(server_->PeerWantsJson(a, value.holder)) << "an empty sender name changes nothing";
  {
    out_triple out, error;
    EXPECT_EQ(send_request(contexts_->V1(), path, {}, out, error, from_a), 0);
  }
  EXPECT_FALSE(reached);
  EXPECT_TRUE(server_->PeerWantsJson(a, value.holder));
  EXPECT_FALSE(server_->PeerWantsJson(a, MakeStringData("text"))) << "text is no custom data";
  EXPECT_FALSE(server_->PeerWantsJson(server_->GetFullDescription(), value.holder));
}

TEST_F(ServerRoutines, RefusedContextsAnswerTheirStatusesWithEmptyOutputs) {
  // A handle the module no longer knows.
  const full_endpoint_descr& a = client_->GetFullDescription();
  void* value = server_->GetServerSecureContextManager()->AcquireContext(a, 0);
  impl::GetModule().RemoveConnectionContext(value);
  out_triple out, error;
  EXPECT_EQ(send_request(contexts_->V1(), "app.echo", string_data("ping"), out, error),
            impl::k_status_unknown_context);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(send_event("event_routing.x", {}, {}), impl::k_status_unknown_context);

  // The server endpoint is gone while its connection is still registered.
  auto other = StartEndpoint(L"server c", TrustAll());
  ASSERT_NE(other, nullptr);
  auto to_other = client_->GetOrCreateCallContext(other->GetFullDescription());
  ASSERT_NE(to_other, nullptr);
  impl::GetModule().RemoveEndpoint(*other);
  other.reset();
  out_triple out2, error2;
  EXPECT_EQ(send_request(to_other->V1(), "app.echo", string_data("ping"), out2, error2), impl::k_status_fail);
  EXPECT_TRUE(out2.empty());
  EXPECT_TRUE(error2.empty());
}

TEST_F(ServerRoutines, TheProceduresWithoutContextAreNeverServed) {
  handle_t binding = nullptr;
  std::wstring text = server_->GetId();
  ASSERT_EQ(RpcBindingFromStringBindingW(text.data(), &binding), RPC_S_OK);
  server_->AddAcceptedRequestOrDriftonMask("*");
  const wire_data data = string_data("ping");
  for (int procedure : {5, 6}) {
    RPC_ASYNC_STATE state{};
    ASSERT_EQ(RpcAsyncInitializeHandle(&state, sizeof(state)), RPC_S_OK);
    state.NotificationType = RpcNotificationTypeEvent;
    state.u.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    out_triple out, error, new_out, new_error;
    const wire::request_arguments request{"app.echo", data.type.c_str(), data.bytes.data(),
                                          static_cast<std::uint32_t>(data.bytes.size()), &out.type, &out.bytes,
                                          &out.count, &error.type, &error.bytes, &error.count, nullptr, 0};
    const wire::drifton_arguments drifton{"app.echo", data.type.c_str(), data.bytes.data(),
                                          static_cast<std::uint32_t>(data.bytes.size()), "", nullptr, 0,
                                          &new_out.type, &new_out.bytes, &new_out.count, "", nullptr, 0,
                                          &new_error.type, &new_error.bytes, &new_error.count, nullptr, 0};
    EXPECT_EQ(plx::platform::rpc_try_except([&] {
                if (procedure == 5) wire::SendRequestNoContext(&state, binding, request);
                else wire::SendDriftonNoContext(&state, binding, drifton);
              }),
              0u);
    WaitForSingleObject(state.u.hEvent, INFINITE);
    DWORD reply = 0;
    EXPECT_EQ(RpcAsyncCompleteCall(&state, &reply), RPC_S_OK);
    EXPECT_EQ(reply, 0x80004001u) << procedure;
    if (procedure == 5) EXPECT_TRUE(out.empty() && error.empty());
    else EXPECT_TRUE(new_out.empty() && new_error.empty());
    CloseHandle(state.u.hEvent);
  }
  RpcBindingFree(&binding);
}

TEST_F(ServerRoutines, EndpointsOfOneObjectShareOneRegistrationWhoseReleaseEndsTheirContexts) {
  const GUID object = {0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};
  const full_endpoint_descr first(endpoint_descr{L"first", endpoint_kind_global, object}, 0);
  const full_endpoint_descr second(endpoint_descr{L"second", endpoint_kind_global, object}, 0);
  const auto flag = impl::GetModule().AcquireRegistration(first);
  EXPECT_EQ(impl::GetModule().AcquireRegistration(second), flag);
  EXPECT_NE(impl::GetModule().AcquireRegistration(client_->GetFullDescription()), flag);
  EXPECT_TRUE(*flag);

  const auto nil_flag = server_->GetRegistrationFlag();
  impl::GetModule().ReleaseRegistrations();
  EXPECT_FALSE(*flag);
  EXPECT_FALSE(*nil_flag);
  try {
    send_event("event_routing.x", {}, {});
    ADD_FAILURE() << "the interface is gone";
  } catch (const rpc_call_failed& e) {
    EXPECT_EQ(e.code(), RPC_S_UNKNOWN_IF);
  }
}

TEST_F(ServerRoutines, AdHocEventsGoOnlyToTheAdHocRoutingWithTheLowestTrust) {
  EventRecorder main_routing("*");
  EventRecorder ad_hoc("*", GetEventRoutingFor(impl::k_ad_hoc_routing));
  handle_t binding = nullptr;
  std::wstring text = server_->GetId();
  ASSERT_EQ(RpcBindingFromStringBindingW(text.data(), &binding), RPC_S_OK);
  const wire_data data = string_data("hello");
  const std::vector<std::uint8_t> parameters = plx::event_routing::impl::SerializeRoutingParameters(
      {{"rpc_impersonation_token", {1234, ""}}, {"endpoint_trust_level", {100, ""}}});
  for (const char* type : {"string", "no.such.type"}) {
    RPC_ASYNC_STATE state{};
    ASSERT_EQ(RpcAsyncInitializeHandle(&state, sizeof(state)), RPC_S_OK);
    state.NotificationType = RpcNotificationTypeEvent;
    state.u.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const wire::event_arguments event{type == std::string("string") ? "app.adhoc" : "app.dropped", type,
                                      data.bytes.data(), static_cast<std::uint32_t>(data.bytes.size()),
                                      parameters.data(), static_cast<std::uint32_t>(parameters.size())};
    EXPECT_EQ(plx::platform::rpc_try_except([&] { wire::SendAdHocEvent(&state, binding, event); }), 0u);
    WaitForSingleObject(state.u.hEvent, INFINITE);
    DWORD reply = 5;
    EXPECT_EQ(RpcAsyncCompleteCall(&state, &reply), RPC_S_OK);
    EXPECT_EQ(reply, 0u) << "the procedure has no result";
    CloseHandle(state.u.hEvent);
  }
  RpcBindingFree(&binding);
  const auto received = ad_hoc.Take();
  ASSERT_EQ(received.size(), 1u) << "the unregistered type is dropped";
  EXPECT_EQ(received[0].path, "app.adhoc");
  EXPECT_EQ(received[0].text, L"hello");
  EXPECT_EQ(received[0].parameters.at("endpoint_trust_level").numValue, impl::k_lowest_trust_level);
  EXPECT_EQ(received[0].parameters.at("rpc_sender_process").numValue, GetCurrentProcessId());
  const auto& token = received[0].parameters;
  EXPECT_NE(token.count("rpc_impersonation_token") ? token.at("rpc_impersonation_token").numValue : 0, 1234);
  EXPECT_EQ(received[0].parameters.at("rpc_receiver_endpoint_id").textValue, plx::strings::ToUtf8(server_->GetId()));
  for (const auto& e : main_routing.Take()) EXPECT_NE(e.path, "app.adhoc");
}

TEST_F(ServerRoutines, PublishedEndpointsAreListedUntilWithdrawnAndBindingsAreShared) {
  const full_endpoint_descr& b = server_->GetFullDescription();
  EXPECT_EQ(impl::GetSharedBinding(b), impl::GetSharedBinding(b));
  EXPECT_NE(impl::GetSharedBinding(b)->get(), nullptr);
  const auto listed = [] {
    std::vector<std::wstring> names;
    RPC_IF_ID id{};
    RpcIfInqId(&wire::AdHocEventRpc_server, &id);
    RPC_EP_INQ_HANDLE inquiry = nullptr;
    if (RpcMgmtEpEltInqBegin(nullptr, RPC_C_EP_MATCH_BY_IF, &id, RPC_C_VERS_ALL, nullptr, &inquiry) != RPC_S_OK) {
      return names;
    }
    RPC_BINDING_HANDLE binding = nullptr;
    while (RpcMgmtEpEltInqNextW(inquiry, nullptr, &binding, nullptr, nullptr) == RPC_S_OK) {
      names.push_back(DescribeCallBinding(binding).endpoint_name);
      RpcBindingFree(&binding);
    }
    RpcMgmtEpEltInqDone(&inquiry);
    return names;
  };
  impl::RegisterAdHocEndpointMapping(b);
  impl::RegisterAdHocEndpointMapping(client_->GetFullDescription());
  auto names = listed();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"client a", L"server b"}));
  impl::UnregisterAdHocEndpointMapping(b);
  EXPECT_EQ(listed(), (std::vector<std::wstring>{L"client a"}));
  impl::UnregisterAdHocEndpointMapping(client_->GetFullDescription());
  EXPECT_TRUE(listed().empty());
}

TEST_F(ServerRoutines, AProbeFromThisProcessRecordsTheNameItArrivedThrough) {
  handle_t binding = nullptr;
  std::wstring text = server_->GetId();
  ASSERT_EQ(RpcBindingFromStringBindingW(text.data(), &binding), RPC_S_OK);
  EXPECT_FALSE(impl::GetModule().IsServedName(L"server b"));
  EXPECT_TRUE(impl::GuardedProbeEndpoint(binding));
  EXPECT_TRUE(impl::GetModule().IsServedName(L"server b"));
  RpcBindingFree(&binding);
}

}  // namespace
