#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/log/tests/recording_logger.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "framework/serialization/json/json_data.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "routing/client/client.h"
#include "routing/module/enumerate_handlers.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::enumerate_handlers;
using plx::testing::machine_test;

class Client : public machine_test {};

TEST_F(Client, RoutingParametersAreFormattedAndLookedUp) {
  const routing_parameters parameters = {{"b", {5, "x"}}, {"a", {-1, ""}}};
  EXPECT_EQ(FormatRoutingParameters(parameters), "a= text: '', number: -1; b= text: 'x', number: 5");
  EXPECT_EQ(FormatRoutingParameters({}), "");
  EXPECT_EQ(GetRoutingParameter(parameters, "b"), (std::pair<std::string, routing_parameter_value>{"b", {5, "x"}}));
  EXPECT_EQ(GetRoutingParameter(parameters, "c"), (std::pair<std::string, routing_parameter_value>{}));
}

TEST_F(Client, DescriptionsFallBackToTheModulesFile) {
  EXPECT_EQ(HandlerDescriptionOrModule("mine"), "mine");
  const std::string module = HandlerDescriptionOrModule("");
  EXPECT_TRUE(module.starts_with("Module: ")) << module;
  EXPECT_GT(module.size(), std::string("Module: ").size()) << module;
}

TEST_F(Client, RequestJsonOnAnUnhandledPathNamesThePathWithItsSuffix) {
  try {
    RequestJson("p");
    ADD_FAILURE() << "no error";
  } catch (const request_was_not_processed& e) {
    EXPECT_STREQ(e.what(), "Request 'p#get_json' was not processed. Routing parameters: ");
  }
}

TEST_F(Client, JsonRequestsPassJsonAndNullForOtherData) {
  const auto json_answer = RegisterRequestHandler(
      "json", [](const std::string&, const const_data_ptr& input, data_ptr& output, data_ptr&, const routing_parameters&) {
        Json::Value* value = plx::serialization::CreateJsonData(output);
        const Json::Value* in = plx::serialization::impl::AccessJsonData(input);
        *value = (in ? (*in)["x"].asInt() : 0) + 1;
        return true;
      });
  const auto text_answer = RegisterRequestHandler(
      "text", [](const std::string&, const const_data_ptr&, data_ptr& output, data_ptr&, const routing_parameters&) {
        output = MakeStringData("not json");
        return true;
      });
  Json::Value input(Json::objectValue);
  input["x"] = 41;
  Json::Value output;
  Json::Value error = "untouched";
  EXPECT_TRUE(SendJsonRequest("json", input, output, error, {}));
  EXPECT_EQ(output, Json::Value(42));
  EXPECT_TRUE(error.isNull());
  EXPECT_TRUE(SendJsonRequest("text", input, output, error, {}));
  EXPECT_TRUE(output.isNull());
  EXPECT_EQ(RequestJsonData("json", {}).isNull(), false);
}

TEST_F(Client, RequestJsonDataRaisesByWhatCameBack) {
  const auto failing = RegisterRequestHandler(
      "failing", [](const std::string&, const const_data_ptr&, data_ptr&, data_ptr& error, const routing_parameters&) {
        error = MakeStringData("bad");
        return true;
      });
  const auto silent = RegisterRequestHandler("silent", [](auto&&...) { return true; });
  EXPECT_THROW(RequestJsonData("failing", {}), request_error);
  try {
    RequestJsonData("silent", {});
    ADD_FAILURE() << "no error";
  } catch (const no_output_data& e) {
    EXPECT_STREQ(e.what(), "Request silent: 'json' data type expected but no data returned.");
  }
}

TEST_F(Client, ExceptionsBecomeJsonAnswers) {
  Json::Value answer;
  ExceptionToJson(answer, std::runtime_error("plain"));
  EXPECT_EQ(answer["type"], "exception");
  EXPECT_EQ(answer["exception"]["errorMessage"], "plain");
  EXPECT_TRUE(answer["exception"]["type"].isString());
  EXPECT_FALSE(answer["exception"].isMember("code"));

  ExceptionToJson(answer, plx::exceptions::error(5, "framework"));
  EXPECT_EQ(answer["exception"]["code"], 5);
  EXPECT_EQ(answer["exception"]["errorMessage"], "framework");

  CanceledExceptionToJson(answer);
  EXPECT_EQ(answer["exception"]["type"], "canceled_exception");
  EXPECT_EQ(answer["exception"]["errorMessage"], "canceled");
  EXPECT_FALSE(answer["exception"].isMember("code"));
}

TEST_F(Client, TypedErrorsCarryTheirTexts) {
  const routing_parameters parameters = {{"k", {1, ""}}};
  EXPECT_STREQ(unexpected_data_type("Request", "p", parameters, "int32", "json").what(),
               "Request p: 'json' data type expected but 'int32' returned.");
  EXPECT_STREQ(data_type_not_registered("Event", "p", parameters, "t").what(), "Event p: 't' data type is not registered.");
  const request_error copy = request_error("p", parameters, nullptr);
  EXPECT_STREQ(copy.what(), "Request handler failed with error.");
  EXPECT_EQ(copy.parameters(), parameters);
  EXPECT_EQ(copy.code(), -1);
}

TEST_F(Client, TextComesOutOfStringAndWideStringHolders) {
  std::wstring buffer;
  const auto narrow = MakeStringData("t\xC3\xA9");
  ASSERT_NE(DataToString(narrow, buffer), nullptr);
  EXPECT_EQ(buffer, L"t\u00e9");
  auto wide = plx::serialization::BinSerialization()->CreateData("wstring");
  plx::serialization::DataAs<plx::serialization::wstring_data_t>(*wide)->SetValue(L"w");
  EXPECT_EQ(DataToString(wide, buffer), nullptr);
  ASSERT_NE(DataToWideString(wide, buffer), nullptr);
  EXPECT_EQ(buffer, L"w");
  EXPECT_EQ(DataToWideString(nullptr, buffer), nullptr);
  EXPECT_EQ(SplitPathList("a;;b;"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(MakePublicEndpointName(L"prod"), L"prod-public-endpoint");
}

TEST_F(Client, EnumerateHandlers2ListsNamedRoutingsInCreationOrder) {
  const auto main = RegisterEventHandler("main.event", [](auto&&...) {}, "main handler");
  const auto second = GetEventRoutingFor("second")->RegisterEventHandler(nullptr, "s", nullptr, [](auto&&...) {}, "s");
  const auto first = GetEventRoutingFor("first")->RegisterEventHandler(nullptr, "f", nullptr, [](auto&&...) {}, "f");
  const auto request = RegisterRequestHandler("r", [](auto&&...) { return false; }, "r");
  data_ptr output;
  data_ptr error;
  ASSERT_TRUE(SendRequest("event_routing.enumerate_handlers2", nullptr, output, error, {}));
  ASSERT_TRUE(output);
  EXPECT_EQ(output->GetData().GetTypeName(), k_enumerate_answer_2_type);
  const auto& answer = plx::serialization::DataAs<plx::serialization::ConcreteData<enumerate_answer_2>>(*output)->Value();
  ASSERT_EQ(answer.first.size(), 5u);
  EXPECT_EQ(answer.first[0].channelId, "");
  EXPECT_EQ(answer.first[0].handlers, (std::vector<handler_entry>{{"main.event", "main handler"}}));
  EXPECT_EQ(answer.first[1].channelId, "second");
  EXPECT_EQ(answer.first[2].channelId, "first");
  EXPECT_EQ(answer.first[2].handlers, (std::vector<handler_entry>{{"f", "f"}}));
  EXPECT_EQ(answer.first[3].type, handler_type::request);
  EXPECT_EQ(answer.first[3].handlers, (std::vector<handler_entry>{{"r", "r"}}));
  EXPECT_EQ(answer.first[4].type, handler_type::drifton);

  // The same answer in JSON, and read back from it.
  const Json::Value json = plx::serialization::JsonConversion()->DataToJson(output);
  ASSERT_TRUE(json["data"].isArray());
  EXPECT_EQ(json["data"][0][1]["channelId"], "second");
  EXPECT_EQ(json["data"][0][1]["type"]["name"], "event");
  EXPECT_EQ(json["data"][1], Json::Value(Json::arrayValue));
  const auto back = plx::serialization::JsonConversion()->DataFromJson(json, true);
  ASSERT_TRUE(back);
  EXPECT_EQ(plx::serialization::DataAs<plx::serialization::ConcreteData<enumerate_answer_2>>(*back)->Value(), answer);

  // Binary: read back equal; a list count beyond the bytes fails with the framework's container error.
  const std::uint8_t* bytes = nullptr;
  const std::size_t size = output->GetData().GetSerializedData(&bytes);
  auto copy = plx::serialization::BinSerialization()->CreateData(k_enumerate_answer_2_type);
  copy->GetData().SetSerializedData(bytes, size);
  EXPECT_EQ(plx::serialization::DataAs<plx::serialization::ConcreteData<enumerate_answer_2>>(*copy)->Value(), answer);
  const std::uint8_t overlong[] = {0xFF, 0, 0, 0};
  copy->GetData().SetSerializedData(overlong, sizeof overlong);
  try {
    plx::serialization::DataAs<plx::serialization::ConcreteData<enumerate_answer_2>>(*copy)->Value();
    ADD_FAILURE() << "no error";
  } catch (const plx::exceptions::error& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid container size"), std::string::npos) << e.what();
  }
}

TEST_F(Client, EnumerateHandlersAnswersEventsRequestsAndDriftons) {
  const auto drifton = RegisterDriftonHandler("d.*", [](auto&&...) {}, "drifton");
  data_ptr output;
  data_ptr error;
  ASSERT_TRUE(SendRequest("event_routing.enumerate_handlers", nullptr, output, error, {}));
  const auto& answer = plx::serialization::DataAs<plx::serialization::ConcreteData<enumerate_answer>>(*output)->Value();
  ASSERT_EQ(answer.first.size(), 3u);
  EXPECT_EQ(answer.first[0].type, handler_type::event);
  EXPECT_EQ(answer.first[1].type, handler_type::request);
  EXPECT_EQ(answer.first[2].handlers, (std::vector<handler_entry>{{"d.*", "drifton"}}));
  // The module's own handlers are fallbacks, which the request list leaves out.
  EXPECT_TRUE(answer.first[1].handlers.empty());
  // Another input than the empty tuple leaves the request to other handlers.
  data_ptr other;
  EXPECT_FALSE(SendRequest("event_routing.enumerate_handlers", MakeStringData("x"), other, error,
                           {{"supress_not_processed_exception", {}}}));
  EXPECT_FALSE(other);
}

}  // namespace
