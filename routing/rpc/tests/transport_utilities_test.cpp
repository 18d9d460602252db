// The transport's routing-parameter predicates, the custom-data test, the JSON conversion of message data
// and the empty output triple.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/serialization/holders/data.h"
#include "framework/serialization/json/json_data.h"
#include "framework/serialization/tests/json_fixture.h"
#include "routing/module/routing_parameter_bytes.h"
#include "routing/rpc/data/transport_utilities.h"

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;

TEST(TransportUtilities, PredicatesOverRoutingParameters) {
  const routing_parameters p = {{"target_session", {-3, "any"}},
                                {"required_trust_level", {5, ""}},
                                {"rpc_sender_endpoint_full_name", {0, "ncalrpc:[a]"}}};
  EXPECT_TRUE(IsNotForwarded(p));
  EXPECT_FALSE(IsNotForwarded({{"target_session", {-2, ""}}}));
  EXPECT_FALSE(IsNotForwarded({{"target_session", {-4, ""}}}));
  EXPECT_FALSE(IsNotForwarded({}));
  EXPECT_TRUE(RoutingParameterGreaterThan(p, "required_trust_level", 4));
  EXPECT_FALSE(RoutingParameterGreaterThan(p, "required_trust_level", 5));
  EXPECT_TRUE(RoutingParameterGreaterThan(p, "required_trust_level", -2147483648LL));
  EXPECT_FALSE(RoutingParameterGreaterThan(p, "absent", -2147483648LL));
  EXPECT_TRUE(RoutingParameterEqualsText(p, "rpc_sender_endpoint_full_name", "ncalrpc:[a]"));
  EXPECT_FALSE(RoutingParameterEqualsText(p, "rpc_sender_endpoint_full_name", "ncalrpc:[A]"));
  EXPECT_FALSE(RoutingParameterEqualsText(p, "absent", ""));
  EXPECT_FALSE(RoutingParameterIsNoForward(p, "absent"));

  routing_parameters with_token = {{"rpc_impersonation_token", {1234, ""}}, {"x", {1, ""}}};
  EraseImpersonationToken(with_token);
  EXPECT_EQ(with_token, (routing_parameters{{"x", {1, ""}}}));
  EXPECT_EQ(ParseRoutingParametersFromVector(impl::SerializeRoutingParameters(p)), p);
}

TEST(TransportUtilities, EmptyOutputTripleIsAnEmptyTextNoBytesAndNoCount) {
  char* text = nullptr;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&text);
  std::uint32_t count = 7;
  EmptyOutputTriple(&text, &bytes, &count);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(count, 0u);
  std::free(text);
}

class TransportDataUtilities : public plx::serialization::testing::json_test {};

TEST_F(TransportDataUtilities, CustomDataIsEverythingButJsonAndTextAndConvertsToItsEnvelope) {
  plx::serialization::EnsureJsonDataTypeRegistered();
  std::shared_ptr<plx::serialization::IDataHolder> json_holder;
  *plx::serialization::CreateJsonData(json_holder) = Json::Value(1);
  const auto text_holder = bin->CreateData("string");
  const auto wide_holder = bin->CreateData("wstring");
  const auto number = bin->CreateData("int32");
  plx::serialization::DataAs<plx::serialization::ConcreteData<int>>(*number)->SetValue(9);
  EXPECT_FALSE(IsCustomDataType(json_holder));
  EXPECT_FALSE(IsCustomDataType(text_holder));
  EXPECT_FALSE(IsCustomDataType(wide_holder));
  EXPECT_FALSE(IsCustomDataType(nullptr));
  EXPECT_TRUE(IsCustomDataType(number));

  std::shared_ptr<plx::serialization::IDataHolder> out = json_holder;
  ASSERT_TRUE(ConvertDataToJson(nullptr, out));
  EXPECT_EQ(out, nullptr);
  ASSERT_TRUE(ConvertDataToJson(number, out));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetData().GetTypeName(), "json");
  const Json::Value* envelope = plx::serialization::impl::AccessJsonData(out);
  ASSERT_NE(envelope, nullptr);
  EXPECT_EQ((*envelope)["type"].asString(), "int32");
  EXPECT_EQ((*envelope)["data"], Json::Value(9));
}

}  // namespace
