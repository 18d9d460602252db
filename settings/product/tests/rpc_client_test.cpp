// The product service's connector against the service as a real process: each kind of write lands in the
// service's store in the form the service reads, refused conversions send nothing, reads hand back the
// service's status, deletes reach values and sections; the blob and listing requests against handlers of
// this process's bus; and the connector's one reference on the shared binding.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "base/ini/ini_values.h"
#include "base/log/tests/recording_logger.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_data.h"
#include "settings/product/product_plugin_load.h"
#include "settings/product/service/rpc_client.h"
#include "settings/product/service/service_binding.h"
#include "settings/product/service/service_requests.h"
#include "settings/product/tests/service_peer_fixture.h"
#include "tests/support/typed_request_handler.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace av = plx::projects::settings_av::rpc;
using plx::settings::PropertyPath;
using plx::settings_lite::Value;

// Takes the key first because it varies most; MakePropertyPath wants location, section, key, so
// the order is turned round here.
PropertyPath Path(const wchar_t* key, const wchar_t* section = L"Common", const wchar_t* location = L"settings") {
  return plx::settings::MakePropertyPath(plx::settings::ConfigurationStore, location, section, key);
}

// The code of the framework error a call threw, or 0.
template <class Call>
int Thrown(Call&& call) {
  // Sees thrown codes only. A status the call returns, such as 3 for a missing value, is dropped
  // and gives 0, and other exception types pass through.
  try {
    call();
  } catch (const plx::exceptions::detail::base& e) {
    return e.code();
  }
  return 0;
}

class RpcClientTest : public plx::testing::service_peer_test {
 protected:
  void TearDown() override {
    // The client goes first, so its own reference is given back before the binding is released,
    // and both happen before the base fixture's teardown.
    client_.reset();
    av::ReleaseServiceBinding(true);
    service_peer_test::TearDown();
  }
  av::RpcClient& client() { return *client_; }

  std::unique_ptr<plx::settings::IServerConnector> connector_;
  // Made anew for each test, before any service runs; that works because a client takes nothing
  // until its first use.
  std::unique_ptr<av::RpcClient> client_ = std::make_unique<av::RpcClient>();
};

TEST_F(RpcClientTest, TheFactoryOfThePlugInMakesTheClient) {
  plx::settings::ProductSettingsPluginFactories factories;
  plx::projects::settings_av::ProductPluginLoad(&factories);
  ASSERT_NE(factories.create_server_connector, nullptr);
  // The factory fills the pointer it is given and returns a reference to that same pointer, hence
  // the comparison of addresses.
  EXPECT_EQ(&factories.create_server_connector(connector_), &connector_);
  EXPECT_NE(dynamic_cast<av::RpcClient*>(connector_.get()), nullptr);
}

TEST_F(RpcClientTest, WritesOfEachKindLandInTheServicesStoreAsItReadsThem) {
  ASSERT_TRUE(serve());
  // Refused before anything is sent: not even a context is opened.
  EXPECT_NE(Thrown([&] { client().SetPropertyVariant(Path(L"U32"), Value(std::uint32_t{2147483648u})); }), 0);
  // 1 << 63 is one above the largest int64, as 2147483648 in the line before is one above the
  // largest int32: the smallest values that the signed types cannot hold.
  EXPECT_NE(Thrown([&] { client().SetPropertyVariant(Path(L"U64"), Value(std::uint64_t{1} << 63)); }), 0);
  // An empty value is no error: the call reports 0, yet sends nothing, as the count of opened
  // contexts shows.
  EXPECT_EQ(client().SetPropertyVariant(Path(L"Empty"), Value()), 0);
  EXPECT_EQ(opened(), 0);

  struct write_case {
    const wchar_t* key;
    Value value;
    std::function<void(const PropertyPath&)> check;
  };
  const auto int32_is = [&](std::int32_t expected) {
    // `expected` is copied into the returned lambda because the parameter is gone by the time the
    // check runs; the client is reached through the fixture, which outlives it.
    return [&, expected](const PropertyPath& path) {
      std::int32_t value = -1;
      EXPECT_EQ(client().GetPropertyInt32(path, value), 0);
      EXPECT_EQ(value, expected);
    };
  };
  const auto int64_is = [&](std::int64_t expected) {
    return [&, expected](const PropertyPath& path) {
      // -1 is in none of the int64 cases, so a read that fills nothing cannot pass.
      std::int64_t value = -1;
      EXPECT_EQ(client().GetPropertyInt64(path, value), 0);
      EXPECT_EQ(value, expected);
    };
  };
  const auto text_is = [&](std::wstring expected) {
    return [&, expected](const PropertyPath& path) {
      std::wstring value = L"caller's";
      EXPECT_EQ(client().GetPropertyString(path, value), 0);
      EXPECT_EQ(value, expected);
    };
  };
  // The unsigned 2147483647 is the largest that still fits an int32, and 1 << 40 needs more than
  // 32 bits, so a cut to 32 would show. A list is stored as one text joined by semicolons, with a
  // semicolon inside an item escaped: {a, b;c} becomes a;b\;c.
  const write_case cases[] = {
      {L"Bool", Value(true), int32_is(1)},
      {L"Int32", Value(std::int32_t{-5}), int32_is(-5)},
      {L"UInt32", Value(std::uint32_t{2147483647u}), int32_is(2147483647)},
      {L"Int64", Value(std::int64_t{1} << 40), int64_is(std::int64_t{1} << 40)},
      {L"UInt64", Value(std::uint64_t{9}), int64_is(9)},
      {L"Narrow", Value(std::string("na\xc3\xafve")), text_is(L"na\u00efve")},
      {L"Wide", Value(std::wstring(L"wide \U0001F600")), text_is(L"wide \U0001F600")},
      {L"List", Value(plx::settings_lite::WStringList{L"a", L"b;c"}), text_is(L"a;b\\;c")},
  };
  for (const write_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key);
    EXPECT_EQ(client().SetPropertyVariant(Path(c.key), c.value), 0);
    c.check(Path(c.key));
  }
  // Reading the list splits the text again and undoes the escape, giving two items, not three. The
  // old content is replaced, not added to.
  plx::settings_lite::WStringList list{L"old"};
  EXPECT_EQ(client().GetPropertyStringVector(Path(L"List"), list), 0);
  EXPECT_EQ(list, (plx::settings_lite::WStringList{L"a", L"b;c"}));
  EXPECT_EQ(opened(), 1) << "one context for them all";
}

TEST_F(RpcClientTest, ReadsAnswerTheServicesStatusAndKeepWhatItDidNotGive) {
  ASSERT_TRUE(serve());
  std::int32_t number = 12;
  EXPECT_EQ(client().GetPropertyInt32(Path(L"Missing"), number), 3);
  EXPECT_EQ(number, 12) << "nothing came back";
  // Status 3567 comes with a value: the default 0 overwrites the 12, whereas status 3 left it
  // alone.
  EXPECT_EQ(client().GetPropertyInt32(Path(L"LimitedModePopup"), number), 3567);
  EXPECT_EQ(number, 0) << "the product's default came back";
  std::wstring text = L"mine";
  EXPECT_EQ(client().GetPropertyString(Path(L"Key", L"Common", L"absent"), text), 3);
  EXPECT_EQ(text, L"mine");
  plx::settings_lite::WStringList list{L"old"};
  EXPECT_EQ(client().GetPropertyStringVector(Path(L"Key", L"Common", L"absent"), list), 3);
  // Unlike the number and the text, a list is emptied even when the service reports 3.
  EXPECT_TRUE(list.empty());

  wchar_t buffer[8] = L"abc";
  // One less than the buffer's eight places. "too long a text" has 15 characters and makes the
  // call throw rather than cut the text; "fits" has 4 and is copied.
  const std::int32_t count = 7;
  EXPECT_EQ(client().SetPropertyString(Path(L"Long"), L"too long a text"), 0);
  EXPECT_EQ(Thrown([&] { client().GetPropertyStringToBuffer(Path(L"Long"), buffer, &count); }), av::k_call_failed);
  EXPECT_STREQ(buffer, L"abc");
  EXPECT_EQ(client().SetPropertyString(Path(L"Short"), L"fits"), 0);
  EXPECT_EQ(client().GetPropertyStringToBuffer(Path(L"Short"), buffer, &count), 0);
  EXPECT_STREQ(buffer, L"fits");
}

TEST_F(RpcClientTest, ADeleteRemovesTheValueAndAnEmptyKeyTheSection) {
  ASSERT_TRUE(serve());
  // Two values in one section, so that deleting A can be seen to leave B before the section itself
  // is deleted.
  for (const wchar_t* key : {L"A", L"B"}) ASSERT_EQ(client().SetPropertyInt32(Path(key, L"Gone"), 1), 0);
  ASSERT_EQ(client().SetPropertyInt32(Path(L"A", L"Kept"), 1), 0);
  EXPECT_EQ(client().DeleteProperty(Path(L"A", L"Gone")), 0);
  std::int32_t value = 0;
  EXPECT_EQ(client().GetPropertyInt32(Path(L"A", L"Gone"), value), 3);
  EXPECT_EQ(client().GetPropertyInt32(Path(L"B", L"Gone"), value), 0);
  // The empty key stands for the section as a whole, so B goes without being named.
  EXPECT_EQ(client().DeleteProperty(Path(L"", L"Gone")), 0);
  EXPECT_EQ(client().GetPropertyInt32(Path(L"B", L"Gone"), value), 3);
  EXPECT_EQ(client().GetPropertyInt32(Path(L"A", L"Kept"), value), 0) << "another section stays";
}

// Turns JSON text into the bus's payload type, so the handlers below can state their answers
// literally.
plx::event_routing::data_ptr Json(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return plx::serialization::impl::JsonDataFromJson(value);
}

TEST_F(RpcClientTest, BlobsAndListingsTravelAsRequestsAndAFailedOneThrowsItsCode) {
  // Receives the request the handler was sent; it is handed over by name and so is declared before
  // the handler is set up.
  av::GetPropertyBlobRequest asked;
  // An answer is [status, [places of the request]], and the blob comes back in the fifth place.
  // The cookie keeps the handler in service, so it must be held while the call runs.
  auto cookie = plx::testing::answer_typed_request<av::GetPropertyBlobRequest>(
      av::k_get_property_blob_request, [] { return Json("[0,[null,null,null,null,[1,2,3]]]"); }, asked);
  plx::settings_lite::Blob blob{9};
  EXPECT_EQ(client().GetPropertyBlob(Path(L"Blob"), blob), 0);
  EXPECT_EQ(blob, (plx::settings_lite::Blob{1, 2, 3}));
  cookie = plx::testing::answer_typed_request<av::GetPropertyBlobRequest>(
      av::k_get_property_blob_request, [] { return Json("[3567,[null,null,null,null,null]]"); }, asked);
  // Set back to a known value, as the successful read above left {1, 2, 3}. A failed request must
  // not touch it.
  blob = {9};
  EXPECT_EQ(Thrown([&] { client().GetPropertyBlob(Path(L"Blob"), blob); }), 3567) << "a request's status is thrown";
  EXPECT_EQ(blob, (plx::settings_lite::Blob{9}));
  // Status 0 does not help here: the list has four places where the blob request has five, so the
  // answer is rejected as a whole.
  cookie = plx::testing::answer_typed_request<av::GetPropertyBlobRequest>(
      av::k_get_property_blob_request, [] { return Json("[0,[null,null,null,null]]"); }, asked);
  EXPECT_EQ(Thrown([&] { client().GetPropertyBlob(Path(L"Blob"), blob); }), av::k_request_aborted)
      << "an answer a place short";
  EXPECT_EQ(blob, (plx::settings_lite::Blob{9}));

  av::EnumeratePropertiesRequest listed;
  cookie = plx::testing::answer_typed_request<av::EnumeratePropertiesRequest>(
      av::k_enumerate_properties_request,
      [] { return Json(R"([0,[null,null,null,["pxcfg://settings/Common/A","pxcfg://settings/Common/B"]]])"); }, listed);
  // Listing adds to the vector, while reading a blob or a string list replaces it: one held path
  // and two listed ones make 3.
  std::vector<PropertyPath> paths{Path(L"Held")};
  EXPECT_EQ(client().EnumerateProperties(Path(L"", L"Common"), paths), 0);
  ASSERT_EQ(paths.size(), 3u) << "appended to what the caller held";
  EXPECT_EQ(paths[0].Key(), L"Held");
  EXPECT_EQ(paths[1].Text(), L"pxcfg://settings/Common/A");
  EXPECT_EQ(paths[2].Key(), L"B");
  // Index 2 of the request carries the section, which shows that the path's parts were sent and
  // not just answered for.
  EXPECT_EQ(std::get<2>(listed.places), L"Common");
  // Takes the last handler away before the check for a request that nobody answers.
  cookie.reset();

  EXPECT_EQ(Thrown([&] { client().SetPropertyBlob(Path(L"Blob"), {1}); }), av::k_request_aborted) << "no handler";
  EXPECT_EQ(opened(), 0) << "the requests take no context";
}

TEST_F(RpcClientTest, AClientHoldsOneBindingReferenceOnceUsedAndGivesItBack) {
  // Destroys the fixture's client unused, before any service runs, so the counts below start from
  // no reference.
  client_.reset();
  EXPECT_FALSE(av::ReleaseServiceBinding(false)) << "a client destroyed unused took no reference";
  ASSERT_TRUE(serve());
  client_ = std::make_unique<av::RpcClient>();
  auto second = std::make_unique<av::RpcClient>();
  std::int32_t value = 0;
  EXPECT_EQ(client().GetPropertyInt32(Path(L"A"), value), 3);
  EXPECT_EQ(second->GetPropertyInt32(Path(L"A"), value), 3);
  // Two clients have made calls and still share a single context.
  EXPECT_EQ(opened(), 1);
  second.reset();
  // The first client still holds its reference, so the context has to stay open.
  EXPECT_EQ(closed(), 0);
  client_.reset();
  EXPECT_EQ(closed(), 1) << "the last reference closed the context";
  EXPECT_FALSE(av::ReleaseServiceBinding(false));
}

TEST_F(RpcClientTest, AServiceThatIsNotRunningFailsEveryProcedureWithTheWrappersCode) {
  std::int32_t value = 0;
  // No service has been started yet. The same client is used again after `serve()`, which shows
  // that a failed attempt does not keep it from connecting later.
  EXPECT_EQ(Thrown([&] { client().GetPropertyInt32(Path(L"A"), value); }), av::k_call_failed);
  EXPECT_EQ(Thrown([&] { client().SetPropertyString(Path(L"A"), L"x"); }), av::k_call_failed);
  ASSERT_TRUE(serve());
  EXPECT_EQ(client().SetPropertyInt32(Path(L"A"), 4), 0);
  EXPECT_EQ(client().GetPropertyInt32(Path(L"A"), value), 0);
  EXPECT_EQ(value, 4);
}

// The service killed (SIGKILL) while it holds the write: the call fails with the wrapper's code, the service's
// store has none of it, and the restarted service takes the same write.
TEST_F(RpcClientTest, AWriteCutByTheServicesEndFailsAndLeavesTheServicesStoreWhole) {
  HANDLE service = serve(L"hold");
  ASSERT_TRUE(service);
  int thrown = 0;
  // The write blocks while the service holds it, so it needs a thread of its own; this one has to
  // stay free to end the service.
  std::thread write([&] { thrown = Thrown([&] { client().SetPropertyString(Path(L"Cut"), L"new"); }); });
  // Kept in a variable and only expected at first: an ASSERT that returned here would destroy a
  // joinable thread and end the whole test process.
  const bool held = call_held();
  EXPECT_TRUE(held) << "the write reached the service";
  EXPECT_TRUE(plx::testing::kill_hard(service));
  // The service's end is what lets the write return, so the kill comes before the join. `thrown`
  // is read only after it, when the thread no longer writes to it.
  write.join();
  ASSERT_TRUE(held);
  EXPECT_EQ(thrown, av::k_call_failed);
  const std::wstring store = L"C:\\ProgramData\\Dorad Software\\Dorad\\rider5.ini";
  EXPECT_EQ(plx::ini::read_string(store, L"Common", L"Cut", L"<none>"), L"<none>");

  ASSERT_TRUE(serve());
  // The client whose call was cut is used again as it is: it reaches the new service without being
  // rebuilt.
  EXPECT_EQ(client().SetPropertyString(Path(L"Cut"), L"new"), 0);
  EXPECT_EQ(plx::ini::read_string(store, L"Common", L"Cut", L"<none>"), L"new");
}

}  // namespace
