#include <memory>
#include <string>

#include "net/http/winhttp/certificate_checks.h"
#include "net/http/winhttp/tests/handler_fixture.h"
#include "net/http/winhttp/winhttp_message_handler.h"
#include "base/crypto/sha256.h"
#include "base/encoding/base64.h"
#include "platform/base/wide.h"
#include "framework/strings/hex.h"

namespace {

using namespace plx::testing::handlers;
using plx::net::HttpRequest;
using plx::net::MemoryOutputStream;

class AsyncHandler : public handler_test {
 protected:
  void SetUp() override {
    handler_test::SetUp();
    handler_ = plx::net::WinHttpMessageHandler::Create();
    handler_->SetProxySettings(direct());
  }
  std::shared_ptr<plx::net::WinHttpMessageHandler> handler_;
};

TEST_F(AsyncHandler, GetsPostsAndSendsAGetWithoutOutputAsHead) {
  server().expect(request("GET", "/file?a=1"), reply(200, {{"X-Answer", "yes"}}, generated_text(200000)));
  server().expect(request("HEAD", "/probe"), reply(200, {}, "never read"));
  server().expect(request("POST", "/known"), reply(201, {}, "made"));
  server().expect(request("POST", "/unknown"), reply(200));

  auto output = std::make_shared<MemoryOutputStream>();
  auto headers = plx::net::HttpHeaders::Create();
  auto get = HttpRequest::CreateGet(url("/file?a=1"), nullptr, headers, output, nullptr);
  EXPECT_EQ(perform(handler_, get).statusCode, 200);
  EXPECT_EQ(text_of(*output), generated_text(200000));
  EXPECT_EQ(headers->Find("x-answer").second, "yes");
  EXPECT_EQ(get->serverAddress, L"127.0.0.1:" + std::to_wstring(server().port()));

  auto probe = HttpRequest::CreateGet(url("/probe"), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(perform(handler_, probe).statusCode, 200);

  auto made = std::make_shared<MemoryOutputStream>();
  auto known = HttpRequest::CreatePost(url("/known"), nullptr, std::make_shared<generated_body>(100000, true), nullptr,
                                       made, nullptr);
  const auto response = perform(handler_, known);
  EXPECT_EQ(response.statusCode, 201);
  EXPECT_EQ(text_of(*made), "made");

  auto unknown = HttpRequest::CreatePost(url("/unknown"), nullptr, std::make_shared<generated_body>(70000, false),
                                         nullptr, nullptr, nullptr);
  EXPECT_EQ(perform(handler_, unknown).statusCode, 200);
  const auto seen = server().requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].body, generated_text(100000));
  EXPECT_EQ(seen[3].chunk_sizes, (std::vector<std::string>{"10000", "1170", "0"}));
  EXPECT_EQ(seen[3].body, generated_text(70000));
}

TEST_F(AsyncHandler, AConditionGoesOnceAs_IfModifiedSince_AndA304ComesBack) {
  const std::string date = "Wed, 21 Oct 2015 07:28:00 GMT";
  server().expect(request("GET", "/cond", {{"If-Modified-Since", date}}, {"If-Unmodified-Since"}),
                  reply(304, {{"Last-Modified", "Thu, 22 Oct 2015 07:28:00 GMT"}}));
  auto r = HttpRequest::CreateGet(url("/cond"), nullptr, plx::net::HttpHeaders::Create(),
                                  std::make_shared<MemoryOutputStream>(), nullptr);
  r->conditionTime = 1445412480;
  EXPECT_EQ(perform(handler_, r).statusCode, 304);
  EXPECT_EQ(r->conditionTime, 1445412480 + 86400);
}

TEST_F(AsyncHandler, ACancelOfTheRequestEndsTheWaitWith1223) {
  tn::answer stalled = reply(200, {}, "late");
  stalled.stall_head_ms = 60000;
  server().expect(request("GET", "/stall"), stalled);
  auto cancellation = std::make_shared<plx::tasklib::cancellation_base>();
  auto r = HttpRequest::CreateGet(url("/stall"), nullptr, nullptr, std::make_shared<MemoryOutputStream>(), cancellation);
  plx::net::HttpClient client(handler_);
  auto task = client.PerformAsync(r);
  ASSERT_TRUE(server().wait_for_requests(1));
  cancellation->cancel();
  try {
    task.get();
    ADD_FAILURE() << "no throw";
  } catch (const plx::net::WinHttpException& e) {
    EXPECT_EQ(e.Win32Error(), 1223u);
  }
}

TEST_F(AsyncHandler, ARequestsOwnTimeOutBoundsItWhenShorter) {
  expect_request_timeouts(handler_, [](const std::exception& e) {
    const auto* failure = dynamic_cast<const plx::net::WinHttpException*>(&e);
    return failure ? static_cast<std::uint32_t>(failure->Win32Error()) : 1u;
  });
}

TEST_F(AsyncHandler, ASocksProxyWithoutFallbackFails) {
  auto socks = std::make_shared<plx::net::ProxySettings>();
  socks->ProxyType = 4;
  socks->ProxyName = L"127.0.0.1";
  socks->Port = tn::update_server::refusing_port();
  socks->Fallback = false;
  handler_->SetProxySettings(socks);
  auto r = HttpRequest::CreateGet(url("/never"), nullptr, nullptr, nullptr, nullptr);
  try {
    perform(handler_, r);
    ADD_FAILURE() << "no throw";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "SOCKS proxy not supported for WinHttp message handler");
  }
}

TEST_F(AsyncHandler, ProxiedFailuresAreSentAgainDirectlyWithTheWholeBody) {
  server().expect(request("POST", "/up"), reply(200));
  auto proxy = std::make_shared<plx::net::ProxySettings>();
  proxy->ProxyType = 2;
  proxy->ProxyName = L"127.0.0.1";
  proxy->Port = tn::update_server::refusing_port();
  proxy->Fallback = true;
  handler_->SetProxySettings(proxy);
  auto body = std::make_shared<plx::net::SimpleBufInputStream>(std::vector<std::uint8_t>(5000, 'z'));
  auto r = HttpRequest::CreatePost(url("/up"), nullptr, body, nullptr, nullptr, nullptr);
  EXPECT_EQ(perform(handler_, r).statusCode, 200);
  EXPECT_EQ(server().requests().at(0).body, std::string(5000, 'z'));
}

TEST_F(AsyncHandler, AProxyScriptChoosesTheProxyOfARequest) {
  server().act_as_proxy();
  tn::expectation script = request("GET", "/proxy.pac");
  script.times = 2;
  server().expect(script, reply(200, {}, "function FindProxyForURL(url, host) { return host == 'files.dorad.test' ? "
                                         "'PROXY 127.0.0.1:" + std::to_string(server().port()) + "' : 'DIRECT'; }"));
  server().expect(request("GET", "/through"), reply(200, {}, "proxied"));
  server().expect(request("GET", "/direct"), reply(200, {}, "direct"));
  auto automatic = std::make_shared<plx::net::ProxySettings>();
  automatic->AutomaticEnabled = true;
  automatic->ConfigUrl = plx::platform::from_utf8(server().url("/proxy.pac"));
  handler_->SetProxySettings(automatic);
  // Only the proxy knows this name: the request reaches the server because the script sent it there.
  auto through = std::make_shared<MemoryOutputStream>();
  auto r = HttpRequest::CreateGet(plx::net::Url::FromUtf8String("http://files.dorad.test/through"), nullptr, nullptr,
                                  through, nullptr);
  EXPECT_EQ(perform(handler_, r).statusCode, 200);
  EXPECT_EQ(text_of(*through), "proxied");
  auto direct_output = std::make_shared<MemoryOutputStream>();
  auto d = HttpRequest::CreateGet(url("/direct"), nullptr, nullptr, direct_output, nullptr);
  EXPECT_EQ(perform(handler_, d).statusCode, 200);
  EXPECT_EQ(text_of(*direct_output), "direct");
  const auto seen = server().requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].target, "http://files.dorad.test/through");
  EXPECT_EQ(seen[3].target, "/direct");
}

class AsyncHandlerTls : public AsyncHandler {
 protected:
  static std::string digest_of_authority() {
    // The DER of the test authority is what the pin table holds the digest of.
    std::string pem = tn::test_certificates().authority_pem;
    const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    pem = pem.substr(pem.find(begin) + begin.size());
    pem = pem.substr(0, pem.find(end));
    std::wstring base64;
    for (char c : pem) {
      if (c != '\n' && c != '\r') base64.push_back(static_cast<wchar_t>(c));
    }
    const auto der = plx::strings::Base64Decode(base64);
    std::uint8_t digest[32];
    plx::root::sha256_compute(der.data(), der.size(), digest);
    return plx::strings::BytesToHex(digest, 32, true, {});
  }
};

TEST_F(AsyncHandlerTls, AValidatorRefusalStopsATrustedRequestBeforeItIsSent) {
  tn::update_server secure(tn::test_certificates().good);
  handler_->SetCertificateValidator(std::make_shared<const plx::net::CertificateValidator>([](PCCERT_CONTEXT) { return false; }));
  auto r = HttpRequest::CreateGet(url_of(secure, "/secure"), nullptr, nullptr, std::make_shared<MemoryOutputStream>(), nullptr);
  EXPECT_THROW(perform(handler_, r), plx::net::CertificatePinningFailed);
  secure.stop();
  EXPECT_TRUE(secure.requests().empty());
}

TEST_F(AsyncHandlerTls, AnExpiredCertificateNamesItsFlag) {
  tn::update_server secure(tn::test_certificates().expired);
  auto r = HttpRequest::CreateGet(url_of(secure, "/secure"), nullptr, nullptr, std::make_shared<MemoryOutputStream>(), nullptr);
  try {
    perform(handler_, r);
    ADD_FAILURE() << "no throw";
  } catch (const plx::net::WinHttpException& e) {
    EXPECT_EQ(e.Win32Error(), 12175u);
    EXPECT_NE(std::string(e.what()).find(
                  "SSL error:\nSSL certificate date that was received from the server is bad. The certificate is expired."),
              std::string::npos)
        << e.what();
  }
}

TEST_F(AsyncHandlerTls, ThePinnedRootCheckAcceptsOnlyChainsToAPinnedRoot) {
  tn::update_server secure(tn::test_certificates().good);
  tn::expectation twice = request("GET", "/secure");
  twice.times = 2;
  secure.expect(twice, reply(200, {}, "s"));
  std::vector<bool> verdicts;
  handler_->SetCertificateValidator(std::make_shared<const plx::net::CertificateValidator>([&](PCCERT_CONTEXT c) {
    verdicts.push_back(plx::net::IsPinnedRootChain(c));
    return true;
  }));
  // The defaults pin other roots: the trusted test authority is not among them.
  auto r = HttpRequest::CreateGet(url_of(secure, "/secure"), nullptr, nullptr, std::make_shared<MemoryOutputStream>(), nullptr);
  EXPECT_EQ(perform(handler_, r).statusCode, 200);
  plx::net::SetPinnedRootDigests({digest_of_authority()});
  EXPECT_EQ(perform(handler_, r).statusCode, 200);
  EXPECT_EQ(verdicts, (std::vector<bool>{false, true}));
  EXPECT_FALSE(plx::net::IsPinnedRootChain(nullptr));
}

}  // namespace
