// The connector as the settings framework uses it: a settings client of another product's module (the
// settings peer, with the product's plug-in and marshaling into the service on) reads and writes through the
// product's service while it runs, falls back to its own stores while it does not, and reaches the service
// again once it is back.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows.h"
#include "framework/settings/src/property/tests/settings_peer_fixture.h"
#include "settings/product/tests/service_peer_fixture.h"

namespace {

using plx::settings::testing::settings_peer;

// The settings peer's product is of the Tolvar brand: its service's endpoint is "tzvPxsm".
class ServiceConnector : public plx::testing::service_peer_test {};

TEST_F(ServiceConnector, AClientWritesAndReadsTheServicesStoreWhileItRunsAndItsOwnWhileNot) {
  HANDLE service = serve(L"endpoint:tzvPxsm");
  ASSERT_TRUE(service);
  settings_peer client(machine(), 10, L"C:\\Data", L"test.connector", {}, L"all", true, true);
  ASSERT_TRUE(client.ready());
  const std::string path = "pxcfg://settings/Common/Answer";
  std::string value;

  EXPECT_EQ(client.write("int32", path, "7"), 0);
  EXPECT_EQ(client.read("int32", path, &value), 0);
  EXPECT_EQ(value, "7");
  EXPECT_EQ(opened(), 1);

  ASSERT_TRUE(plx::testing::kill_hard(service));
  client.read("int32", path, &value);
  EXPECT_NE(value, "7") << "the client's own store never held it";
  EXPECT_EQ(client.write("int32", path, "8"), 0);
  EXPECT_EQ(client.read("int32", path, &value), 0);
  EXPECT_EQ(value, "8");

  service = serve(L"endpoint:tzvPxsm");
  ASSERT_TRUE(service);
  client.read("int32", path, &value);
  EXPECT_NE(value, "8") << "the restarted service answers";
  EXPECT_EQ(client.write("int32", path, "9"), 0);
  EXPECT_EQ(client.read("int32", path, &value), 0);
  EXPECT_EQ(value, "9");
  EXPECT_EQ(opened(), 1) << "one context on the new service";

  ASSERT_TRUE(plx::testing::kill_hard(service));
  EXPECT_EQ(client.read("int32", path, &value), 0);
  EXPECT_EQ(value, "8") << "the client's own store kept what it took while the service was away";
}

}  // namespace
