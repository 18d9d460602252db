// The generic senders and named targets: the primary endpoint's accessor, the senders' refusal of an empty
// endpoint, target values of descriptors and the descriptors targets name, and the bus's requests to named
// targets through the transport's module.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_data.h"
#include "platform/machine/time/time.h"
#include "routing/client/client.h"
#include "routing/cross_product/full_paths.h"
#include "routing/cross_product/named_targets.h"
#include "routing/rpc/generic_event_sender.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "routing/rpc/wire/string_binding.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;
namespace impl = plx::event_routing::rpc::impl;

// The first fixture has no primary endpoint unless a test initialises one, and serves to show what
// is refused. The second one initialises it, registers two request handlers on the process's bus
// and lets a test serve further endpoints in the same process. A request there leaves through the
// primary endpoint, reaches the served endpoint over local RPC and ends in a handler of the same
// bus, whose answer travels back. Events take the same way to a recorder. Tear-down goes
// backwards: handlers, module, registrations, machine.
const GUID k_object = {0x0badf00d, 0x1234, 0x5678, {9, 8, 7, 6, 5, 4, 3, 2}};

class GenericSenders : public plx::testing::scaled_machine_test {
 protected:
  void TearDown() override {
    // Released while the machine is still there, as the base class takes it down next.
    impl::GetModule().ReleaseRegistrations();
    scaled_machine_test::TearDown();
  }
};

TEST_F(GenericSenders, ThePrimaryEndpointIsThereOnlyAfterInitialize) {
  try {
    GetPrimaryEndpoint();
    ADD_FAILURE() << "an endpoint before Initialize";
  } catch (const primary_endpoint_not_initialized& e) {
    EXPECT_STREQ(e.what(), "event_routing_rpc: The primary endpoint has not been initialized yet");
  }
  // The refusal above leaves nothing behind that would stop this first initialisation.
  RpcModuleInterface().Acquire()->Initialize({L"primary", endpoint_kind_global, {}}, RpcEndpointFlags::none, 0,
                                             rpc::testing::TrustAll(), nullptr);
  const std::shared_ptr<IRpcEndpoint> primary = GetPrimaryEndpoint();
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->GetEndpointDescr().name, L"primary");
  // Closed by the test itself, since this fixture only releases registrations.
  RpcModuleInterface().Acquire()->Close(0);
}

TEST_F(GenericSenders, AnEmptyEndpointIsRefusedBeforeAnythingIsSent) {
  const endpoint_descr target{L"peer", endpoint_kind_global, {}};
  // Both values start with a marker, so the end of the test can tell a request that was refused
  // outright from one that wrote null values.
  Json::Value output = "untouched";
  Json::Value error = "untouched";
  // Pairs a call with the exact text of its refusal. The first two rows only construct a sender,
  // so the constructor itself has to throw; the last two reach the same checks through the free
  // functions.
  struct row {
    const char* message;
    std::function<void()> build;
  };
  const row rows[] = {
      {"plx::event_routing::rpc::GenericEventSender: rpcEndpoint is NULL.",
       [&] { GenericEventSender(nullptr, target); }},
      {"plx::event_routing::rpc::GenericRequestSender: rpcEndpoint is NULL.",
       [&] { GenericRequestSender(nullptr, target, 1); }},
      // The module is there, its primary endpoint is not.
      {"plx::event_routing::rpc::GenericEventSender: rpcEndpoint is NULL.",
       [&] { SendGenericEvent("generic.changed", L"text", {}); }},
      {"plx::event_routing::rpc::GenericRequestSender: rpcEndpoint is NULL.",
       [&] { SendGenericRequest(nullptr, target, 1, "p", Json::Value(), output, error, {}); }},
  };
  for (const row& r : rows) {
    try {
      r.build();
      ADD_FAILURE() << "accepted: " << r.message;
    } catch (const plx::exceptions::error& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
  EXPECT_EQ(output, Json::Value("untouched"));
  EXPECT_EQ(error, Json::Value("untouched"));
}

TEST_F(GenericSenders, TargetValuesAndTheDescriptorsTheyName) {
  const endpoint_descr plain{L"svc", endpoint_kind_global, {}};
  const endpoint_descr with_object{L"svc", endpoint_kind_global, k_object};
  EXPECT_EQ(MakeTargetValue(plain), "svc");
  // With an object the value has to be the whole binding, as the bare name svc would lose the
  // UUID.
  const std::string bound = MakeTargetValue(with_object);
  EXPECT_EQ(bound, "binding_str=" + plx::strings::to_narrow_utf8(ComposeStringBinding(L"svc", k_object)));

  // Both read back to their descriptors; a binding is never a name.
  for (const endpoint_descr& d : {plain, with_object}) {
    const endpoint_descr back = TargetDescriptor(MakeTargetValue(d));
    EXPECT_EQ(back.name, d.name);
    EXPECT_EQ(back.kind, endpoint_kind_global);
    EXPECT_EQ(std::memcmp(&back.object_uuid, &d.object_uuid, sizeof(GUID)), 0);
  }
  // The binding's "]" ends the endpoint part of a full path: the target arrives cut, and is refused.
  std::string target;
  std::string path;
  // The value ends in ncalrpc:[svc], and the parse stops at that first closing bracket, so the
  // target arrives ending in ncalrpc:[svc without it.
  ParseTargetPath(MakeTargetPath(bound, "a.b"), target, path);
  EXPECT_NE(target, bound);
  try {
    // An unreadable binding is an error here, whereas endpoint_descr::FromConnectionString turns
    // one into an empty name.
    TargetDescriptor(target);
    ADD_FAILURE() << "a cut binding was taken";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(RPC_S_INVALID_STRING_BINDING));
  }
}

TEST_F(GenericSenders, NamedTargetsGoThroughTheModulesPrimaryEndpoint) {
  // Called so that the module exists. The returned pointer is dropped at once, and the calls below
  // still find the module.
  RpcModuleInterface().Acquire();
  data_ptr output;
  data_ptr error;
  EXPECT_THROW(plx::binding::send_generic_request("[target=svc]p", nullptr, output, error, {}),
               primary_endpoint_not_initialized)
      << "the module is there, its primary endpoint not yet";
  // A target that is no binding is refused as such, not sent to as a name.
  try {
    // There is still no primary endpoint, so getting the binding's code instead of that refusal
    // shows that the target is parsed before the endpoint is looked up.
    plx::binding::send_generic_request("[target=binding_str=nonsense]p", nullptr, output, error, {});
    ADD_FAILURE() << "sent";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(RPC_S_INVALID_STRING_BINDING));
  }
}

// Requests from the primary endpoint to a second endpoint of this process, answered by this process's bus.
class GenericRequestsOverRpc : public GenericSenders {
 protected:
  void SetUp() override {
    GenericSenders::SetUp();
    RpcModuleInterface().Acquire()->Initialize({L"primary", endpoint_kind_global, {}}, RpcEndpointFlags::none, 0,
                                               rpc::testing::TrustAll(), nullptr);
    handlers_.push_back(RegisterRequestHandler(
        "generic.echo",
        [this](const std::string&, const const_data_ptr& input, data_ptr& output, data_ptr&,
               const routing_parameters& parameters) {
          // Null when the input is not JSON; the handler then echoes a marker text instead of
          // following the pointer.
          const Json::Value* value = plx::serialization::impl::AccessJsonData(input);
          Json::Value answer;
          answer["echo"] = value ? *value : Json::Value("not json");
          output = plx::serialization::impl::JsonDataFromJson(answer);
          // The receiver's id comes with the request as a routing parameter. When it is missing,
          // the field is emptied, so the id of an earlier request cannot pass for this one's.
          const auto receiver = parameters.find("rpc_receiver_endpoint_id");
          last_receiver_ = receiver == parameters.end() ? "" : receiver->second.textValue;
          return true;
        },
        "echo"));
    // Returns true with plain string data in both outputs: a request that was handled, but whose
    // answers a JSON sender cannot read as JSON.
    handlers_.push_back(RegisterRequestHandler(
        "generic.text",
        [](const std::string&, const const_data_ptr&, data_ptr& output, data_ptr& error, const routing_parameters&) {
          output = MakeStringData("not json");
          error = MakeStringData("not json either");
          return true;
        },
        "text"));
  }

  void TearDown() override {
    // The handlers go first, because the echo handler writes to this fixture through its captured
    // pointer and must not run once the rest is taken down.
    handlers_.clear();
    RpcModuleInterface().Acquire()->Close(0);
    GenericSenders::TearDown();
  }

  // Starts one more endpoint with all events and requests accepted. Some callers drop the returned
  // pointer and still reach the endpoint, so it does not depend on them to stay alive.
  std::shared_ptr<IRpcEndpoint> serve(const std::wstring& name, GUID object = {}) {
    auto endpoint = impl::GetModule().CreateEndpoint({name, endpoint_kind_global, object}, 0, 0,
                                                     rpc::testing::TrustAll(), nullptr);
    endpoint->AddAcceptedRequestOrDriftonMask("*");
    endpoint->AddAcceptedEventMask("*");
    return endpoint;
  }

  std::vector<cookie_ptr> handlers_;
  // Written while a request is being handled and read once that request has returned, which orders
  // the two.
  std::string last_receiver_;
};

TEST_F(GenericRequestsOverRpc, TheRequestSenderCarriesJsonAndNullsWhatIsNotJson) {
  serve(L"svc");
  struct row {
    const char* path;
    bool processed;
    Json::Value output;
    Json::Value error;
  };
  // The echo handler wraps its input, so {"a": 1} comes back as {"echo": {"a": 1}}.
  Json::Value echoed;
  echoed["echo"]["a"] = 1;
  const row rows[] = {
      {"generic.echo", true, echoed, Json::Value()},
      {"generic.text", true, Json::Value(), Json::Value()},  // "string" answers: null values, still processed
      {"generic.nobody", false, Json::Value(), Json::Value()},
  };
  Json::Value input;
  input["a"] = 1;
  for (const row& r : rows) {
    // Stale values show that both outputs are overwritten in each row, also when nobody handles
    // the request and the result is false.
    Json::Value output = "stale";
    Json::Value error = "stale";
    EXPECT_EQ(SendGenericRequest(GetPrimaryEndpoint(), {L"svc", endpoint_kind_global, {}}, 0, r.path, input,
                                 output, error, {}),
              r.processed)
        << r.path;
    EXPECT_EQ(output, r.output) << r.path;
    EXPECT_EQ(error, r.error) << r.path;
  }
}

TEST_F(GenericRequestsOverRpc, NamedTargetsReachTheirEndpoint) {
  serve(L"svc");
  const auto bound = serve(L"bound", k_object);
  Json::Value input;
  input["n"] = 2;
  data_ptr output;
  data_ptr error;
  EXPECT_TRUE(plx::binding::send_generic_request("[target=svc]generic.echo",
                                                 plx::serialization::impl::JsonDataFromJson(input), output, error,
                                                 {}));
  // The id is the receiver's string binding, ncalrpc:[svc] for an endpoint without an object.
  EXPECT_EQ(last_receiver_, plx::strings::ToUtf8(ComposeStringBinding(L"svc", GUID{})));
  ASSERT_NE(plx::serialization::impl::AccessJsonData(output), nullptr);
  EXPECT_EQ((*plx::serialization::impl::AccessJsonData(output))["echo"], input);

  // A binding target reaches the endpoint of the binding's object, not an endpoint named by the whole text.
  output.reset();
  // Hands the target value over by itself, since inside a full path the binding's closing bracket
  // would cut it.
  EXPECT_TRUE(SendToNamedTarget(MakeTargetValue(bound->GetEndpointDescr()), "generic.echo", nullptr, output, error,
                                {}));
  EXPECT_EQ(last_receiver_, plx::strings::ToUtf8(ComposeStringBinding(L"bound", k_object)));
}

TEST_F(GenericRequestsOverRpc, TheEventSenderSendsJsonToItsPeer) {
  serve(L"svc");
  rpc::testing::EventRecorder recorder("generic.*");
  Json::Value data;
  data["k"] = 1;
  GenericEventSender(GetPrimaryEndpoint(), {L"svc", endpoint_kind_global, {}}).Send("generic.event", data, {});
  std::vector<rpc::testing::recorded_event> seen;
  // The send returns before the event has arrived, so the loop collects until the copy received by
  // svc is there.
  while (rpc::testing::Of(seen, "generic.event", L"svc").empty()) {
    for (auto& e : recorder.Take()) seen.push_back(std::move(e));
    Sleep(1);
  }
  const auto arrived = rpc::testing::Of(seen, "generic.event", L"svc");
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived.front().type, "json");
  EXPECT_EQ(arrived.front().parameters.count("direct_rpc_call"), 1u);
}

// One wide text to every endpoint the primary one sends events to, as the "wstring" built-in.
TEST_F(GenericRequestsOverRpc, TheGenericEventGoesAsAWideTextToTheResendTargets) {
  serve(L"svc");
  // SendGenericEvent names no target, so this entry is what makes svc a receiver of the event.
  GetPrimaryEndpoint()->ResendEventsTo("generic.*", {L"svc", endpoint_kind_global, {}},
                                       [](notification_type, const std::string&, const routing_parameters&) {
                                         return std::vector<std::uint32_t>{0};
                                       });
  rpc::testing::EventRecorder recorder("generic.*");
  // U+1F600 lies above U+FFFF and takes two units in UTF-16, D83D DE00, so the text also shows
  // that such a character arrives whole.
  SendGenericEvent("generic.changed", L"pxcfg://settings/Common/\U0001F600", {{"mark", {7, ""}}});
  std::vector<rpc::testing::recorded_event> seen;
  while (rpc::testing::Of(seen, "generic.changed", L"svc").empty()) {
    for (auto& e : recorder.Take()) seen.push_back(std::move(e));
    Sleep(1);
  }
  const auto arrived = rpc::testing::Of(seen, "generic.changed", L"svc");
  EXPECT_EQ(arrived.front().type, "wstring");
  EXPECT_EQ(arrived.front().text, L"pxcfg://settings/Common/\U0001F600");
  // The sender's own parameters travel with the event.
  EXPECT_EQ(arrived.front().parameters.at("mark").numValue, 7);
}

}  // namespace
