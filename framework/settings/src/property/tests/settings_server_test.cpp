// The settings server's handlers in the process of a server-mode module: requests sent on this process's bus,
// with and without the transport's sender entry.
#include "framework/settings/src/property/bus/settings_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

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

// What the receiving transport adds to a request of another process.
const ev::routing_parameters k_from_other_process = {{"rpc_sender_process", {4242, ""}}};

// A handler is counted if its path starts with "app.settings." and its description starts with the
// dispatcher's class name. Both tests are needed, because other code may register on the same bus,
// and an exact count of 8 must not depend on that.
std::size_t server_handlers() {
  std::size_t n = 0;
  for (const auto& [path, description] : ev::GetRequestRouting()->GetHandlerList()) {
    // rfind with start position 0 can match at index 0 alone, so each call is a plain prefix test.
    if (path.rfind("app.settings.", 0) == 0 && description.find("framework/settings/src/property/PropertyDispatcher(") == 0) {
      ++n;
    }
  }
  return n;
}

// One request on the bus with the given parameters; the output record.
template <class In, class Out>
Out request(const char* path, const In& input, const ev::routing_parameters& parameters = {}) {
  EnsureRequestTypeRegistered<Out>();
  ev::data_ptr output;
  ev::data_ptr error;
  // An exception raised while the request is handled is not caught here. It reaches the caller of
  // set(), remove() or request(), and the EXPECT_THROW checks on set() below depend on that.
  EXPECT_TRUE(ev::SendRequest(path, holder_of(input), output, error, parameters));
  const Out* answer = record_of<Out>(output);
  // An ASSERT macro cannot be used in a function that returns a value, so a missing or differently
  // typed output is recorded as a failure and a value-initialized record is returned. The calling
  // test then goes on without dereferencing null.
  if (!answer) {
    ADD_FAILURE() << "no output of the expected type";
    return {};
  }
  // The record is copied because `output`, the local pointer through which it was reached, goes
  // away with this call.
  return *answer;
}

// With the default empty `p` the request counts as one from this process; passing
// k_from_other_process makes the same call look like one from outside. remove() works the same
// way.
SettingsErrorCodeOutput set(const std::wstring& path, lite::ValueVariant value, const ev::routing_parameters& p = {}) {
  return request<SetPropertyInput, SettingsErrorCodeOutput>(k_set_property_variant_request, {path, std::move(value)}, p);
}

SettingsErrorCodeOutput remove(const std::wstring& path, const ev::routing_parameters& p = {}) {
  return request<PropertyPathInput, SettingsErrorCodeOutput>(k_delete_property_request, {path}, p);
}

// Tests write through bus requests and check through raw(), which asks the module's store server
// directly. A fault in the request path therefore cannot hide itself in the check.
class SettingsServerHandlers : public module_test {
 protected:
  // The text names the stored type as well as the value, so the tests can tell an int32_t from the
  // uint32_t that was sent. "-" stands for no value.
  std::string raw(const wchar_t* path) {
    std::optional<lite::Value> value;
    // The result of ReadValue is not looked at: a read that leaves `value` empty shows as "-",
    // just like a key that does not exist.
    module->StoreServer().ReadValue(PropertyPath(path), value);
    return value ? plx::strings::ToUtf8(lite::VariantText(*value)) : "-";
  }
};

TEST_F(SettingsServerHandlers, ServerModeKeepsTheEightHandlersAndLeavingItDropsThemThenTheCache) {
  auto& settings = make();
  EXPECT_EQ(server_handlers(), 8u);
  // Kept so that a later step can tell whether the dispatcher still has this same cache or has
  // made another.
  const auto cache = settings.Dispatcher().Cache();
  ASSERT_TRUE(cache);
  settings.SetIntegrationMode(Local | Server | DoradIntegration);
  EXPECT_EQ(server_handlers(), 8u) << "a repeated server mode registers nothing twice";
  // The 11 and 10 in the messages are the numeric modes: Local | Client | DoradIntegration is 11,
  // and the same without Local is 10. Leaving server mode drops the handlers in both cases, while
  // the cache survives as long as Local stays set.
  settings.SetIntegrationMode(Local | Client | DoradIntegration);
  EXPECT_EQ(server_handlers(), 0u);
  EXPECT_EQ(settings.Dispatcher().Cache(), cache) << "11 keeps the cache";
  settings.SetIntegrationMode(Local | Server | DoradIntegration);
  EXPECT_EQ(server_handlers(), 8u);
  settings.SetIntegrationMode(Client | DoradIntegration);
  EXPECT_EQ(server_handlers(), 0u);
  EXPECT_FALSE(settings.Dispatcher().Cache()) << "10 drops it";
  // After this `settings` refers to a destroyed module, so the last check uses server_handlers(),
  // which asks the bus alone.
  module.reset();
  EXPECT_EQ(server_handlers(), 0u);
}

TEST_F(SettingsServerHandlers, SetPropertyVariantNarrowsUnsignedValuesAndRefusesEmptyOnes) {
  make();
  // Unsigned input is stored as the signed type of the same width. 2147483647 is the largest
  // int32_t and 9223372036854775807 the largest int64_t, so A and B are the last values that fit.
  EXPECT_EQ(set(L"mem://m/S/A", std::uint32_t{2147483647}).error_code, 0);
  EXPECT_EQ(raw(L"mem://m/S/A"), "Variant(int32_t: 2147483647)");
  EXPECT_EQ(set(L"mem://m/S/B", std::uint64_t{9223372036854775807ull}).error_code, 0);
  EXPECT_EQ(raw(L"mem://m/S/B"), "Variant(int64_t: 9223372036854775807)");
  EXPECT_EQ(set(L"mem://m/S/C", true).error_code, 0);
  EXPECT_EQ(raw(L"mem://m/S/C"), "Variant(bool: true)");
  // The narrow string holds UTF-8 bytes and is stored as a wide string; raw() turns it back into
  // UTF-8, so the same bytes are expected.
  EXPECT_EQ(set(L"mem://m/S/D", std::string("\xc3\xa9t\xc3\xa9")).error_code, 0);
  EXPECT_EQ(raw(L"mem://m/S/D"), "Variant(wstring: '\xc3\xa9t\xc3\xa9')");
  EXPECT_EQ(set(L"mem://m/S/E", lite::WStringList{L"x", L"y"}).error_code, 0);
  EXPECT_EQ(raw(L"mem://m/S/E"), "Variant(wstring_list: x,y)");

  // One above each limit: 2147483648 does not fit int32_t, nor 9223372036854775808 int64_t. The
  // range_error comes out of the send itself, whereas the empty variant below is answered with
  // code 87.
  EXPECT_THROW(set(L"mem://m/S/F", std::uint32_t{2147483648u}), std::range_error);
  EXPECT_THROW(set(L"mem://m/S/F", std::uint64_t{9223372036854775808ull}), std::range_error);
  EXPECT_EQ(set(L"mem://m/S/F", lite::ValueVariant{}).error_code, 87);
  // F is the target of all three refused writes, so this one read covers them together.
  EXPECT_EQ(raw(L"mem://m/S/F"), "-") << "nothing was written";
}

TEST_F(SettingsServerHandlers, InputOfAnotherTypeIsNotHandledAndTouchesNothing) {
  make();
  ev::data_ptr output;
  ev::data_ptr error;
  // The handler declines a string record where it expects SetPropertyInput, and the bus reports
  // the request as not processed. A null input, tried next on the delete request, ends the same
  // way.
  EXPECT_THROW(ev::SendRequest(k_set_property_variant_request, ev::MakeStringData("mem://m/S/A"), output, error, {}),
               ev::request_was_not_processed);
  EXPECT_THROW(ev::SendRequest(k_delete_property_request, nullptr, output, error, {}), ev::request_was_not_processed);
  EXPECT_FALSE(output);
  EXPECT_EQ(raw(L"mem://m/S/A"), "-");
}

TEST_F(SettingsServerHandlers, AFrameworkErrorOfTheOperationIsTheAnswerWithOneLogLine) {
  make();
  // The carriage return in the section makes the path illegal. The framework error becomes
  // error_code 87 in a normal output record, so request() still finds the type it expects.
  const auto got = request<GetPropertyOrDefaultInput, GetPropertyOrDefaultInt32Output>(
      k_get_int32_request, {L"pxcfg://settings/Common\r/Key"});
  EXPECT_EQ(got.error_code, 87);
  EXPECT_EQ(logged("Cannot handle GetPropertyOrDefault of pxcfg://settings/Common\r/Key"), 1u);
  // The wildcard has not been replaced by a task's id, so the path cannot name a stored value and
  // the write is refused with the same code and its own log line.
  const auto written = set(L"pxcfg://settings/***TaskGUID***/K", std::int32_t{1});
  EXPECT_EQ(written.error_code, 87);
  EXPECT_EQ(logged("Cannot handle SetProperty of pxcfg://settings/***TaskGUID***/K"), 1u);
}

TEST_F(SettingsServerHandlers, ReadsWritesDeletesAndEnumerationsAnswerFromTheServersStores) {
  write_file(L"C:\\Data\\settings.ini", "[Common]\r\nLogMaxSize=7000\r\nA=x\r\n");
  make();
  // The INI file holds 7000 as text; the int32 request has it converted on the way out.
  const auto size = request<GetPropertyOrDefaultInput, GetPropertyOrDefaultInt32Output>(
      k_get_int32_request, {L"pxcfg://settings/Common/LogMaxSize"});
  EXPECT_EQ(size, (GetPropertyOrDefaultInt32Output{7000, 0}));
  const auto missing = request<GetPropertyOrDefaultInput, GetPropertyOrDefaultStringOutput>(
      k_get_string_request, {L"pxcfg://settings/Common/Nothing"});
  // A key absent from the file still gets a proper output record, with code 3 in it.
  EXPECT_EQ(missing.error_code, 3);
  EXPECT_EQ(set(L"pxcfg://settings/Common/B", std::wstring(L"y")).error_code, 0);
  EXPECT_EQ(remove(L"pxcfg://settings/Common/A").error_code, 0);
  const auto listed = request<PropertyPathInput, EnumeratePropertiesOutput>(k_enumerate_properties_request,
                                                                           {L"pxcfg://settings/Common"});
  EXPECT_EQ(listed.error_code, 0);
  // The order of the paths is not part of what is checked, so a copy is sorted first. A was
  // deleted and B added by the requests above, which leaves B and LogMaxSize.
  lite::WStringList sorted = listed.paths;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (lite::WStringList{L"pxcfg://settings/Common/B", L"pxcfg://settings/Common/LogMaxSize"}));
}

// Another process may use plain locations only, never ini://, and may only read registry://; this process
// keeps every scheme.
TEST_F(SettingsServerHandlers, RequestsOfOtherProcessesTouchOnlyPlainLocationsAndReadOnlyTheRegistry) {
  write_file(L"C:\\outside.ini", "[S]\r\nK=secret\r\n");  // its ini:// location is the path in Base64
  auto& settings = make();
  const wchar_t* registry = L"registry://ControlSet/Services\\Tolvar/Start";
  // The value is set through the module itself, so it exists before any outside request. The
  // refused write of 4 and the refused delete must both leave the 2 that the read below returns.
  ASSERT_EQ(settings.SetPropertyInt32(PropertyPath(registry), 2), 0);

  EXPECT_EQ(set(registry, std::int32_t{4}, k_from_other_process).error_code, 5);
  EXPECT_EQ(remove(registry, k_from_other_process).error_code, 5);
  const auto read = request<GetPropertyOrDefaultInput, GetPropertyOrDefaultInt32Output>(k_get_int32_request, {registry},
                                                                                      k_from_other_process);
  EXPECT_EQ(read, (GetPropertyOrDefaultInt32Output{2, 0})) << "reading the registry stays allowed";

  const wchar_t* outside = L"ini://Qzpcb3V0c2lkZS5pbmk/S/K";
  const auto ini = request<GetPropertyOrDefaultInput, GetPropertyOrDefaultStringOutput>(k_get_string_request, {outside},
                                                                                      k_from_other_process);
  // The refusal carries an empty value, so nothing of the file's content comes back with code 5.
  // Enumerating the same file is refused as well, with an empty list.
  EXPECT_EQ(ini, (GetPropertyOrDefaultStringOutput{L"", 5}));
  const auto listed = request<PropertyPathInput, EnumeratePropertiesOutput>(
      k_enumerate_properties_request, {L"ini://Qzpcb3V0c2lkZS5pbmk/S"}, k_from_other_process);
  EXPECT_EQ(listed, (EnumeratePropertiesOutput{{}, 5}));
  // The pxcfg scheme is open to other processes, yet this location climbs out with "..\\" steps
  // and is not a plain name. Checking the scheme alone would let it through.
  EXPECT_EQ(set(L"pxcfg://..\\..\\x/S/K", std::int32_t{1}, k_from_other_process).error_code, 5);
  // The refused write must not have created the file either.
  EXPECT_FALSE(std::filesystem::exists(machine().host_c("x.ini")));

  // The same calls inside the server's process behave as before.
  EXPECT_EQ(set(registry, std::int32_t{4}).error_code, 0);
  std::int32_t start = 0;
  EXPECT_EQ(settings.GetPropertyOrDefaultInt32(PropertyPath(registry), &start), 0);
  EXPECT_EQ(start, 4);
  // The same path that was refused above now yields the value. This shows that the sender entry
  // caused the refusal, not a malformed location.
  const auto own = request<GetPropertyOrDefaultInput, GetPropertyOrDefaultStringOutput>(k_get_string_request, {outside});
  EXPECT_EQ(own, (GetPropertyOrDefaultStringOutput{L"secret", 0}));
}

// The access log's masking holds for the values of requests of other processes.
TEST_F(SettingsServerHandlers, SecretValuesOfOtherProcessesAreMaskedInTheAccessLog) {
  auto& settings = make();
  // Access logging has to be on before the requests are sent, or there would be no lines in which
  // to look for the mask.
  settings.SetStoreAccessLogging(true);
  EXPECT_EQ(set(L"pxcfg://settings/Common/ProxyPassword", std::wstring(L"hunter2"), k_from_other_process).error_code, 0);
  const auto read = request<GetPropertyOrDefaultInput, GetPropertyOrDefaultStringOutput>(
      k_get_string_request, {L"pxcfg://settings/Common/ProxyPassword"}, k_from_other_process);
  // Masking concerns the log alone: the requester still gets the real value.
  EXPECT_EQ(read.value, L"hunter2");
  // At least one line is asked for, since the write and the read may each log the value. The next
  // check then requires that no recorded line contains the plain text.
  EXPECT_GE(logged("Key: 'ProxyPassword', Value: Variant(wstring: ***)"), 1u);
  EXPECT_EQ(logged("hunter2"), 0u);
}

}  // namespace
