// Inside the product's service (its main program exports "IsRunningInsideDoradService") the connector
// refuses every operation with 1341 and never binds: the service running beside it opens no context.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "settings/product/service/rpc_client.h"
#include "settings/product/service/service_binding.h"
#include "settings/product/tests/service_peer_fixture.h"

namespace {

// A non-zero answer is what makes the connector take this process for the service.
int IsRunningInsideDoradService() { return 1; }
PLX_EXPORT("IsRunningInsideDoradService", IsRunningInsideDoradService);

namespace av = plx::projects::settings_av::rpc;
using plx::settings::PropertyPath;

class RpcClientInService : public plx::testing::service_peer_test {};

TEST_F(RpcClientInService, EveryOperationThrows1341AndNothingIsBound) {
  // The service does run, so a refusal below cannot come from having nothing to connect to.
  ASSERT_TRUE(serve());
  av::RpcClient client;
  // Refusal shows here as a plain false; the operations throw instead.
  EXPECT_FALSE(client.EnsureConnected());
  const PropertyPath path = plx::settings::MakePropertyPath(plx::settings::ConfigurationStore, L"settings", L"Common", L"K");
  plx::settings_lite::Blob blob;
  plx::settings_lite::WStringList list;
  std::wstring text;
  std::int64_t wide = 0;
  std::int32_t narrow = 0;
  wchar_t buffer[4] = {};
  const std::int32_t count = 3;
  std::vector<PropertyPath> paths;
  // The list is written by hand, so a new operation of the client is checked only once it is added
  // here. The outputs are captured by reference and shared, as no call is expected to fill them.
  const std::function<void()> operations[] = {
      [&] { client.DeleteProperty(path); },
      [&] { client.GetPropertyBlob(path, blob); },
      [&] { client.GetPropertyStringVector(path, list); },
      [&] { client.GetPropertyStringToBuffer(path, buffer, &count); },
      [&] { client.GetPropertyString(path, text); },
      [&] { client.GetPropertyInt64(path, wide); },
      [&] { client.GetPropertyInt32(path, narrow); },
      [&] { client.SetPropertyBlob(path, {1}); },
      [&] { client.SetPropertyString(path, L"x"); },
      [&] { client.SetPropertyInt64(path, 1); },
      [&] { client.SetPropertyInt32(path, 1); },
      [&] { client.SetPropertyVariant(path, plx::settings_lite::Value(std::int32_t{1})); },
      [&] { client.EnumerateProperties(path, paths); },
  };
  int n = 0;
  for (const auto& operation : operations) {
    // Names the failing entry by its index: 0 is DeleteProperty and 12 is EnumerateProperties.
    SCOPED_TRACE(n++);
    // Starts at 0, so an operation that returns normally fails the comparison. An exception
    // outside the framework's base class leaves the loop and fails the test.
    int code = 0;
    try {
      operation();
    } catch (const plx::exceptions::detail::base& e) {
      code = e.code();
    }
    EXPECT_EQ(code, 1341);
  }
  // Covers EnsureConnected as well as the operations.
  EXPECT_EQ(opened(), 0);
  EXPECT_FALSE(av::ReleaseServiceBinding(false)) << "no reference was taken";
}

}  // namespace
