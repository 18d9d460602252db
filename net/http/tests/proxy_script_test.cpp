#include <string>

#include <gtest/gtest.h>

#include "net/http/proxy/proxy_settings.h"
#include "platform/base/wide.h"
#include "tests/support/network_fixture.h"

namespace {

namespace tn = plx::testing::net;

class ProxyForUrl : public plx::testing::network_test {};

TEST_F(ProxyForUrl, TheServersScriptAnswersPerHostAndAMissingOneGivesNothing) {
  tn::expectation e;
  e.path = "/wpad.dat";
  e.times = 2;
  tn::answer a;
  a.body = "function FindProxyForURL(url, host) {"
           "  return host == 'files.dorad.test' ? 'PROXY 127.0.0.1:" + std::to_string(server().port()) + "; DIRECT' : 'DIRECT'; }";
  server().expect(e, a);
  tn::expectation missing;
  missing.path = "/none.dat";
  tn::answer not_found;
  not_found.status = 404;
  server().expect(missing, not_found);
  const std::wstring config = plx::platform::from_utf8(server().url("/wpad.dat"));
  EXPECT_EQ(plx::net::GetProxyForUrl(L"http://files.dorad.test/a", config), L"127.0.0.1:" + std::to_wstring(server().port()));
  EXPECT_EQ(plx::net::GetProxyForUrl(L"http://other.dorad.test/a", config), L"");
  EXPECT_EQ(plx::net::GetProxyForUrl(L"http://files.dorad.test/a", plx::platform::from_utf8(server().url("/none.dat"))), L"");
}

}  // namespace
