// The enumeration drifton's endpoint list: its JSON and binary forms and the drifton's handler.
#include <gtest/gtest.h>

#include <string>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/registrations/registrations.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "routing/client/client.h"
#include "routing/client/errors.h"
#include "routing/module/endpoint_list_drifton.h"
#include "routing/module/enumerate_handlers.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::enumerate_handlers;
using holder = plx::serialization::ConcreteData<endpoint_list>;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

class EndpointList : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    RegisterEndpointListType(types_);
  }
  plx::tasklib::registrations types_;
};

TEST_F(EndpointList, JsonFormsOfTheListAndItsHandlerTypes) {
  endpoint_list list;
  list.endpoints.push_back({"mervik 4321",
                            {{handler_type::request, {{"plx.mervik.close", "engine(12)"}}},
                             {static_cast<handler_type>(7), {}}}});
  Json::Value json;
  ToJson(json, list);
  const std::string expected =
      R"({"endpoints":[{"endpoint_name":"mervik 4321","handler_lists":[)"
      R"js({"type":{"value":2,"name":"request"},"handlers":[{"path":"plx.mervik.close","description":"engine(12)"}]},)js"
      R"({"type":{"value":7},"handlers":[]}]}]})";
  EXPECT_EQ(json, Parse(expected));
  list.endpoints[0].handler_lists.pop_back();  // the framework reads only the table's numbers back
  ToJson(json, list);
  endpoint_list back;
  FromJson(json, back);
  EXPECT_EQ(back, list);

  struct Case {
    const char* json;
    handler_type type;
  };
  const Case types[] = {
      {R"(2)", handler_type::request},
      {R"("request")", handler_type::request},
      {R"({"name":"event"})", handler_type::event},
      {R"({"value":3,"name":"event"})", handler_type::drifton},
  };
  for (const Case& c : types) {
    SCOPED_TRACE(c.json);
    endpoint_list read;
    FromJson(Parse(std::string(R"({"endpoints":[{"endpoint_name":"e","handler_lists":[{"type":)") + c.json +
                   R"(,"handlers":[]}]}]})"),
             read);
    ASSERT_EQ(read.endpoints.size(), 1u);
    ASSERT_EQ(read.endpoints[0].handler_lists.size(), 1u);
    EXPECT_EQ(read.endpoints[0].handler_lists[0].type, c.type);
  }
}

TEST_F(EndpointList, MalformedJsonIsRefusedWithTheMembersError) {
  const std::string prefix = "plx::serialization::impl::EnumConversionMaps<enum "
                             "plx::event_routing::enumerate_handlers::handler_type>::";
  struct Case {
    const char* json;
    std::string error;  // empty: read as an empty list
  };
  const Case cases[] = {
      {R"({})", ""},
      {R"({"endpoints":null})", ""},
      {R"({"endpoints":[{"endpoint_name":"e"}]})", ""},
      {R"({"endpoints":{}})", "Array value expected."},
      {R"({"endpoints":[{"handler_lists":[]}]})", "Error parsing 'endpoint_name' member"},
      {R"({"endpoints":[{"endpoint_name":"e","handler_lists":[{"type":"bogus","handlers":[]}]}]})",
       prefix + "FromString: unknown enum name."},
      {R"({"endpoints":[{"endpoint_name":"e","handler_lists":[{"type":true,"handlers":[]}]}]})",
       prefix + "EnumFromJson: Object value expected."},
      {R"({"endpoints":[{"endpoint_name":"e","handler_lists":[{"type":{},"handlers":[]}]}]})",
       prefix + "EnumFromJson: Neither 'value' nor 'name' is member of JSON value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    endpoint_list read;
    try {
      FromJson(Parse(c.json), read);
      EXPECT_TRUE(c.error.empty());
      if (c.error.empty() && !read.endpoints.empty()) {
        EXPECT_TRUE(read.endpoints[0].handler_lists.empty());
      }
    } catch (const std::exception& e) {
      EXPECT_FALSE(c.error.empty()) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

TEST_F(EndpointList, BinaryFormRoundTripsAndRefusesACountBeyondTheBytes) {
  endpoint_list list;
  list.endpoints.push_back({"a", {{handler_type::event, {{"x.y", "d"}}}, {handler_type::drifton, {}}}});
  list.endpoints.push_back({"b", {}});
  auto made = plx::serialization::BinSerialization()->CreateData(endpoint_list::data_type_name);
  ASSERT_TRUE(made);
  plx::serialization::DataAs<holder>(*made)->SetValue(list);
  const std::uint8_t* bytes = nullptr;
  const std::size_t size = made->GetData().GetSerializedData(&bytes);
  // u32 2; "a": u32 1 + 'a'; u32 2 lists; type 1, u32 1 handler, "x.y", "d"; type 3, u32 0; "b", u32 0.
  EXPECT_EQ(size, 4u + (5 + 4 + (4 + 4 + 7 + 5) + (4 + 4)) + (5 + 4));
  auto copy = plx::serialization::BinSerialization()->CreateData(endpoint_list::data_type_name);
  copy->GetData().SetSerializedData(bytes, size);
  EXPECT_EQ(plx::serialization::DataAs<holder>(*copy)->Value(), list);

  const std::uint8_t overlong[] = {9, 0, 0, 0, 0, 0, 0, 0};
  copy->GetData().SetSerializedData(overlong, sizeof overlong);
  try {
    plx::serialization::DataAs<holder>(*copy)->Value();
    ADD_FAILURE() << "no error";
  } catch (const plx::exceptions::error& e) {
    EXPECT_NE(std::string(e.what()).find("plx::serialization::DeserializeSeqContainer: Invalid container size: 9"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(EndpointList, TheDriftonAppendsThisProcessOnceUnderTheReceivingEndpoint) {
  const auto request = RegisterRequestHandler("test.request", [](const std::string&, const const_data_ptr&,
                                                                  data_ptr&, data_ptr&, const routing_parameters&) {
    return true;
  }, "test request");
  const auto drifton = RegisterDriftonHandler(k_enumeration_drifton, &DriftonHandler);
  const routing_parameters through = {{"rpc_receiver_endpoint_name", {0, "mervik 1"}}};

  data_ptr output;
  data_ptr error;
  GetDriftonRouting()->SendDrifton(k_enumeration_drifton, nullptr, output, error, through);
  ASSERT_TRUE(output);
  const endpoint_list first = plx::serialization::DataAs<holder>(*output)->Value();
  ASSERT_EQ(first.endpoints.size(), 1u);
  EXPECT_EQ(first.endpoints[0].endpoint_name, "mervik 1");
  ASSERT_EQ(first.endpoints[0].handler_lists.size(), 3u);
  EXPECT_EQ(first.endpoints[0].handler_lists[0].type, handler_type::event);
  EXPECT_EQ(first.endpoints[0].handler_lists[1].type, handler_type::request);
  EXPECT_EQ(first.endpoints[0].handler_lists[2].type, handler_type::drifton);
  const auto& requests = first.endpoints[0].handler_lists[1].handlers;
  EXPECT_NE(std::find(requests.begin(), requests.end(), handler_entry{"test.request", "test request"}),
            requests.end());

  // The same endpoint again adds nothing; another endpoint adds its own entry.
  GetDriftonRouting()->SendDrifton(k_enumeration_drifton, nullptr, output, error, through);
  EXPECT_EQ(plx::serialization::DataAs<holder>(*output)->Value(), first);
  GetDriftonRouting()->SendDrifton(k_enumeration_drifton, nullptr, output, error,
                                   {{"rpc_receiver_endpoint_name", {0, "other"}}});
  EXPECT_EQ(plx::serialization::DataAs<holder>(*output)->Value().endpoints.size(), 2u);

  // Data of another type is refused with the bus's error.
  data_ptr text = MakeStringData("not a list");
  EXPECT_THROW(GetDriftonRouting()->SendDrifton(k_enumeration_drifton, nullptr, text, error, through),
               unexpected_data_type);
}

}  // namespace
