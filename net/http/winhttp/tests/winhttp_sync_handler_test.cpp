#include <memory>
#include <string>

#include "net/http/winhttp/tests/handler_fixture.h"
#include "net/http/winhttp/winhttp_sync_message_handler.h"

namespace {

using namespace plx::testing::handlers;
using plx::net::HttpMethod;
using plx::net::HttpRequest;
using plx::net::MemoryOutputStream;

class SyncHandler : public handler_test {
 protected:
  void SetUp() override {
    handler_test::SetUp();
    handler_ = plx::net::WinHttpSyncMessageHandler::Create();
    handler_->SetProxySettings(direct());
  }
  std::shared_ptr<plx::net::WinHttpSyncMessageHandler> handler_;
};

TEST_F(SyncHandler, BodiesOfUnknownSizeGoInChunksOfAtMost64KiB) {
  server().expect(request("POST", "/chunked"), reply(200, {}, "ok"));
  auto output = std::make_shared<MemoryOutputStream>();
  auto r = HttpRequest::CreatePost(url("/chunked"), nullptr, std::make_shared<generated_body>(70000, false), nullptr,
                                   output, nullptr);
  const auto response = perform(handler_, r);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.statusText, "OK");
  EXPECT_EQ(text_of(*output), "ok");
  const auto seen = server().requests().at(0);
  EXPECT_EQ(seen.chunk_sizes, (std::vector<std::string>{"10000", "1170", "0"}));
  EXPECT_EQ(seen.body, generated_text(70000));
  EXPECT_EQ(r->serverAddress, L"127.0.0.1:" + std::to_wstring(server().port()));
}

TEST_F(SyncHandler, ABodyBeyond4GiBIsAnnouncedByContentLength) {
  const std::uint64_t size = 5ull << 30;
  tn::expectation e = request("PUT", "/huge", {{"Content-Length", std::to_string(size)}}, {"Transfer-Encoding"});
  server().expect(e, reply(200));
  auto r = HttpRequest::CreatePut(url("/huge"), nullptr, std::make_shared<generated_body>(size, true), nullptr, nullptr,
                                  nullptr);
  // The server reads only the head and closes; the rest of the body then has nowhere to go.
  EXPECT_THROW(perform(handler_, r), plx::net::WinHttpException);
  ASSERT_TRUE(server().wait_for_requests(1));
  EXPECT_TRUE(server().requests().at(0).body_unread);
}

TEST_F(SyncHandler, AConditionGoesOnceAs_IfModifiedSince_AndA304ComesBack) {
  const std::string date = "Wed, 21 Oct 2015 07:28:00 GMT";
  server().expect(request("GET", "/cond", {{"If-Modified-Since", date}}, {"If-Unmodified-Since"}),
                  reply(304, {{"Last-Modified", date}}));
  server().expect(request("GET", "/cond-plain", {{"If-Modified-Since", date}}), reply(304, {{"Last-Modified", date}}));
  auto headers = plx::net::HttpHeaders::Create();
  auto r = HttpRequest::CreateGet(url("/cond"), nullptr, headers, std::make_shared<MemoryOutputStream>(), nullptr);
  r->conditionTime = 1445412480;
  EXPECT_EQ(perform(handler_, r).statusCode, 304);
  EXPECT_EQ(r->conditionTime, 1445412480);
  EXPECT_EQ(headers->Find("last-modified").second, date);
  int conditions = 0;
  const auto seen = server().requests();
  for (const auto& [name, value] : seen.at(0).headers) conditions += name == "If-Modified-Since";
  EXPECT_EQ(conditions, 1);

  // Without response headers the modification time is not read.
  auto plain = HttpRequest::CreateGet(url("/cond-plain"), nullptr, nullptr, nullptr, nullptr);
  plain->conditionTime = 1445412480;
  EXPECT_EQ(perform(handler_, plain).statusCode, 304);
  EXPECT_EQ(plain->conditionTime, 0);
}

TEST_F(SyncHandler, HeadReadsNoBodyAndDeleteOrPatchAreNotImplemented) {
  server().expect(request("GET", "/head"), reply(200, {}, "a body"));
  auto output = std::make_shared<MemoryOutputStream>();
  auto r = HttpRequest::CreateGet(url("/head"), nullptr, plx::net::HttpHeaders::Create(), output, nullptr);
  r->method = HttpMethod::Head;
  EXPECT_EQ(perform(handler_, r).statusCode, 200);
  EXPECT_TRUE(output->Bytes().empty());
  EXPECT_EQ(r->responseHeaders->Find("Content-Length").second, "6");

  for (const int method : {1, 8}) {
    auto bad = HttpRequest::CreateGet(url("/never"), nullptr, nullptr, nullptr, nullptr);
    bad->method = static_cast<HttpMethod>(method);
    try {
      perform(handler_, bad);
      ADD_FAILURE() << method;
    } catch (const plx::exceptions::error& e) {
      EXPECT_EQ(std::string(e.what()), "plx::net::winhttp_sync_message_handler::PerformByWinHttp: Http request " +
                                           std::to_string(method) + " is not implemented");
    }
  }
}

TEST_F(SyncHandler, ACancelWhileWaitingForTheResponseEndsAtOnce) {
  tn::answer stalled = reply(200, {}, "late");
  stalled.stall_head_ms = 60000;
  server().expect(request("GET", "/stall"), stalled);
  plx::net::HttpClient client(handler_);
  auto r = HttpRequest::CreateGet(url("/stall"), nullptr, nullptr, std::make_shared<MemoryOutputStream>(), nullptr);
  auto task = client.PerformAsync(r);
  ASSERT_TRUE(server().wait_for_requests(1));
  task.cancel();
  EXPECT_ANY_THROW(task.get());
}

TEST_F(SyncHandler, ARequestsOwnTimeOutBoundsItWhenShorter) {
  expect_request_timeouts(handler_, [](const std::exception& e) {
    const auto* failure = dynamic_cast<const plx::net::WinHttpException*>(&e);
    return failure ? static_cast<std::uint32_t>(failure->Win32Error()) : 1u;
  });
}

TEST_F(SyncHandler, ARefusedPortNamesItsCode) {
  auto r = HttpRequest::CreateGet(
      plx::net::Url::FromUtf8String(("http://127.0.0.1:" + std::to_string(tn::update_server::refusing_port()) + "/x").c_str()),
      nullptr, nullptr, nullptr, nullptr);
  try {
    perform(handler_, r);
    ADD_FAILURE() << "no throw";
  } catch (const plx::net::WinHttpException& e) {
    const std::string tail = "WinHTTP error code: 12029. 'A connection with the server could not be established'";
    const std::string text = e.what();
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(e.Win32Error(), 12029u);
  }
}

class SyncHandlerTls : public SyncHandler {};

TEST_F(SyncHandlerTls, CertificateChecksRunBeforeAnyRequestByte) {
  const auto& certificates = tn::test_certificates();
  // The validator refuses: nothing reaches the server.
  {
    tn::update_server secure(certificates.good);
    handler_->SetCertificateValidator(std::make_shared<const plx::net::CertificateValidator>([](PCCERT_CONTEXT) { return false; }));
    auto r = HttpRequest::CreateGet(url_of(secure, "/secure"), nullptr, nullptr, nullptr, nullptr);
    try {
      perform(handler_, r);
      ADD_FAILURE() << "no throw";
    } catch (const plx::net::CertificatePinningFailed& e) {
      EXPECT_EQ(e.code(), 12045);
    }
    EXPECT_TRUE(secure.requests().empty());
    handler_->SetCertificateValidator(nullptr);
  }
  // Sent to an address, the certificate must name the URL's host.
  const struct {
    const tn::tls_identity* identity;
    bool accepted;
  } rows[] = {{&certificates.good, true}, {&certificates.wrong_name, false}};
  for (const auto& row : rows) {
    tn::update_server secure(*row.identity);
    if (row.accepted) secure.expect(request("GET", "/named"), reply(200, {}, "x"));
    auto r = HttpRequest::CreateGet(
        plx::net::Url::FromUtf8String(("https://files.dorad.test:" + std::to_string(secure.port()) + "/named").c_str()),
        nullptr, nullptr, std::make_shared<MemoryOutputStream>(), nullptr);
    r->serverAddress = L"127.0.0.1";
    if (row.accepted) {
      EXPECT_EQ(perform(handler_, r).statusCode, 200);
    } else {
      EXPECT_THROW(perform(handler_, r), plx::net::CertificatePinningFailed);
    }
    secure.stop();
    EXPECT_EQ(secure.requests().size(), row.accepted ? 1u : 0u);
    EXPECT_TRUE(secure.failures().empty()) << secure.failures().front();
  }
}

}  // namespace
