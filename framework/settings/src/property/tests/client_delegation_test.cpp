// A client-mode module (10) in front of a server that stand-in handlers on this process's bus play: what the
// client sends, which answers it keeps, when it falls back to its own stores and which lines it logs.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "framework/settings/src/property/protocol/request_sender.h"
#include "framework/settings/src/property/tests/module_fixture.h"
#include "framework/settings/src/property/tests/record_holders.h"
#include "routing/client/client.h"
#include "routing/client/errors.h"
#include "settings/values/value_text.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

namespace ev = plx::event_routing;
namespace lite = plx::settings_lite;
using namespace plx::settings;
using plx::settings::testing::holder_of;
using plx::settings::testing::module_test;
using plx::settings::testing::record_of;
using plx::settings::testing::write_file;

const PropertyPath k_size(L"pxcfg://settings/Common/LogMaxSize");
constexpr const char* k_not_available = "Server is not available, trying to read property from local store";
constexpr const char* k_established = "Server connection established";
constexpr const char* k_write_fallback = "Unable to delegate WriteProperty over ER, local fallback will be attempted";
constexpr const char* k_delete_fallback = "Unable to delegate DeleteProperty over ER, local fallback will be attempted";

// A stand-in server handler: `answer` gives the output holder for the input holder, or throws.
ev::cookie_ptr serve(const char* path, std::function<ev::data_ptr(const ev::const_data_ptr&)> answer) {
  return ev::RegisterRequestHandler(path, [answer](const std::string&, const ev::const_data_ptr& input,
                                                   ev::data_ptr& output, ev::data_ptr&, const ev::routing_parameters&) {
    output = answer(input);
    return true;
  });
}

ev::cookie_ptr fail(const char* path, int code) {
  return serve(path, [code](const ev::const_data_ptr&) -> ev::data_ptr {
    throw plx::exceptions::error(code, "the stand-in server fails");
  });
}

class ClientDelegation : public module_test {
 protected:
  std::uint32_t mode() const override { return Client | DoradIntegration; }
  void SetUp() override {
    module_test::SetUp();
    write_file(L"C:\\Data\\settings.ini", "[Common]\r\nLogMaxSize=1000\r\nA=local\r\n");
  }
  std::int32_t size(std::int32_t* value) { return module->GetPropertyOrDefaultInt32(k_size, value); }
  std::string raw(const wchar_t* path) {
    std::optional<lite::Value> value;
    module->StoreServer().ReadValue(PropertyPath(path), value);
    return value ? plx::strings::ToUtf8(lite::VariantText(*value)) : "-";
  }
};

TEST_F(ClientDelegation, ReadsTakeTheServersAnswerAndFallBackOncePerOutage) {
  make();
  std::int32_t value = 0;
  EXPECT_EQ(size(&value), 0);
  EXPECT_EQ(value, 1000) << "no server: the local store answers";
  EXPECT_EQ(size(&value), 0);
  EXPECT_EQ(logged(k_not_available), 1u) << "once per outage";

  std::atomic<int> asked{0};
  auto server = serve(k_get_int32_request, [&](const ev::const_data_ptr& input) {
    ++asked;
    const auto* in = record_of<GetPropertyOrDefaultInput>(input);
    return holder_of(GetPropertyOrDefaultInt32Output{in && in->path == k_size.Text() ? 7000 : -1, 0});
  });
  EXPECT_EQ(size(&value), 0);
  EXPECT_EQ(value, 7000);
  EXPECT_EQ(size(&value), 0);
  EXPECT_EQ(asked.load(), 2) << "one request per read, no cache";
  EXPECT_EQ(logged(k_established), 1u);

  // The server's "not found" stands: the caller's value is unchanged and the local store is not read.
  server = serve(k_get_int32_request, [](const ev::const_data_ptr&) {
    return holder_of(GetPropertyOrDefaultInt32Output{55, 3});
  });
  value = 12;
  EXPECT_EQ(size(&value), 3);
  EXPECT_EQ(value, 12);

  server.reset();
  EXPECT_EQ(size(&value), 0);
  EXPECT_EQ(value, 1000);
  EXPECT_EQ(logged(k_not_available), 2u) << "a new outage is noticed again";
}

TEST_F(ClientDelegation, FrameworkErrorsOfTheDelegationFallBackLoggingAllButNotConnected) {
  make();
  const struct {
    int code;
    std::size_t lines;
  } cases[] = {{2250, 0}, {13, 1}};
  for (const auto& c : cases) {
    plx::log::testing::calls().clear();
    const auto reads = fail(k_get_string_request, c.code);
    const auto writes = fail(k_set_property_variant_request, c.code);
    const auto deletes = fail(k_delete_property_request, c.code);
    std::wstring text;
    EXPECT_EQ(module->GetPropertyOrDefaultString(PropertyPath(L"pxcfg://settings/Common/A"), &text), 0);
    EXPECT_EQ(text, L"local");
    EXPECT_EQ(logged("Exception during GetPropertyOrDefault while handling property pxcfg://settings/Common/A"), c.lines);
    EXPECT_EQ(module->SetPropertyInt32(PropertyPath(L"mem://m/S/K"), 5), 0);
    EXPECT_EQ(raw(L"mem://m/S/K"), "Variant(int32_t: 5)") << "written locally";
    EXPECT_EQ(logged(k_write_fallback), c.lines) << c.code;
    EXPECT_EQ(module->DeleteProperty(PropertyPath(L"mem://m/S/K")), 0);
    EXPECT_EQ(raw(L"mem://m/S/K"), "-");
    EXPECT_EQ(logged(k_delete_fallback), c.lines) << c.code;
    EXPECT_EQ(logged(k_not_available), 0u);
  }
}

TEST_F(ClientDelegation, AWriteNoServerTakesIsWrittenLocallyWithoutALine) {
  make();
  EXPECT_EQ(module->SetPropertyString(PropertyPath(L"mem://m/S/K"), L"v"), 0);
  EXPECT_EQ(raw(L"mem://m/S/K"), "Variant(wstring: 'v')");
  EXPECT_EQ(module->DeleteProperty(PropertyPath(L"mem://m/S/K")), 0);
  EXPECT_EQ(raw(L"mem://m/S/K"), "-");
  EXPECT_EQ(logged("Unable to delegate"), 0u);
}

TEST_F(ClientDelegation, WritesSendTheirKindAndReturnTheServersCode) {
  make();
  std::vector<SetPropertyInput> received;
  const auto server = serve(k_set_property_variant_request, [&](const ev::const_data_ptr& input) {
    if (const auto* in = record_of<SetPropertyInput>(input)) received.push_back(*in);
    return holder_of(SettingsErrorCodeOutput{received.size() == 1 ? 0 : 1359});
  });
  EXPECT_EQ(module->Dispatcher().WriteProperty(PropertyPath(L"mem://m/S/B"), true), 0);
  EXPECT_EQ(module->SetPropertyInt64(PropertyPath(L"mem://m/S/L"), 5), 1359);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], (SetPropertyInput{L"mem://m/S/B", true}));
  EXPECT_EQ(received[0].value.index(), lite::BoolKind) << "a boolean travels as kind 1";
  EXPECT_EQ(received[1], (SetPropertyInput{L"mem://m/S/L", std::int64_t{5}}));
  EXPECT_EQ(raw(L"mem://m/S/B"), "-") << "nothing local when the server answered";
}

TEST_F(ClientDelegation, EnumerationAppendsTheServersPathsOnlyOnSuccess) {
  make();
  EnumeratePropertiesOutput answer{{L"pxcfg://settings/Common/X", L"pxcfg://settings/Common/Y"}, 5};
  const auto server = serve(k_enumerate_properties_request, [&](const ev::const_data_ptr&) { return holder_of(answer); });
  std::vector<PropertyPath> paths{PropertyPath(L"mem://m/S/Earlier")};
  EXPECT_EQ(module->EnumerateProperties(PropertyPath(L"pxcfg://settings/Common"), &paths), 5);
  ASSERT_EQ(paths.size(), 1u) << "code 5 appends nothing";
  answer.error_code = 0;
  EXPECT_EQ(module->EnumerateProperties(PropertyPath(L"pxcfg://settings/Common"), &paths), 0);
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0].Text(), L"mem://m/S/Earlier");
  EXPECT_EQ(paths[2].Text(), L"pxcfg://settings/Common/Y");
  EXPECT_EQ(paths[2].GetStoreType(), ConfigurationStore);
}

TEST_F(ClientDelegation, AReplyOfAnotherTypeRaisesUnexpectedDataTypeAndTheReadFallsBack) {
  make();
  const auto server = serve(k_get_int32_request, [](const ev::const_data_ptr&) { return ev::MakeStringData("7000"); });
  EXPECT_THROW((SendTypedRequest<GetPropertyOrDefaultInput, GetPropertyOrDefaultInt32Output>(
                   k_get_int32_request, GetPropertyOrDefaultInput{k_size.Text()})),
               ev::unexpected_data_type);
  std::int32_t value = 0;
  EXPECT_EQ(size(&value), 0);
  EXPECT_EQ(value, 1000);
  EXPECT_EQ(logged("Exception during GetPropertyOrDefault while handling property pxcfg://settings/Common/LogMaxSize"), 1u);
}

}  // namespace
