// The settings service's three bus requests: the records' binary and JSON forms and registered names, and
// the senders against handlers of this process's bus answering typed, bare JSON or enveloped JSON data, or
// failing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <json/json.h>

#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/binary/blob_streams.h"
#include "framework/serialization/json/json_data.h"
#include "framework/settings/src/property/protocol/records.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "settings/product/service/client_shutdown.h"
#include "settings/product/service/service_requests.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/typed_request_handler.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace rpc = plx::projects::settings_av::rpc;
using plx::event_routing::const_data_ptr;
using plx::event_routing::data_ptr;
using plx::event_routing::routing_parameters;
using plx::serialization::blob;
using plx::serialization::optional;

template <class T>
blob binary_of(const T& value) {
  plx::serialization::out_blob_stream out;
  Serialize(out, value);
  return out.TakeBlob();
}

template <class T>
T from_binary(const blob& bytes) {
  plx::serialization::in_blob_ref_stream in(bytes);
  T value{};
  Deserialize(in, value);
  return value;
}

template <class T>
std::string json_of(const T& value) {
  Json::Value out;
  ToJson(out, value);
  Json::FastWriter writer;
  writer.omitEndingLineFeed();
  return writer.write(out);
}

Json::Value parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

// The text as the JSON writer writes what it reads.
std::string normalized(const std::string& text) {
  Json::FastWriter writer;
  writer.omitEndingLineFeed();
  return writer.write(parse(text));
}

blob utf16(const std::string& ascii) {
  blob out;
  for (char c : ascii) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

blob concat(std::initializer_list<blob> parts) {
  blob out;
  for (const blob& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(ServiceRecords, BinaryAndJsonFormsAsATable) {
  const rpc::EnumeratePropertiesRequest enumerate{
      {plx::settings::ConfigurationStore, L"settings", L"Common", optional<rpc::WStringList>(rpc::WStringList{})}};
  const blob enumerate_bytes = concat({{1, 0, 0, 0}, {8, 0, 0, 0}, utf16("settings"), {6, 0, 0, 0}, utf16("Common"),
                                       {1}, {0, 0, 0, 0}});
  ASSERT_EQ(enumerate_bytes.size(), 45u);
  const rpc::GetPropertyBlobRequest get{{plx::settings::RegistryStore, L"r", L"s", L"k", optional<rpc::Blob>()}};
  const rpc::GetPropertyBlobAnswer got{7, {{}, {}, {}, {}, optional<rpc::Blob>(rpc::Blob{1, 2, 255})}};
  const rpc::SetPropertyBlobRequest set{{plx::settings::IniFileStore, L"l", L"\u00e9", L"k", {9}}};
  const rpc::EnumeratePropertiesAnswer listed{0, {{}, {}, {}, optional<rpc::WStringList>(rpc::WStringList{L"a", L"b"})}};
  struct form {
    std::string what;
    blob bytes;
    blob expected_bytes;
    std::string json;
    std::string expected_json;
  };
  const form forms[] = {
      {"enumerate request", binary_of(enumerate), enumerate_bytes, json_of(enumerate), R"([1,"settings","Common",[]])"},
      {"set blob answer", binary_of(rpc::SetPropertyBlobAnswer{}), {0, 0, 0, 0}, json_of(rpc::SetPropertyBlobAnswer{}),
       "[0,[null,null,null,null,null]]"},
      {"empty optional", binary_of(optional<rpc::Blob>()), {0}, json_of(optional<rpc::Blob>()), "null"},
      {"get request, no blob", binary_of(get),
       concat({{3, 0, 0, 0}, {1, 0, 0, 0}, utf16("r"), {1, 0, 0, 0}, utf16("s"), {1, 0, 0, 0}, utf16("k"), {0}}),
       json_of(get), R"([3,"r","s","k",null])"},
      {"get answer", binary_of(got), {7, 0, 0, 0, 1, 3, 0, 0, 0, 1, 2, 255}, json_of(got),
       "[7,[null,null,null,null,[1,2,255]]]"},
      {"set request", binary_of(set),
       concat({{4, 0, 0, 0}, {1, 0, 0, 0}, utf16("l"), {1, 0, 0, 0}, {0xE9, 0}, {1, 0, 0, 0}, utf16("k"), {1, 0, 0, 0, 9}}),
       json_of(set), "[4,\"l\",\"\xC3\xA9\",\"k\",[9]]"},
      {"enumerate answer", binary_of(listed), concat({{0, 0, 0, 0, 1, 2, 0, 0, 0}, {1, 0, 0, 0}, utf16("a"), {1, 0, 0, 0},
                                                      utf16("b")}),
       json_of(listed), R"([0,[null,null,null,["a","b"]]])"},
  };
  for (const form& f : forms) {
    EXPECT_EQ(f.bytes, f.expected_bytes) << f.what;
    EXPECT_EQ(f.json, normalized(f.expected_json)) << f.what;
  }
  // Each reads back from both forms.
  EXPECT_EQ(from_binary<rpc::EnumeratePropertiesRequest>(enumerate_bytes), enumerate);
  EXPECT_EQ(from_binary<rpc::GetPropertyBlobAnswer>(binary_of(got)), got);
  EXPECT_EQ(from_binary<rpc::SetPropertyBlobRequest>(binary_of(set)), set);
  EXPECT_EQ(from_binary<rpc::EnumeratePropertiesAnswer>(binary_of(listed)), listed);
  rpc::GetPropertyBlobAnswer read;
  FromJson(parse(json_of(got)), read);
  EXPECT_EQ(read, got);
  rpc::SetPropertyBlobRequest read_set;
  FromJson(parse(json_of(set)), read_set);
  EXPECT_EQ(read_set, set);
}

TEST(ServiceRecords, MalformedFormsFailWithTheirReadingErrors) {
  struct malformed {
    std::string json;
    std::string error;
  };
  const malformed cases[] = {
      {"[0,[null,null,null,null]]", "plx::serialization::FromJson: Array size is not he same as tuple size."},
      {"[0,[null,null,null,null,null],1]", "plx::serialization::FromJson: Array size should be exactly 2."},
      {"{}", "plx::serialization::FromJson: Array value expected."},
      {"[0,[null,null,null,null,[1,256]]]", "plx::serialization::FromJson: Numeric value overflow."},
      {"[0,[null,null,null,null,[\"x\"]]]", "plx::serialization::FromJson: Numeric value expected."},
  };
  for (const malformed& c : cases) {
    rpc::GetPropertyBlobAnswer answer;
    try {
      FromJson(parse(c.json), answer);
      ADD_FAILURE() << c.json << " was read";
    } catch (const plx::exceptions::error& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.json;
    }
  }
  // An ignored place is not read, whatever it holds.
  rpc::GetPropertyBlobAnswer answer;
  FromJson(parse(R"([3,[1,"x",{},[],null]])"), answer);
  EXPECT_EQ(answer.status, 3u);
  EXPECT_FALSE(std::get<4>(answer.places).has_value());

  // Binary: a presence byte other than 0 and 1, and a count beyond the bytes.
  EXPECT_THROW(from_binary<rpc::GetPropertyBlobAnswer>({0, 0, 0, 0, 2}), plx::exceptions::error);
  // The stream's "Missing data".
  EXPECT_ANY_THROW(from_binary<rpc::GetPropertyBlobAnswer>({0, 0, 0, 0, 1, 9, 0, 0, 0, 1}));
  EXPECT_ANY_THROW(from_binary<rpc::SetPropertyBlobAnswer>({0, 0}));
}

TEST(ServiceRecords, TheSixRegisteredNamesAreExact) {
  const std::string w = "class std::basic_string<wchar_t,struct std::char_traits<wchar_t>,class std::allocator<wchar_t> >";
  const std::string bytes = "class std::vector<enum std::byte,class std::allocator<enum std::byte> >";
  const std::string list = "class std::vector<" + w + ",class std::allocator<" + w + " > >";
  const std::string ig = "struct std::_Ignore const ";
  const std::string head = "class std::tuple<enum plx::settings::StoreType," + w + "," + w + ",";
  const std::pair<std::string, std::string> names[] = {
      {plx::serialization::registered_type_name<rpc::SetPropertyBlobRequest>(), head + w + "," + bytes + " >"},
      {plx::serialization::registered_type_name<rpc::SetPropertyBlobAnswer>(),
       "struct std::pair<unsigned long,class std::tuple<" + ig + "," + ig + "," + ig + "," + ig + "," + ig + "> >"},
      {plx::serialization::registered_type_name<rpc::GetPropertyBlobRequest>(),
       head + w + ",class plx::serialization::optional<" + bytes + " > >"},
      {plx::serialization::registered_type_name<rpc::GetPropertyBlobAnswer>(),
       "struct std::pair<unsigned long,class std::tuple<" + ig + "," + ig + "," + ig + "," + ig +
           ",class plx::serialization::optional<" + bytes + " > > >"},
      {plx::serialization::registered_type_name<rpc::EnumeratePropertiesRequest>(),
       head + "class plx::serialization::optional<" + list + " > >"},
      {plx::serialization::registered_type_name<rpc::EnumeratePropertiesAnswer>(),
       "struct std::pair<unsigned long,class std::tuple<" + ig + "," + ig + "," + ig +
           ",class plx::serialization::optional<" + list + " > > >"},
  };
  for (const auto& [registered, expected] : names) EXPECT_EQ(registered, expected);
  // One literal in full, as the service's side spells it.
  EXPECT_EQ(names[1].first,
            "struct std::pair<unsigned long,class std::tuple<struct std::_Ignore const ,struct std::_Ignore const ,"
            "struct std::_Ignore const ,struct std::_Ignore const ,struct std::_Ignore const > >");
}

class ServiceRequests : public plx::testing::machine_test {};

// The code of the bus's exceptions, as a last error.
constexpr DWORD k_bus = 0xFFFFFFFF;

template <class In>
plx::event_routing::cookie_ptr answer_with(const char* path, std::function<data_ptr()> answer, In& received) {
  return plx::testing::answer_typed_request<In>(path, std::move(answer), received);
}

data_ptr json_holder(const std::string& text) { return plx::serialization::impl::JsonDataFromJson(parse(text)); }

template <class T>
data_ptr typed_holder(const T& value) {
  plx::settings::EnsureRequestTypeRegistered<T>();
  data_ptr holder = plx::serialization::BinSerialization()->CreateData(plx::serialization::registered_type_name<T>());
  plx::serialization::DataAs<plx::serialization::ConcreteData<T>>(*holder)->SetValue(value);
  return holder;
}

TEST_F(ServiceRequests, TheBlobReadTakesTypedBareAndEnvelopedAnswersAndRefusesTheRest) {
  const std::string answer_name = plx::serialization::registered_type_name<rpc::GetPropertyBlobAnswer>();
  struct reply_case {
    std::string what;
    std::function<data_ptr()> reply;
    std::int32_t result;
    rpc::Blob blob_after;
    DWORD last_error = 0;  // of an aborted send: the exception's code (the bus's are -1)
  };
  const reply_case cases[] = {
      {"bare JSON with a blob", [] { return json_holder("[0,[null,null,null,null,[1,2,3]]]"); }, 0, {1, 2, 3}},
      {"bare JSON without", [] { return json_holder("[0,[null,null,null,null,null]]"); }, 0, {7, 7}},
      {"a status", [] { return json_holder("[3567,[null,null,null,null,[4]]]"); }, 3567, {4}},
      {"an envelope of the type",
       [&] {
         return json_holder(R"({"type":")" + answer_name + R"(","data":[0,[null,null,null,null,[5]]]})");
       },
       0, {5}},
      {"typed", [] { return typed_holder(rpc::GetPropertyBlobAnswer{2, {{}, {}, {}, {}, rpc::Blob{6}}}); }, 2, {6}},
      {"a tuple one short", [] { return json_holder("[0,[null,null,null,null]]"); }, rpc::k_request_aborted, {7, 7}, 4},
      {"an envelope of another type",
       [] { return json_holder(R"({"type":"int32","data":[0,[null,null,null,null,[5]]]})"); }, rpc::k_request_aborted,
       {7, 7}, k_bus},
      {"a typed answer of another type", [] { return typed_holder(plx::settings::SettingsErrorCodeOutput{0}); },
       rpc::k_request_aborted, {7, 7}, k_bus},
      {"JSON null", [] { return json_holder("null"); }, rpc::k_request_aborted, {7, 7}, k_bus},
      {"no output", [] { return data_ptr(); }, rpc::k_request_aborted, {7, 7}, k_bus},
  };
  for (const reply_case& c : cases) {
    rpc::GetPropertyBlobRequest received;
    const auto cookie = answer_with<rpc::GetPropertyBlobRequest>(rpc::k_get_property_blob_request, c.reply, received);
    rpc::Blob blob{7, 7};
    SetLastError(0);
    EXPECT_EQ(rpc::SendGetPropertyBlob(plx::settings::ConfigurationStore, L"settings", L"Common", L"Key", blob),
              c.result)
        << c.what;
    EXPECT_EQ(blob, c.blob_after) << c.what;
    EXPECT_EQ(received, (rpc::GetPropertyBlobRequest{{plx::settings::ConfigurationStore, L"settings", L"Common", L"Key",
                                                      optional<rpc::Blob>(rpc::Blob{7, 7})}}))
        << c.what;
    if (c.result == rpc::k_request_aborted) {
      EXPECT_EQ(GetLastError(), c.last_error) << c.what;
    }
  }
}

TEST_F(ServiceRequests, WritesAndListingsCarryTheirPlacesAndAFailedSendAborts) {
  rpc::SetPropertyBlobRequest written;
  auto cookie = answer_with<rpc::SetPropertyBlobRequest>(
      rpc::k_set_property_blob_request, [] { return json_holder("[5,[null,null,null,null,null]]"); }, written);
  EXPECT_EQ(rpc::SendSetPropertyBlob(plx::settings::RegistryStore, L"loc", L"sec", L"k", {1, 0, 2}), 5);
  EXPECT_EQ(written, (rpc::SetPropertyBlobRequest{{plx::settings::RegistryStore, L"loc", L"sec", L"k", {1, 0, 2}}}));
  cookie.reset();

  rpc::EnumeratePropertiesRequest asked;
  cookie = answer_with<rpc::EnumeratePropertiesRequest>(
      rpc::k_enumerate_properties_request, [] { return json_holder(R"([0,[null,null,null,["p1","p2"]]])"); }, asked);
  rpc::WStringList paths{L"old"};
  EXPECT_EQ(rpc::SendEnumerateProperties(plx::settings::ConfigurationStore, L"settings", L"Common", paths), 0);
  EXPECT_EQ(paths, (rpc::WStringList{L"p1", L"p2"}));
  EXPECT_EQ(binary_of(asked).size(), 45u) << "an empty list, present";
  cookie.reset();

  // Nobody answers: the bus's exception, its code as last error.
  SetLastError(0);
  paths = {L"kept"};
  EXPECT_EQ(rpc::SendEnumerateProperties(plx::settings::ConfigurationStore, L"settings", L"Common", paths),
            rpc::k_request_aborted);
  EXPECT_EQ(GetLastError(), k_bus);
  EXPECT_EQ(paths, (rpc::WStringList{L"kept"}));

  // A handler's error holder.
  cookie = plx::event_routing::RegisterRequestHandler(
      rpc::k_set_property_blob_request,
      [](const std::string&, const const_data_ptr&, data_ptr&, data_ptr& error, const routing_parameters&) {
        error = json_holder(R"({"type":"exception","exception":{"type":"x","errorMessage":"refused","code":5}})");
        return true;
      });
  SetLastError(0);
  EXPECT_EQ(rpc::SendSetPropertyBlob(plx::settings::ConfigurationStore, L"a", L"b", L"c", {}), rpc::k_request_aborted);
  EXPECT_EQ(GetLastError(), k_bus);
}

// Last: the flag stays set for the rest of the process.
TEST_F(ServiceRequests, ZAfterTheClientsShutdownNothingIsSent) {
  bool sent = false;
  const auto cookie = plx::event_routing::RegisterRequestHandler(
      rpc::k_set_property_blob_request,
      [&](const std::string&, const const_data_ptr&, data_ptr& output, data_ptr&, const routing_parameters&) {
        sent = true;
        output = json_holder("[0,[null,null,null,null,null]]");
        return true;
      });
  EXPECT_EQ(rpc::SendSetPropertyBlob(plx::settings::ConfigurationStore, L"a", L"b", L"c", {}), 0);
  EXPECT_TRUE(sent);
  sent = false;
  rpc::SetClientShutDown();
  SetLastError(0);
  EXPECT_EQ(rpc::SendSetPropertyBlob(plx::settings::ConfigurationStore, L"a", L"b", L"c", {}), rpc::k_request_aborted);
  EXPECT_EQ(GetLastError(), 1115u);
  EXPECT_FALSE(sent);
}

}  // namespace
