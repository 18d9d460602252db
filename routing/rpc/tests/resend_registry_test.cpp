// Resending inside one process: the result record's binary and JSON forms, the kinds of a resend mask,
// the filters that decide where a forwarded message may go, the registry of resend targets with its
// forwarding handlers, and asks between two endpoints of this process with their result events.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/log/tests/recording_logger.h"
#include "framework/serialization/binary/blob_streams.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "platform/windows.h"
#include "routing/rpc/data/ask_to_resend_result.h"
#include "routing/rpc/impl/resending/resend_kinds.h"
#include "routing/rpc/impl/server/server_routines.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;
using namespace plx::event_routing::rpc::testing;
using event::ask_to_resend_to_me_result;
using notification_type::drifton;
using notification_type::event;
using notification_type::request;
namespace serialization = plx::serialization;
namespace impl = plx::event_routing::rpc::impl;

serialization::blob binary_of(const ask_to_resend_to_me_result& value) {
  serialization::out_blob_stream out;
  Serialize(out, value);
  return out.TakeBlob();
}

std::string json_error(const char* text) {
  Json::Value json;
  Json::Reader().parse(text, json);
  ask_to_resend_to_me_result read;
  try {
    FromJson(json, read);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<read>";
}

TEST(AskToResendResult, EmptyTextsAreFourZeroWordsAndTextsOutsideTheBasicPlaneCountTwoUnits) {
  EXPECT_EQ(binary_of({}), serialization::blob(16, 0));
  const ask_to_resend_to_me_result value{L"a\U0001D11E", L"", "[event]a.*", 0x80070005};
  const serialization::blob bytes = binary_of(value);
  const serialization::blob head = {3, 0, 0, 0, 'a', 0, 0x34, 0xD8, 0x1E, 0xDD, 0, 0, 0, 0, 10, 0, 0, 0};
  ASSERT_EQ(bytes.size(), head.size() + 10 + 4);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  EXPECT_EQ((serialization::blob(bytes.end() - 4, bytes.end())), (serialization::blob{0x05, 0x00, 0x07, 0x80}));
  serialization::in_blob_ref_stream in(bytes);
  ask_to_resend_to_me_result back;
  Deserialize(in, back);
  EXPECT_EQ(back, value);
}

TEST(AskToResendResult, JsonRoundTripsAndNamesTheMemberThatIsMissingOrMistyped) {
  const ask_to_resend_to_me_result value{L"caller \U0001D11E", L"binding_str=ncalrpc:[x]", "a.*", 4294967295u};
  Json::Value json;
  ToJson(json, value);
  EXPECT_EQ(json["this_endpoint_connection_str"].asString(), "caller \xF0\x9D\x84\x9E");
  EXPECT_EQ(json["result"].asUInt(), 4294967295u);
  ask_to_resend_to_me_result back;
  FromJson(json, back);
  EXPECT_EQ(back, value);

  const std::string prefix = "plx::serialization::impl::FromJsonMember: Error parsing '";
  EXPECT_EQ(json_error(R"({"this_endpoint_connection_str":"a","other_endpoint_connection_str":"b","path_mask":"p"})"),
            prefix + "result' member: missing");
  EXPECT_EQ(json_error(R"({"this_endpoint_connection_str":"a","other_endpoint_connection_str":"b","path_mask":"p",
                           "result":4294967296})"),
            prefix + "result' member: plx::serialization::FromJson: Numeric value overflow.");
  EXPECT_EQ(json_error(R"({"this_endpoint_connection_str":"a","other_endpoint_connection_str":"b","path_mask":null,
                           "result":0})")
                .rfind(prefix + "path_mask' member: ", 0),
            0u);
  EXPECT_EQ(json_error("[1]"), prefix + "this_endpoint_connection_str' member: missing");
}

TEST(ResendMask, TheBracketPartNamesTheKindsAndNamingNoneMeansAll) {
  const std::vector<notification_type> all = {event, request, drifton};
  const struct {
    const char* full_path;
    std::vector<notification_type> kinds;
    const char* path;
  } cases[] = {
      {"[event;request]a.*", {event, request}, "a.*"},
      {"[]a.*", all, "a.*"},
      {"a.*", all, "a.*"},
      {"[drifton;event]a", {event, drifton}, "a"},
      {"[request;;request]a.b", {request}, "a.b"},
      {"[events;target=x;request=1]a", all, "a"},  // not exactly a kind's name
      {"[Event]a", all, "a"},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_EQ(impl::ParseResendMask(c.full_path, path), c.kinds) << c.full_path;
    EXPECT_EQ(path, c.path) << c.full_path;
  }
  std::string path;
  EXPECT_THROW(impl::ParseResendMask("[event a.*", path), plx::exceptions::error);
}

TEST(ResendTarget, EachSessionGetsItsOwnDescriptionMadeOnceAlsoPastTheKeptOnes) {
  const endpoint_descr target{L"app.target", endpoint_kind_per_session, {}};
  impl::RpcEndpoint::TargetDescriptions described;
  const auto first = described.Of(target, 1);
  for (std::uint32_t session : {1u, 2u, 1u, 0xFFFFFFFFu, 0u}) {
    const full_endpoint_descr expected(target, session);
    const auto made = described.Of(target, session);
    EXPECT_EQ(made->endpoint_name, expected.endpoint_name) << session;
    EXPECT_EQ(made->connection_string, expected.connection_string) << session;
    EXPECT_EQ(made->object_binding, expected.object_binding) << session;
  }
  EXPECT_EQ(described.Of(target, 1), first) << "made once";
  // More sessions than are kept: the later ones are described afresh, each its own.
  for (std::uint32_t session = 100; session < 300; ++session) {
    EXPECT_EQ(described.Of(target, session)->endpoint_name, full_endpoint_descr(target, session).endpoint_name);
  }
  const impl::RpcEndpoint::TargetDescriptions copied = described;
  EXPECT_NE(copied.Of(target, 1), first) << "a copy starts empty";
  EXPECT_EQ(copied.Of(target, 1)->endpoint_name, L"app.target:1");
}

TEST(SessionFilter, AForwardedMessageGoesOnlyToTheSessionsItsTargetSessionNames) {
  const struct {
    routing_parameters parameters;
    std::uint32_t session;
    bool expected;
  } cases[] = {
      {{}, 4, true},
      {{{"target_session", {-3, ""}}}, 0, false},
      {{{"target_session", {-2, ""}}}, 7, true},
      {{{"target_session", {2, ""}}}, 2, true},
      {{{"target_session", {2, ""}}}, 3, false},
      {{{"rpc_sender_endpoint_name", {0, "x"}}}, 0, false},  // came from another endpoint
  };
  for (const auto& c : cases) {
    EXPECT_EQ(impl::RpcEndpoint::DefaultSessionFilter(event, c.parameters, c.session), c.expected)
        << FormatRoutingParameters(c.parameters) << " session " << c.session;
  }
}

// The results of asks published on this process's bus, with their parameters.
class ResultRecorder {
 public:
  struct result {
    std::string path;
    ask_to_resend_to_me_result value;
    routing_parameters parameters;
  };

  ResultRecorder() {
    cookie_ = RegisterEventHandler(
        "event_routing.rpc.ask_to_resend_to_me.*",
        [this](const std::string& path, const const_data_ptr& data, const routing_parameters& parameters) {
          using holder = serialization::ConcreteData<ask_to_resend_to_me_result>;
          auto* value = data ? serialization::DataAs<holder>(*data) : nullptr;
          const std::lock_guard<std::mutex> guard(lock_);
          const ask_to_resend_to_me_result other{{}, {}, "<other>", 1};
          results_.push_back({path, value ? value->Value() : other, parameters});
        });
  }

  std::vector<result> Take() {
    GetEventRouting()->WaitForAsyncHandlers();
    const std::lock_guard<std::mutex> guard(lock_);
    return std::move(results_);
  }

 private:
  std::mutex lock_;
  std::vector<result> results_;
  cookie_ptr cookie_;
};

class Resending : public plx::testing::machine_test {
 protected:
  void TearDown() override {
    impl::GetModule().ReleaseRegistrations();
    machine_test::TearDown();
  }

  static bool forwards(const std::string& description, const std::string& mask) {
    const auto list = GetEventRouting()->GetHandlerList();
    return std::find(list.begin(), list.end(), std::make_pair(mask, description)) != list.end() ||
           std::find(list.begin(), list.end(), std::make_pair(description, mask)) != list.end();
  }
};

TEST_F(Resending, TheTargetFilterRefusesHigherTrustLocalOnlyAndTheSender) {
  auto endpoint = StartEndpoint(L"filter e", TrustAll(), 5);
  ASSERT_NE(endpoint, nullptr);
  const full_endpoint_descr target({L"peer x", endpoint_kind_global, {}}, 0);
  const struct {
    routing_parameters parameters;
    bool expected;
  } cases[] = {
      {{}, true},
      {{{"required_trust_level", {5, ""}}}, true},
      {{{"required_trust_level", {6, ""}}}, false},
      {{{"target_session", {-3, ""}}}, false},
      {{{"rpc_sender_endpoint_full_name", {0, "peer x"}}}, false},
      {{{"rpc_sender_endpoint_full_name", {0, "peer y"}}}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(endpoint->MayBeSentTo(c.parameters, target), c.expected) << FormatRoutingParameters(c.parameters);
  }
}

TEST_F(Resending, TargetSessionMinusOneMeansTheSessionsThatAreActive) {
  const routing_parameters any_active = {{"target_session", {-1, ""}}};
  EXPECT_TRUE(impl::RpcEndpoint::DefaultSessionFilter(event, any_active, 1)) << "the profile's user session";
  EXPECT_FALSE(impl::RpcEndpoint::DefaultSessionFilter(event, any_active, 7)) << "no such session";
}

TEST_F(Resending, AllowedResendingMasksFallBackToTheAcceptedOnesUntilOneIsSet) {
  auto endpoint = StartEndpoint(L"allowed e", TrustAll());
  ASSERT_NE(endpoint, nullptr);
  endpoint->AddAcceptedEventMask("a.*");
  endpoint->AddAcceptedRequestOrDriftonMask("r.*");
  EXPECT_TRUE(endpoint->IsEventResendingAllowed("a.x"));
  EXPECT_FALSE(endpoint->IsEventResendingAllowed("r.x"));
  EXPECT_TRUE(endpoint->IsRequestOrDriftonResendingAllowed("r.x"));
  endpoint->ClearAllowedResendingMasks();
  EXPECT_FALSE(endpoint->IsEventResendingAllowed("a.x")) << "after a clear nothing may be resent";
  EXPECT_FALSE(endpoint->IsRequestOrDriftonResendingAllowed("r.x"));
  endpoint->AddAllowedRequestOrDriftonResendingMask("b.*");
  EXPECT_TRUE(endpoint->IsRequestOrDriftonResendingAllowed("b.y"));
  EXPECT_FALSE(endpoint->IsEventResendingAllowed("b.y"));
}

TEST_F(Resending, LocalTargetsAreNeverMergedRemoteOnesOncePerNameAndTheHandlerGoesWithTheLastTarget) {
  auto endpoint = StartEndpoint(L"registry e", TrustAll());
  ASSERT_NE(endpoint, nullptr);
  const endpoint_descr target{L"peer x", endpoint_kind_global, {}};
  const target_sessions zero = [](notification_type, const std::string&, const routing_parameters&) {
    return std::vector<std::uint32_t>{0};
  };
  endpoint->ResendTo("a.*", target, zero);
  endpoint->ResendTo("a.*", target, zero);
  endpoint->ResendRequestsOrDriftonsTo("b.*", target, zero);
  EXPECT_EQ(endpoint->GetResenders(event, "a.*").size(), 2u);
  EXPECT_EQ(endpoint->GetResenders(drifton, "a.*").size(), 2u);
  EXPECT_TRUE(endpoint->GetResenders(event, "b.*").empty());
  EXPECT_EQ(endpoint->GetResenders(request, "b.*").size(), 1u);
  EXPECT_EQ(endpoint->GetResendersOfKind(request).size(), 3u);

  auto connection = std::make_shared<impl::ConnectionContextData>();
  endpoint->AddResender(event, "c.*", connection, target, zero, L"peer x");
  endpoint->AddResender(event, "c.*", connection, target, zero, L"peer x");
  EXPECT_EQ(endpoint->GetResenders(event, "c.*").size(), 1u);
  const std::string description = "rpc endpoint: registry e";
  EXPECT_TRUE(forwards(description, "c.*"));
  endpoint->UnregisterResendToByConnectionContext(connection.get());
  EXPECT_TRUE(endpoint->GetResenders(event, "c.*").empty());
  EXPECT_TRUE(forwards(description, "c.*")) << "the handler stays until the empty entries are removed";
  EXPECT_EQ(endpoint->RemoveEmptyResenders().size(), 1u);
  EXPECT_FALSE(forwards(description, "c.*"));
  EXPECT_TRUE(forwards(description, "a.*")) << "local targets stay";
  EXPECT_EQ(endpoint->GetResenders(event, "a.*").size(), 2u);
  endpoint->Stop(0);
  EXPECT_FALSE(forwards(description, "a.*")) << "until the endpoint stops";
  EXPECT_TRUE(endpoint->GetResendersOfKind(event).empty());
}

TEST_F(Resending, AnAskRegistersTheAskerForItsKindsAndPublishesItsResultOnlyHere) {
  auto asker = StartEndpoint(L"asker e", TrustAll());
  auto asked = StartEndpoint(L"asked e", TrustAll());
  ASSERT_TRUE(asker && asked);
  asked->AddAcceptedEventMask("a.*");
  asked->AddAcceptedRequestOrDriftonMask("a.*");
  // A forwarding handler of the results' own paths: it must never be asked where they go.
  std::atomic<int> result_targets{0};
  asker->ResendEventsTo("event_routing.*", {L"elsewhere", endpoint_kind_global, {}},
                        [&](notification_type, const std::string& path, const routing_parameters&) {
                          if (path.rfind("event_routing.rpc.ask_to_resend_to_me.", 0) == 0) ++result_targets;
                          return std::vector<std::uint32_t>{};
                        });
  ResultRecorder results;
  const endpoint_descr asked_descr = asked->GetDescription();
  EXPECT_EQ(asker->AskToResendToMe("[event;request]a.*", asked_descr), 0);
  EXPECT_EQ(asker->AskToResendToMe("[event;request]a.*", asked_descr), 0);
  EXPECT_EQ(asked->GetResenders(event, "a.*").size(), 1u) << "one connection, one target";
  EXPECT_EQ(asked->GetResenders(request, "a.*").size(), 1u);
  EXPECT_TRUE(asked->GetResenders(drifton, "a.*").empty());
  EXPECT_EQ(asked->GetResenders(event, "a.*")[0]->target.name, L"asker e");

  asked->ClearAllowedResendingMasks();
  asked->AddAllowedEventResendingMask("b.*");
  EXPECT_EQ(asker->AskToResendToMe("b.*", asked_descr), impl::k_status_access_denied);
  EXPECT_TRUE(asked->GetResenders(event, "b.*").empty()) << "one kind refused registers none";
  EXPECT_EQ(asker->AskToResendToMe("[event]b.*", asked_descr), 0);
  EXPECT_EQ(asker->AskedOf(asked->GetFullDescription().connection_string),
            (std::vector<std::string>{"[event;request]a.*", "b.*", "[event]b.*"}));

  const auto published = results.Take();
  ASSERT_EQ(published.size(), 4u);
  const std::wstring own = asker->GetFullDescription().connection_string;
  const std::wstring other = asked->GetFullDescription().connection_string;
  const std::string succeeded = "event_routing.rpc.ask_to_resend_to_me.succeeded";
  const std::string failed = "event_routing.rpc.ask_to_resend_to_me.failed";
  const std::vector<std::pair<std::string, ask_to_resend_to_me_result>> expected = {
      {succeeded, {own, other, "[event;request]a.*", 0}},
      {succeeded, {own, other, "[event;request]a.*", 0}},
      {failed, {own, other, "b.*", 0x80070005}},
      {succeeded, {own, other, "[event]b.*", 0}}};
  for (std::size_t i = 0; i < published.size(); ++i) {
    EXPECT_EQ(published[i].path, expected[i].first);
    EXPECT_EQ(published[i].value, expected[i].second) << i;
    EXPECT_EQ(published[i].parameters, (routing_parameters{{"target_session", {-3, ""}}}));
  }
  EXPECT_EQ(result_targets, 0);

  // Published once, the type is known to both serialization modules.
  const auto holder = serialization::BinSerialization()->CreateData(ask_to_resend_to_me_result::data_type_name);
  ASSERT_NE(holder, nullptr);
  serialization::DataAs<serialization::ConcreteData<ask_to_resend_to_me_result>>(*holder)->SetValue(expected[2].second);
  const Json::Value json = serialization::JsonConversion()->DataToJson(holder);
  const auto back = serialization::JsonConversion()->DataFromJson(json, false);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(serialization::DataAs<serialization::ConcreteData<ask_to_resend_to_me_result>>(*back)->Value(),
            expected[2].second);
}

TEST_F(Resending, AnAskOfAnEndpointThatIsNotRunningFailsWithoutAResultAndIsKeptForItsStart) {
  auto asker = StartEndpoint(L"early e", TrustAll());
  ASSERT_NE(asker, nullptr);
  ResultRecorder results;
  const endpoint_descr later{L"later e", endpoint_kind_global, {}};
  EXPECT_EQ(asker->AskToResendToMe("[event]a.*", later), impl::k_status_fail);
  EXPECT_TRUE(results.Take().empty());
  EXPECT_EQ(asker->AskedOf(L"later e"), std::vector<std::string>{"[event]a.*"});

  auto started = StartEndpoint(L"later e", TrustAll());
  ASSERT_NE(started, nullptr);
  started->AddAcceptedEventMask("a.*");
  asker->RepeatAskForResending(L"later e");
  EXPECT_EQ(started->GetResenders(event, "a.*").size(), 1u);
  EXPECT_EQ(results.Take().size(), 1u);
}

}  // namespace
