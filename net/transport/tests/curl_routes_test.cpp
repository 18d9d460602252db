#include <memory>
#include <string>

#include "net/transport/tests/curl_fixture.h"
#include "tests/support/network/test_certificates.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::testing::curl;
using plx::downloader::Curl;
using plx::testing::net::answer;
using plx::testing::net::update_server;

class CurlRoutes : public curl_test {};

TEST_F(CurlRoutes, AFailedProxyFallsBackToOneDirectLineOnlyWhenAllowed) {
  const std::string dead = std::to_string(update_server::refusing_port());
  for (const bool fallback : {true, false}) {
    SCOPED_TRACE(fallback);
    plx::log::testing::calls().clear();
    if (fallback) server().expect(request("GET", "/direct"), reply(200, {}, "d"));
    plx::http::ProxySettings p;
    p.ProxyType = 2;
    p.ProxyName = "127.0.0.1";
    p.Port = static_cast<std::uint32_t>(std::stoul(dead));
    p.Fallback = fallback;
    curl().SetProxySettings(p);
    auto out = stream_with("");
    const auto r = curl().Get(wide(server().url("/direct")), {}, {}, {}, out);
    EXPECT_EQ(r.ok, fallback);
    const auto lines = curl_lines();
    ASSERT_EQ(lines.size(), fallback ? 2u : 1u);
    EXPECT_EQ(lines[0].rfind("5 '" + server().url("/direct") + "' from [-] was not downloaded (12007, ", 0), 0u)
        << lines[0];
    if (fallback) {
      EXPECT_EQ(lines[1].rfind("2 ", 0), 0u) << lines[1];
    }
  }
}

TEST_F(CurlRoutes, ProxyTypesReachTheirProxies) {
  update_server proxy;
  proxy.act_as_proxy("dorad", "s3cret");
  proxy.expect(request("GET", "/via", {{"Proxy-Authorization", ""}}), reply(200, {}, "p"));
  update_server target;
  target.expect(request("GET", "/socks"), reply(200, {}, "s"));
  server().act_as_socks4();
  server().expect(request("GET", "/plain"), reply(200, {}, "n"));
  dns().add_a("upd.dorad.test", "127.0.0.1");
  struct row {
    const char* name;
    int type;
    std::uint16_t port;
    std::string url;
  };
  const row rows[] = {
      {"HTTP with Basic credentials", 2, proxy.port(), "http://upd.dorad.test/via"},
      {"system settings: no proxy", 1, proxy.port(), server().url("/plain")},
      {"SOCKS4", 3, server().port(), "http://upd.dorad.test:" + std::to_string(target.port()) + "/socks"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    plx::http::ProxySettings p;
    p.ProxyType = r.type;
    p.ProxyName = "127.0.0.1";
    p.Port = r.port;
    p.Authorization = 1;
    p.UserName = "dorad";
    p.UserPass = "s3cret";
    p.Fallback = false;
    curl().SetProxySettings(p);
    auto out = stream_with("");
    EXPECT_TRUE(curl().Get(wide(r.url), {}, {}, {}, out).ok) << r.url;
  }
  EXPECT_EQ(server().socks_connections(), 1u);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, "http://upd.dorad.test/via");
  for (const auto& q : server().requests()) EXPECT_EQ(q.target.rfind("/", 0), 0u) << q.target;
  plx::testing::expect_server_satisfied(proxy);
  plx::testing::expect_server_satisfied(target);
}

TEST_F(CurlRoutes, NtlmProxyCredentialsAnswerTheProxysChallenge) {
  update_server proxy;
  proxy.act_as_ntlm_proxy("dorad", "s3cret");
  proxy.expect(request("GET", "/ntlm"), reply(200, {}, "n"));
  struct row {
    const char* name;
    const char* password;
    bool admitted;
  };
  // The refused one first: an admitted connection stays admitted.
  for (const row& r : {row{"a wrong password", "wrong", false}, row{"the right password", "s3cret", true}}) {
    SCOPED_TRACE(r.name);
    plx::http::ProxySettings p;
    p.ProxyType = 2;
    p.ProxyName = "127.0.0.1";
    p.Port = proxy.port();
    p.Authorization = 2;
    p.UserName = "dorad";
    p.UserPass = r.password;
    p.Fallback = false;
    curl().SetProxySettings(p);
    auto out = stream_with("");
    const auto result = curl().Get(L"http://upd.dorad.test/ntlm", {}, {}, {}, out);
    EXPECT_EQ(result.ok, r.admitted);
    EXPECT_EQ(result.status, r.admitted ? 200u : 407u);
    EXPECT_EQ(text_of(*out), r.admitted ? "n" : "");
  }
  // Each attempt is the negotiation and then the authentication.
  EXPECT_EQ(proxy.requests().size(), 4u);
  plx::testing::expect_server_satisfied(proxy);
}

TEST_F(CurlRoutes, AReplacedGlobalProxyIsUsedByTheNextRequest) {
  auto follower = Curl::Create();
  ASSERT_NE(follower, nullptr);
  update_server first, second;
  for (update_server* p : {&first, &second}) {
    p->act_as_proxy();
    p->expect(request("GET", "/g"), reply(200, {}, "g"));
  }
  for (update_server* p : {&first, &second}) {
    auto settings = std::make_shared<plx::net::ProxySettings>();
    settings->ProxyType = 2;
    settings->ProxyName = L"127.0.0.1";
    settings->Port = p->port();
    settings->Fallback = false;
    plx::net::GlobalProxy::Set(settings);
    auto out = stream_with("");
    EXPECT_TRUE(follower->Get(L"http://upd.dorad.test/g", {}, {}, {}, out).ok);
  }
  plx::testing::expect_server_satisfied(first);
  plx::testing::expect_server_satisfied(second);
}

TEST_F(CurlRoutes, TlsPeersAreCheckedAgainstTheMachinesRoots) {
  const auto& certs = plx::testing::net::test_certificates();
  update_server good(certs.good), wrong(certs.wrong_name);
  good.expect(request("GET", "/t"), reply(200, {}, "t"));
  for (auto* s : {&good, &wrong}) {
    const bool trusted = s == &good;
    auto out = stream_with("");
    const auto r = curl().Get(L"https://upd.dorad.test:" + std::to_wstring(s->port()) + L"/t", address("127.0.0.1"),
                              {}, {}, out);
    EXPECT_EQ(r.ok, trusted);
    if (!trusted) {
      EXPECT_EQ(r.error, 12060u);
    }
  }
  plx::testing::expect_server_satisfied(good);
  plx::testing::expect_server_satisfied(wrong);
}

class CurlDnsOverHttps : public CurlRoutes {
 protected:
  void SetUp() override {
    CurlRoutes::SetUp();
    doh_ = std::make_unique<update_server>(plx::testing::net::test_certificates().good);
    doh_->serve_dns_over_https(public_dns());
    dns().add_a("doh.dorad.test", "127.0.0.1");
    auto network = std::make_shared<plx::net::NetworkSettings>();
    network->dnsOverHttpsEndpoints = {L"https://doh.dorad.test:" + std::to_wstring(doh_->port()) + L"/dns-query"};
    // The product's one second of real time for the duplicate's lookup and connect is not for a loaded test
    // machine: the success path must not depend on it.
    network->dnsOverHttpsConnectLimit = std::chrono::seconds(60);
    plx::net::SetNetworkSettings(network);
  }
  void TearDown() override {
    plx::testing::expect_server_satisfied(*doh_);
    CurlRoutes::TearDown();
  }
  std::unique_ptr<update_server> doh_;
};

TEST_F(CurlDnsOverHttps, ANameTheMachineCannotResolveIsFetchedThroughTheDuplicate) {
  dns().set_fault("far.dorad.test", plx::testing::net::dns_responder::fault::name_error);
  public_dns().add_a("far.dorad.test", "127.0.0.1");
  const std::string body = bytes_of(20 * 1024 * 1024);
  server().expect(request("GET", "/big"), reply(200, {}, body));
  auto out = stream_with("");
  const auto r = curl().Get(L"http://far.dorad.test:" + std::to_wstring(server().port()) + L"/big", {}, {}, {}, out);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(out->Size(), body.size());
  EXPECT_TRUE(text_of(*out) == body);
  EXPECT_GE(public_dns().count("far.dorad.test", 1), 1u);
}

TEST_F(CurlDnsOverHttps, AHandshakeAbortIsNotRetried) {
  update_server tls(plx::testing::net::test_certificates().good);
  tls.abort_handshakes(true);
  auto out = stream_with("");
  const auto r = curl().Get(L"https://upd.dorad.test:" + std::to_wstring(tls.port()) + L"/x", address("127.0.0.1"),
                            {}, {}, out);
  EXPECT_EQ(r.error, 12035u);
  EXPECT_TRUE(doh_->requests().empty());
}

}  // namespace
