// The run-time network API loader on the machine: scopes share one load of each library, which goes with the
// last scope; the DNS part follows its own count; a Windows 2000 machine, without getaddrinfo, loads all the
// same.
#include <gtest/gtest.h>

#include "platform/windows.h"
#include "remote/corvil/net_api/api_loader.h"
#include "tests/support/machine_fixture.h"

namespace {

class ApiLoader : public plx::testing::machine_test {};

TEST_F(ApiLoader, TwoScopesShareOneLoadThatGoesWithTheLast) {
  auto loader = ip::detail::helper::instance();
  {
    ip::api_scope first;
    ip::api_scope second;
    ASSERT_EQ(first.acquire(), 0u);
    ASSERT_EQ(second.acquire(), 0u);
    EXPECT_EQ(first.acquire(), 0u) << "a second acquire of one scope is nothing";
    EXPECT_TRUE(loader->sockets().loaded());
    EXPECT_TRUE(loader->ip_helper().loaded());
    EXPECT_EQ(loader->sockets().use_count(), 1) << "loaded once";
    EXPECT_NE(loader->sockets().get("gethostbyname"), nullptr);
    EXPECT_NE(loader->ip_helper().get("SendARP"), nullptr);
    EXPECT_EQ(loader->ip_helper().get("GetIpNetTable2"), nullptr);
    ASSERT_EQ(first.acquire_dns(), 0u);
    EXPECT_NE(loader->dns().get("DnsQuery_W"), nullptr);
    EXPECT_EQ(first.release_dns(), 0u);
    EXPECT_FALSE(loader->dns().loaded());
    EXPECT_FALSE(first.acquired()) << "the DNS release gives back the scope too";
    EXPECT_TRUE(loader->sockets().loaded()) << "the second scope still holds it";
    EXPECT_EQ(second.release(), 0u);
    EXPECT_FALSE(loader->sockets().loaded());
    EXPECT_FALSE(loader->ip_helper().loaded());
    EXPECT_EQ(loader->sockets().get("gethostbyname"), nullptr);
  }
  ip::api_scope again;
  EXPECT_EQ(again.acquire(), 0u) << "the next user loads anew";
  EXPECT_TRUE(loader->sockets().loaded());
}

TEST_F(ApiLoader, TheDnsPartNeedsAnAcquiredScope) {
  ip::api_scope scope;
  EXPECT_NE(scope.acquire_dns(), 0u);
  EXPECT_FALSE(ip::detail::helper::instance()->dns().loaded());
}

class Windows2000Loader : public plx::testing::machine_test {
  plx::platform::machine_profile profile() const override { return plx::testing::windows_version(5, 0, 2195); }
};

TEST_F(Windows2000Loader, LoadsWithoutTheNewerLookUps) {
  ip::api_scope scope;
  ASSERT_EQ(scope.acquire(), 0u);
  EXPECT_EQ(ip::detail::helper::instance()->sockets().get("getaddrinfo"), nullptr);
  EXPECT_NE(ip::detail::helper::instance()->sockets().get("gethostbyname"), nullptr);
}

}  // namespace
