/*
 * Runs the libcurl handler against local test servers and checks both ends: what the caller gets
 * back and what the server recorded. The fixture gives each test a new handler with default
 * network settings and direct proxy settings; a test then changes settings, queues expected
 * requests with their replies, performs, and compares. Tests that go through HttpClient pass the
 * hint of one response to the next request, so they also cover reuse of the easy handle. The
 * network settings are global, so they are set before each test and cleared after it.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "net/http/curl/curl_handler_parts.h"
#include "net/http/curl/curl_message_handler.h"
#include "net/http/proxy/global_proxy.h"
#include "net/http/settings/network_settings.h"
#include "net/http/winhttp/tests/handler_fixture.h"

namespace {

using namespace plx::testing::handlers;
using plx::net::CurlMessageHandler;
using plx::net::HttpMethod;
using plx::net::HttpRequest;
using plx::net::HttpSettings;
using plx::net::MemoryOutputStream;
using plx::net::ProxySettings;

class CurlHandler : public handler_test {
 protected:
  void SetUp() override {
    handler_test::SetUp();
    // Replaces whatever global network settings were there with defaults, so DNS over HTTPS
    // endpoints are in force only where a test sets them.
    plx::net::SetNetworkSettings(std::make_shared<const plx::net::NetworkSettings>());
    handler_ = CurlMessageHandler::Create();
    handler_->SetProxySettings(direct());
  }
  void TearDown() override {
    plx::net::SetNetworkSettings(nullptr);
    handler_test::TearDown();
  }

  // Starts from default settings on every call, so changes do not add up: a call with an empty
  // function puts the defaults back.
  void set(const std::function<void(HttpSettings&)>& change) {
    auto s = std::make_shared<HttpSettings>();
    change(*s);
    handler_->SetSettings(s);
  }
  static plx::net::Url literal(const std::string& url) { return plx::net::Url::FromUtf8String(url.c_str()); }
  // With no output given, the handler writes the answer to its discard stream. The request gets an
  // empty header collection of its own, in which tests find the response's headers. Other methods
  // are made by changing the method field afterwards.
  static std::shared_ptr<HttpRequest> get(const plx::net::Url& u, std::shared_ptr<plx::net::IOutputStream> out = nullptr,
                                          std::shared_ptr<const plx::net::HttpHeaders> headers = nullptr) {
    return HttpRequest::CreateGet(u, std::move(headers), plx::net::HttpHeaders::Create(), std::move(out), nullptr);
  }
  // The text of the failure a request ends with.
  std::string failure_of(const std::shared_ptr<HttpRequest>& r) {
    // A request that succeeds returns "no failure", so a test comparing the text fails with a
    // readable message instead of passing by accident.
    try {
      perform(handler_, r);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  }

  std::shared_ptr<CurlMessageHandler> handler_;
};

bool ends_with(const std::string& text, const std::string& tail) {
  // The size is compared first because the subtraction is unsigned and would wrap around for a
  // text shorter than the tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(CurlHandler, TheFixedHeaderLinesGiveWayToTheCallersOwn) {
  server().expect(request("GET", "/plain", {{"Connection", "Keep-Alive"}},
                          {"Accept", "Accept-Encoding", "Content-Type", "Expect"}),
                  reply(200, {{"X-Answer", "one"}}, "plain body"));
  server().expect(request("GET", "/accept", {{"Accept", "application/json"}, {"X-Mine", "2"}}), reply(200, {}, "{}"));

  auto out = std::make_shared<MemoryOutputStream>();
  auto plain = get(url("/plain"), out);
  const auto response = perform(handler_, plain);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.statusText, "OK");
  EXPECT_EQ(text_of(*out), "plain body");
  // Asked for in lower case although the server sent X-Answer, so the lookup must not depend on
  // case.
  EXPECT_EQ(plain->responseHeaders->Find("x-answer").second, "one");
  EXPECT_EQ(plain->serverAddress, L"127.0.0.1");
  EXPECT_NE(response.hint, nullptr);

  auto mine = plx::net::HttpHeaders::Create();
  mine->Set("Accept", "application/json");
  mine->Set("X-Mine", "2");
  perform(handler_, get(url("/accept"), std::make_shared<MemoryOutputStream>(), mine));
  const auto seen = server().requests();
  ASSERT_EQ(seen.size(), 2u);
  int accepts = 0;
  // Counts the lines instead of looking one up: a default Accept sent beside the caller's own
  // would give 2, which a lookup by name could hide.
  for (const auto& [name, value] : seen[1].headers) accepts += name == "Accept";
  EXPECT_EQ(accepts, 1);
  EXPECT_EQ(seen[0].header("User-Agent"), "Dorad Vavovorav");
}

TEST_F(CurlHandler, ARequestsOwnTimeOutBoundsItWhenShorter) {
  // No slow-transfer limit: only the time-outs end a stalled answer.
  set([](HttpSettings& s) { s.lowSpeedTime = std::chrono::hours(1); });
  // Gives the shared time-out checks a code for each failure: libcurl's time-out becomes 12002 and
  // everything else 1, so a refused connection, for example, cannot pass as a time-out.
  expect_request_timeouts(handler_, [](const std::exception& e) {
    const auto* failure = dynamic_cast<const plx::net::CurlException*>(&e);
    return failure && failure->CurlCode() == CURLE_OPERATION_TIMEDOUT ? 12002u : 1u;
  });
}

TEST_F(CurlHandler, BodiesAndMethodsReachTheServerAsSent) {
  server().expect(request("POST", "/chunked", {{"Transfer-Encoding", "chunked"}, {"Expect", ""}}), reply(200, {}, "c"));
  server().expect(request("POST", "/known", {{"Content-Length", "5"}}, {"Transfer-Encoding"}), reply(200, {}, "k"));
  server().expect(request("POST", "/no-output"), reply(200, {}, "thrown away"));
  server().expect(request("PUT", "/put", {{"Content-Length", "3"}}), reply(201));
  server().expect(request("PATCH", "/patch", {{"Content-Length", "4"}}), reply(200));

  // The flag says whether the body tells its size. Without one the request has to go out chunked;
  // with one, as for the 5 bytes below, it carries a Content-Length and no Transfer-Encoding.
  auto chunked = HttpRequest::CreatePost(url("/chunked"), nullptr, std::make_shared<generated_body>(70000, false),
                                         nullptr, std::make_shared<MemoryOutputStream>(), nullptr);
  EXPECT_EQ(perform(handler_, chunked).statusCode, 200);
  auto known = HttpRequest::CreatePost(url("/known"), nullptr, std::make_shared<generated_body>(5, true), nullptr,
                                       std::make_shared<MemoryOutputStream>(), nullptr);
  EXPECT_EQ(perform(handler_, known).statusCode, 200);
  // A POST without an output stream still has to read the answer to its end and report the status;
  // the text goes to the discard stream.
  auto no_output = HttpRequest::CreatePost(url("/no-output"), nullptr, std::make_shared<generated_body>(2, true),
                                           nullptr, nullptr, nullptr);
  EXPECT_EQ(perform(handler_, no_output).statusCode, 200);
  auto put = HttpRequest::CreatePut(url("/put"), nullptr, std::make_shared<generated_body>(3, true), nullptr, nullptr,
                                    nullptr);
  EXPECT_EQ(perform(handler_, put).statusCode, 201);
  auto patch = HttpRequest::CreatePost(url("/patch"), nullptr, std::make_shared<generated_body>(4, true), nullptr,
                                       nullptr, nullptr);
  // The handler looks at the method only when it performs, so a request created as a POST can be
  // turned into a PATCH here.
  patch->method = HttpMethod::Patch;
  EXPECT_EQ(perform(handler_, patch).statusCode, 200);

  const auto seen = server().requests();
  ASSERT_EQ(seen.size(), 5u);
  // libcurl may add "Expect: 100-continue" to a POST by itself, which would make it wait for the
  // server before sending the body. An empty value shows that it was held back.
  EXPECT_EQ(seen[0].header("Expect"), "");
  EXPECT_EQ(seen[0].body, generated_text(70000));
  EXPECT_EQ(seen[1].body, "abcde");
  EXPECT_EQ(seen[3].body, "abc");
  EXPECT_EQ(seen[4].body, "abcd");
}

// The order makes leftovers visible. A custom method surviving from the DELETE would spoil the
// GET, and one surviving from the PATCH, or its 4 copied bytes, would spoil the empty POST at the
// end.
TEST_F(CurlHandler, AReusedHandleKeepsNoEarlierMethodOrBody) {
  server().expect(request("DELETE", "/item"), reply(204));
  server().expect(request("GET", "/item"), reply(200, {}, "item"));
  server().expect(request("PATCH", "/item", {{"Content-Length", "4"}}), reply(200));
  server().expect(request("POST", "/item", {{"Content-Length", "0"}}), reply(200));

  auto del = get(url("/item"));
  del->method = HttpMethod::Delete;
  auto response = perform(handler_, del);
  EXPECT_EQ(response.statusCode, 204);
  plx::net::HttpClient client(handler_);
  auto out = std::make_shared<MemoryOutputStream>();
  // Each call passes the hint of the response just before it. A hint gives its handle away once,
  // so passing an older one would quietly start a new handle and the test would prove nothing
  // about reuse.
  response = client.PerformAsync(get(url("/item"), out), response.hint).get();
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(text_of(*out), "item");
  auto patch = HttpRequest::CreatePost(url("/item"), nullptr, std::make_shared<generated_body>(4, true), nullptr,
                                       nullptr, nullptr);
  patch->method = HttpMethod::Patch;
  response = client.PerformAsync(patch, response.hint).get();
  // A null body is still a POST: the server must see Content-Length 0, not a GET and not the
  // previous body.
  auto empty_post = HttpRequest::CreatePost(url("/item"), nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(client.PerformAsync(empty_post, response.hint).get().statusCode, 200);
  const auto seen = server().requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[3].method, "POST");
  EXPECT_EQ(seen[3].body, "");
}

TEST_F(CurlHandler, AGetResumesFromWhatTheStreamHoldsAndADiscardedOneAsksNoRange) {
  server().expect(request("GET", "/resume", {{"Range", "bytes=1000-"}}), reply(200, {}, std::string(1500, 'r')));
  server().expect(request("GET", "/discard", {}, {"Range"}), reply(200, {}, "gone"));
  auto out = std::make_shared<MemoryOutputStream>();
  const std::string held(1000, 'h');
  // The 1000 bytes written here are the resume offset. The server holds 1500 bytes and answers the
  // range with the last 500, which are appended, so the stream ends with 1000 h and 500 r.
  out->Write(held.data(), held.size());
  EXPECT_EQ(perform(handler_, get(url("/resume"), out)).statusCode, 206);
  EXPECT_EQ(text_of(*out), held + std::string(500, 'r'));
  // No output means the discard stream, which must not lead to a range; the answer is then the
  // full 200 and not a 206.
  auto discarded = get(url("/discard"));
  EXPECT_EQ(perform(handler_, discarded).statusCode, 200);
}

TEST_F(CurlHandler, ABodyOverTheMaximumResponseSizeFailsWithWriteError) {
  server().expect(request("GET", "/big"), reply(200, {}, std::string(300000, 'b')));
  set([](HttpSettings& s) { s.maxResponseSize = 1000; });
  auto out = std::make_shared<MemoryOutputStream>();
  const std::string text = failure_of(get(url("/big"), out));
  // Code 23 is libcurl's write error, reported when the write callback does not accept what it was
  // given. Only the end of the text is compared, so whatever stands before it may vary.
  EXPECT_TRUE(ends_with(text, "CURL error code: 23. Failed writing received data to disk/application.")) << text;
  // The limit holds for the stream as well: of the 300000 bytes, none past the first 1000 may have
  // been written before the failure.
  EXPECT_LE(out->Bytes().size(), 1000u);
}

TEST_F(CurlHandler, OnlyTheWebIsSpokenAndVersionsAreChecked) {
  set([](HttpSettings& s) { s.httpVersion = 0x102; });
  // The exact text matters: a handler that tried to connect first would report a connection
  // failure for this port instead.
  EXPECT_EQ(failure_of(get(literal("http://127.0.0.1:1/x"))), "Unsupported HTTP version requested");
  // A redirect to another scheme is refused (a URL of another scheme never gets this far).
  server().expect(request("GET", "/to-file"), reply(302, {{"Location", "file:///etc/hostname"}}));
  set([](HttpSettings&) {});
  auto out = std::make_shared<MemoryOutputStream>();
  const std::string text = failure_of(get(url("/to-file"), out));
  // Code 1 is libcurl's unsupported protocol, so the redirect was refused by its scheme and the
  // file was not opened.
  EXPECT_NE(text.find("CURL error code: 1."), std::string::npos) << text;
  EXPECT_TRUE(out->Bytes().empty());
}

TEST_F(CurlHandler, TheHttpVersionSettingChoosesWhatIsSpoken) {
  tn::update_server secure(tn::test_certificates().good);
  secure.offer_http2();
  const struct {
    std::int32_t setting;
    const char* spoken;
  } rows[] = {{0x200, "HTTP/2"}, {0x101, "HTTP/1.1"}, {0x100, "HTTP/1.0"}};
  for (const auto& row : rows) {
    // The setting is written in decimal, so 0x200 gives "/v512", 0x101 "/v257" and 0x100 "/v256",
    // and each row has its own path on the one server.
    const std::string path = "/v" + std::to_string(row.setting);
    secure.expect(request("POST", path), reply(200, {{"X-Spoken", "yes"}}, "answer " + path));
    set([&](HttpSettings& s) { s.httpVersion = row.setting; });
    auto out = std::make_shared<MemoryOutputStream>();
    auto r = HttpRequest::CreatePost(url_of(secure, path), nullptr, std::make_shared<generated_body>(3000, true),
                                     plx::net::HttpHeaders::Create(), out, nullptr);
    // No hint is passed, so no row takes over the handle, and with it the connection, of the row
    // before; each negotiates its own version.
    EXPECT_EQ(perform(handler_, r).statusCode, 200) << row.spoken;
    EXPECT_EQ(text_of(*out), "answer " + path);
    EXPECT_EQ(r->responseHeaders->Find("x-spoken").second, "yes");
  }
  const auto seen = secure.requests();
  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The rows run one after the other, so the recorded requests stand in the same order as the
    // table.
    EXPECT_EQ(seen[i].version, rows[i].spoken);
    EXPECT_EQ(seen[i].body, generated_text(3000));
  }
  plx::testing::expect_server_satisfied(secure);
}

TEST_F(CurlHandler, AfterARedirectTheStatusAndHeadersAreTheFinalResponses) {
  server().expect(request("GET", "/first"), reply(302, {{"Location", "/second"}, {"X-First", "1"}}));
  server().expect(request("GET", "/second"), reply(200, {{"X-Second", "2"}}, "final"));
  auto out = std::make_shared<MemoryOutputStream>();
  auto r = get(url("/first"), out);
  const auto response = perform(handler_, r);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.statusText, "OK");
  // A name that is not found gives an empty pair. Finding X-First would mean that headers of the
  // 302 were kept alongside those of the final response.
  EXPECT_EQ(r->responseHeaders->Find("X-First").first, "");
  EXPECT_EQ(r->responseHeaders->Find("X-Second").second, "2");
  EXPECT_EQ(text_of(*out), "final");
}

TEST_F(CurlHandler, ProxyTypesOneAndSocksGoWhereTheyShould) {
  server().expect(request("GET", "/direct"), reply(200, {}, "d"));
  // Type 1 with a proxy on a port that refuses connections and with no fallback: the request can
  // succeed only if it goes straight to the server.
  auto system = std::make_shared<ProxySettings>();
  system->ProxyType = 1;
  system->ProxyName = L"127.0.0.1";
  system->Port = tn::update_server::refusing_port();
  system->Fallback = false;
  handler_->SetProxySettings(system);
  EXPECT_EQ(perform(handler_, get(url("/direct"), std::make_shared<MemoryOutputStream>())).statusCode, 200);

  // SOCKS5 with names resolved by the proxy, and SOCKS4a: the front resolves the name, the machine never does.
  dns().add_a("front.dorad.test", "127.0.0.1");
  const struct {
    std::int32_t type;
    const char* path;
  } rows[] = {{4, "/socks5"}, {7, "/socks5h"}, {6, "/socks4a"}};
  for (const auto& row : rows) {
    // A new front for each row, so its connection count and list of names belong to that row
    // alone.
    tn::update_server front;
    front.act_as_socks_front(dns());
    server().expect(request("GET", row.path), reply(200, {}, row.path));
    auto socks = std::make_shared<ProxySettings>();
    socks->ProxyType = row.type;
    socks->ProxyName = L"127.0.0.1";
    socks->Port = front.port();
    socks->Fallback = true;
    handler_->SetProxySettings(socks);
    auto out = std::make_shared<MemoryOutputStream>();
    const std::string target = "http://" + std::string(row.type == 4 ? "127.0.0.1" : "front.dorad.test") + ":" +
                               std::to_string(server().port()) + row.path;
    EXPECT_EQ(perform(handler_, get(literal(target), out)).statusCode, 200) << row.type;
    EXPECT_EQ(text_of(*out), row.path);
    // Fallback is on, so a 200 alone would not prove that the proxy was used; exactly one
    // connection at the front does.
    EXPECT_EQ(front.socks_connections(), 1u) << row.type;
    // Type 4 is given a literal address and has no name to pass on. The other two must hand the
    // host name over unresolved, so the front sees it exactly once.
    EXPECT_EQ(front.socks_names(), row.type == 4 ? std::vector<std::string>{} : std::vector<std::string>{"front.dorad.test"});
    plx::testing::expect_server_satisfied(front);
  }
  EXPECT_EQ(dns().count("front.dorad.test", 1), 0u);
}

TEST_F(CurlHandler, AnHttpsProxyCarriesTheRequestThroughTls) {
  tn::update_server proxy(tn::test_certificates().good);
  proxy.act_as_proxy();
  proxy.expect(request("GET", "/via-https-proxy"), reply(200, {}, "proxied"));
  auto https = std::make_shared<ProxySettings>();
  https->ProxyType = 5;
  https->ProxyName = L"127.0.0.1";
  https->Port = proxy.port();
  https->Fallback = false;
  handler_->SetProxySettings(https);
  auto out = std::make_shared<MemoryOutputStream>();
  // The test gives this host name no address, so the request can only arrive by way of the proxy.
  // For plain HTTP a proxy is sent the whole URL as the request target, which is checked below.
  const auto target = literal("http://files.dorad.test:8080/via-https-proxy");
  EXPECT_EQ(perform(handler_, get(target, out)).statusCode, 200);
  EXPECT_EQ(text_of(*out), "proxied");
  const auto seen = proxy.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "http://files.dorad.test:8080/via-https-proxy");
  plx::testing::expect_server_satisfied(proxy);
}

TEST_F(CurlHandler, ARefusingValidatorStopsBeforeAnyRequestByte) {
  tn::update_server secure(tn::test_certificates().good);
  int calls = 0;
  bool certificate_given = false;
  handler_->SetCertificateValidator(std::make_shared<const plx::net::CertificateValidator>([&](PCCERT_CONTEXT c) {
    ++calls;
    certificate_given = c != nullptr;
    return false;
  }));
  try {
    perform(handler_, get(url_of(secure, "/pinned"), std::make_shared<MemoryOutputStream>()));
    ADD_FAILURE() << "no throw";
  } catch (const plx::net::CertificatePinningFailed& e) {
    // The exception's default code, used when it is made with code 0.
    EXPECT_EQ(e.code(), 12045);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(certificate_given);
  // Stopped before the list is read, so a request still on its way cannot be missed and the empty
  // list is final.
  secure.stop();
  EXPECT_TRUE(secure.requests().empty());
}

TEST_F(CurlHandler, APinIsCheckedOncePerConnectionAndHoldsTheHost) {
  tn::update_server secure(tn::test_certificates().good);
  secure.expect(request("GET", "/a"), reply(200, {}, "a"));
  secure.expect(request("GET", "/b"), reply(200, {}, "b"));
  // 127.0.0.2 is another host; nothing listens there on that port.
  secure.expect(request("GET", "/away"),
                reply(302, {{"Location", "https://127.0.0.2:" + std::to_string(secure.port()) + "/elsewhere"}}));
  int calls = 0;
  handler_->SetCertificateValidator(std::make_shared<const plx::net::CertificateValidator>([&](PCCERT_CONTEXT) {
    ++calls;
    return true;
  }));
  plx::net::HttpClient client(handler_);
  auto response = client.PerformAsync(get(url_of(secure, "/a"), std::make_shared<MemoryOutputStream>())).get();
  // Performs on the handle of the first response, so the open connection can be reused and the
  // validator still has to be asked again.
  response = client.PerformAsync(get(url_of(secure, "/b"), std::make_shared<MemoryOutputStream>()), response.hint).get();
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(calls, 2);  // the kept handle's connection is judged anew by each Perform, once
  // This request has no hint and brings its own call to the validator, so the count is checked
  // before it. The text must name the other host: a connection failure there would mean that the
  // redirect had been followed.
  const std::string text = failure_of(get(url_of(secure, "/away"), std::make_shared<MemoryOutputStream>()));
  EXPECT_NE(text.find("another host"), std::string::npos) << text;
  plx::testing::expect_server_satisfied(secure);
}

TEST_F(CurlHandler, TheHintAfterADnsOverHttpsRetryHoldsTheDuplicate) {
  tn::update_server doh(tn::test_certificates().good);
  doh.serve_dns_over_https(public_dns());
  public_dns().add_a("retry.dorad.test", "127.0.0.1");
  // Two name sources are in play: the ordinary one knows only the DNS over HTTPS server, and the
  // address of retry.dorad.test comes from the public one behind that server.
  dns().add_a("doh.dorad.test", "127.0.0.1");
  auto network = std::make_shared<plx::net::NetworkSettings>();
  network->dnsOverHttpsEndpoints = {L"https://doh.dorad.test:" + std::to_wstring(doh.port()) + L"/dns-query"};
  network->dnsOverHttpsConnectLimit = std::chrono::seconds(60);
  plx::net::SetNetworkSettings(network);
  // The fixed address refuses the connection; the retry resolves the name over DNS over HTTPS.
  set([&](HttpSettings& s) {
    s.resolveList = {{L"retry.dorad.test", server().port(), L"127.0.0.2", false}};
  });
  server().expect(request("GET", "/retry"), reply(200, {}, "retried"));
  void* before = nullptr;
  void* after = nullptr;
  // The first hook records the handle the request starts with and the second the one it ends with.
  // They differ when the retry has moved to a duplicate, and the hint must hold that last one.
  handler_->SetPreTransferHook(std::make_shared<const CurlMessageHandler::Hook>([&](void* easy) { before = easy; }));
  handler_->SetPostTransferHook(std::make_shared<const CurlMessageHandler::Hook>([&](void* easy) { after = easy; }));
  auto out = std::make_shared<MemoryOutputStream>();
  const auto response =
      perform(handler_, get(literal("http://retry.dorad.test:" + std::to_string(server().port()) + "/retry"), out));
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(text_of(*out), "retried");
  auto* hint = dynamic_cast<plx::net::CurlMessageHandlerHint*>(response.hint.get());
  ASSERT_NE(hint, nullptr);
  const auto handle = hint->Take();
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(before, after);
  EXPECT_EQ(static_cast<void*>(handle->easy), after);
  EXPECT_EQ(hint->Take(), nullptr);  // a handle serves one request at a time
  plx::testing::expect_server_satisfied(doh);
}

TEST_F(CurlHandler, TheLowSpeedLimitCountsSecondsAndFailsOnce) {
  // A stalled body is no reason to retry over DNS over HTTPS: the endpoint sees nothing.
  tn::update_server doh(tn::test_certificates().good);
  doh.serve_dns_over_https(public_dns());
  auto network = std::make_shared<plx::net::NetworkSettings>();
  network->dnsOverHttpsEndpoints = {L"https://127.0.0.1:" + std::to_wstring(doh.port()) + L"/dns-query"};
  plx::net::SetNetworkSettings(network);
  tn::answer stalled = reply(200, {}, "late body");
  // The stall of 3 seconds is longer than the limit of 1 second, so the limit ends the transfer
  // before the body arrives.
  stalled.stall_ms = 3000;
  server().expect(request("GET", "/slow"), stalled);
  set([](HttpSettings& s) { s.lowSpeedTime = std::chrono::seconds(1); });
  const auto start = std::chrono::steady_clock::now();
  const std::string text = failure_of(get(url("/slow"), std::make_shared<MemoryOutputStream>()));
  // A limit taken as milliseconds would fail long before a full second had passed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_NE(text.find("CURL error code: 28."), std::string::npos) << text;
  ASSERT_TRUE(server().wait_for_requests(1));
  // One request at the server and none at the endpoint show that the failure was reported without
  // a second attempt.
  EXPECT_EQ(server().requests().size(), 1u);
  doh.stop();
  EXPECT_TRUE(doh.requests().empty());
}

TEST_F(CurlHandler, ACancelledRequestEndsWithACurlFailure) {
  tn::answer stalled = reply(200, {}, std::string(100000, 's'));
  // 100000 bytes at 1000 a second take about 100 seconds, so the cancellation arrives while the
  // body is still being received.
  stalled.bytes_per_second = 1000;
  server().expect(request("GET", "/cancel"), stalled);
  plx::net::HttpClient client(handler_);
  auto task = client.PerformAsync(get(url("/cancel"), std::make_shared<MemoryOutputStream>()));
  // Waits until the request has reached the server; cancelled earlier, the task might end without
  // having started a transfer.
  ASSERT_TRUE(server().wait_for_requests(1));
  task.cancel();
  EXPECT_ANY_THROW(task.get());
}

}  // namespace
