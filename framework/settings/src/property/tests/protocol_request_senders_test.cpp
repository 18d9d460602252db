// The settings requests against handlers registered on this process's bus: what the server's code makes of
// each sender, the enumeration's appending, and the bus exceptions that leave the senders.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/settings/src/property/dispatcher/property_dispatcher.h"
#include "framework/settings/src/property/protocol/request_sender.h"
#include "routing/client/client.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/typed_request_handler.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::settings;
using plx::event_routing::const_data_ptr;
using plx::event_routing::data_ptr;
using plx::event_routing::routing_parameters;

class ProtocolRequestSenders : public plx::testing::machine_test {};

// A holder of `value` made by the registry under its registered name.
template <class T>
data_ptr holder_with(const T& value) {
  EnsureRequestTypeRegistered<T>();
  data_ptr holder = plx::serialization::BinSerialization()->CreateData(plx::serialization::registered_type_name<T>());
  plx::serialization::DataAs<plx::serialization::ConcreteData<T>>(*holder)->SetValue(value);
  return holder;
}

// Answers `path` with `answer`, keeping what the handler received.
template <class In>
plx::event_routing::cookie_ptr answer(const char* path, std::function<data_ptr()> answer, In& received) {
  return plx::testing::answer_typed_request<In>(path, std::move(answer), received);
}

TEST_F(ProtocolRequestSenders, WritesAndDeletesReturnTheServersCode) {
  SetPropertyInput written;
  const auto set = answer<SetPropertyInput>(
      k_set_property_variant_request, [] { return holder_with(SettingsErrorCodeOutput{5}); }, written);
  EXPECT_EQ(PropertyDispatcher::SendSetPropertyVariant(PropertyPath(L"pxcfg://settings/Common/A"), true), 5);
  EXPECT_EQ(written, (SetPropertyInput{L"pxcfg://settings/Common/A", true}));
  EXPECT_EQ(written.value.index(), 1u) << "a boolean travels as kind 1";

  PropertyPathInput deleted;
  const auto del = answer<PropertyPathInput>(
      k_delete_property_request, [] { return holder_with(SettingsErrorCodeOutput{0}); }, deleted);
  EXPECT_EQ(PropertyDispatcher::SendDeleteProperty(L"pxcfg://settings/Common/B"), 0);
  EXPECT_EQ(deleted.path, L"pxcfg://settings/Common/B");
}

TEST_F(ProtocolRequestSenders, TheEnumerationAppendsOnlyOnSuccessInReplyOrder) {
  EnumeratePropertiesOutput reply{{L"pxcfg://settings/S/c", L"pxcfg://settings/S/a", L"pxcfg://settings/S/b"}, 5};
  PropertyPathInput asked;
  const auto cookie = answer<PropertyPathInput>(
      k_enumerate_properties_request, [&] { return holder_with(reply); }, asked);
  std::vector<PropertyPath> paths = {PropertyPath(L"pxcfg://settings/Old/x")};
  EXPECT_EQ(PropertyDispatcher::SendEnumerateProperties(PropertyPath(L"pxcfg://settings/S"), paths), 5);
  EXPECT_EQ(asked.path, L"pxcfg://settings/S");
  ASSERT_EQ(paths.size(), 1u) << "code 5 appends nothing";

  reply.error_code = 0;
  EXPECT_EQ(PropertyDispatcher::SendEnumerateProperties(PropertyPath(L"pxcfg://settings/S"), paths), 0);
  std::vector<std::wstring> texts;
  for (const PropertyPath& path : paths) texts.push_back(path.Text());
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"pxcfg://settings/Old/x", L"pxcfg://settings/S/c",
                                              L"pxcfg://settings/S/a", L"pxcfg://settings/S/b"}));
}

TEST_F(ProtocolRequestSenders, TheTypedSenderDecodesTheReplyOfAReadRequest) {
  GetPropertyOrDefaultInput asked;
  const auto cookie = answer<GetPropertyOrDefaultInput>(
      k_get_string_request, [] { return holder_with(GetPropertyOrDefaultStringOutput{L"v\U0001F600", 0}); }, asked);
  const auto reply = SendTypedRequest<GetPropertyOrDefaultInput, GetPropertyOrDefaultStringOutput>(
      k_get_string_request, GetPropertyOrDefaultInput{L"pxcfg://settings/Common/T"});
  EXPECT_EQ(reply, (GetPropertyOrDefaultStringOutput{L"v\U0001F600", 0}));
  EXPECT_EQ(asked.path, L"pxcfg://settings/Common/T");
}

TEST_F(ProtocolRequestSenders, FailedRequestsRaiseTheBusExceptions) {
  const PropertyPath path(L"pxcfg://settings/Common/A");
  std::vector<PropertyPath> paths;
  // No handler at all.
  EXPECT_THROW(PropertyDispatcher::SendSetPropertyVariant(path, std::int32_t{1}),
               plx::event_routing::request_was_not_processed);

  // A reply of another type.
  PropertyPathInput asked;
  auto cookie = answer<PropertyPathInput>(
      k_enumerate_properties_request, [] { return holder_with(SettingsErrorCodeOutput{0}); }, asked);
  try {
    PropertyDispatcher::SendEnumerateProperties(path, paths);
    ADD_FAILURE() << "accepted";
  } catch (const plx::event_routing::unexpected_data_type& e) {
    EXPECT_EQ(e.actual_type(), "struct plx::settings::SettingsErrorCodeOutput");
    EXPECT_EQ(e.expected_type(), "struct plx::settings::EnumeratePropertiesOutput");
    EXPECT_EQ(e.path(), k_enumerate_properties_request);
  }

  // No output.
  cookie = answer<PropertyPathInput>(k_delete_property_request, [] { return data_ptr(); }, asked);
  try {
    PropertyDispatcher::SendDeleteProperty(L"pxcfg://settings/Common/A");
    ADD_FAILURE() << "accepted";
  } catch (const plx::event_routing::no_output_data& e) {
    EXPECT_EQ(e.expected_type(), "struct plx::settings::SettingsErrorCodeOutput");
  }

  // A handler that fails.
  cookie = plx::event_routing::RegisterRequestHandler(
      k_set_property_variant_request,
      [](const std::string&, const const_data_ptr&, data_ptr&, data_ptr& error, const routing_parameters&) {
        error = plx::event_routing::MakeStringData("failed");
        return true;
      });
  try {
    PropertyDispatcher::SendSetPropertyVariant(path, std::int32_t{1});
    ADD_FAILURE() << "accepted";
  } catch (const plx::event_routing::request_error& e) {
    ASSERT_TRUE(e.error_data());
    EXPECT_EQ(e.error_data()->GetData().GetTypeName(), "string");
  }
  EXPECT_TRUE(paths.empty());
}

}  // namespace
