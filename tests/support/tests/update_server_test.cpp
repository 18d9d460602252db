#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/network/ipm_server.h"
#include "tests/support/network/update_server.h"

namespace {

using plx::testing::net::answer;
using plx::testing::net::expectation;
using plx::testing::net::update_server;

struct reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string headers;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

reply fetch(const std::string& url, const std::vector<std::string>& headers = {}, const std::string& roots = {},
            const std::string& proxy = {}, const std::string& proxy_credentials = {}) {
  reply r;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &r.headers);
  if (proxy.empty()) {
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  } else {
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    if (!proxy_credentials.empty()) curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, proxy_credentials.c_str());
  }
  curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};
  if (!roots.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  r.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return r;
}

void server_answer_ok(update_server& server, const expectation& e) { server.expect(e, answer{}); }

// A GET of `url` whose host `pin` ("host:port:address") resolves to the loopback; curl then checks the
// certificate against the host of the URL, a name or an address.
CURLcode fetch_pinned(const std::string& url, const std::string& pin, const std::string& roots) {
  CURL* curl = curl_easy_init();
  curl_slist* resolve = curl_slist_append(nullptr, pin.c_str());
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(resolve);
  curl_easy_cleanup(curl);
  return code;
}

TEST(UpdateServer, AnswersDeclaredRequestsAndKeepsThem) {
  update_server server;
  answer a;
  a.body = "servers";
  a.headers = {{"X-Test", "1"}};
  expectation e;
  e.path = "/servers.def";
  e.required = {{"User-Agent", "dorad test"}};
  e.absent = {"Range"};
  e.times = 2;
  server.expect(e, a);
  for (int i = 0; i < 2; ++i) {
    const reply r = fetch(server.url("/servers.def"), {"User-Agent: dorad test"});
    EXPECT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "servers");
    EXPECT_NE(r.headers.find("X-Test: 1"), std::string::npos);
  }
  server.stop();
  EXPECT_TRUE(server.failures().empty());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/servers.def");
  EXPECT_EQ(requests[0].header("user-agent"), "dorad test");
}

TEST(UpdateServer, AHeldAnswerWaitsForTheReleaseAndRequestsCarryTheirStamp) {
  update_server server;
  std::atomic<std::int64_t> now{7};
  server.stamp_requests([&] { return now.load(); });
  answer held;
  held.held = true;
  held.body = "late";
  expectation e;
  e.path = "/held";
  server.expect(e, held);
  reply r;
  std::atomic<bool> answered{false};
  std::thread client([&] {
    r = fetch(server.url("/held"));
    answered = true;
  });
  // Kept when it came; its answer waits however long the test takes.
  ASSERT_TRUE(server.wait_for_requests(1));
  now = 9;
  EXPECT_FALSE(answered);
  server.release_held();
  client.join();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "late");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].arrived, 7);
}

TEST(UpdateServer, UndeclaredMissedAndMisshapenRequestsAreFailures) {
  update_server server;
  expectation never;
  never.path = "/never";
  server.expect(never, {});
  expectation ranged;
  ranged.path = "/file";
  ranged.absent = {"Range"};
  server.expect(ranged, {});
  EXPECT_EQ(fetch(server.url("/other")).status, 500);
  EXPECT_EQ(fetch(server.url("/file"), {"Range: bytes=5-"}).status, 500);
  server.stop();
  EXPECT_EQ(server.failures(), (std::vector<std::string>{"unexpected request GET /other",
                                                         "GET /file came without the header condition 'no Range'",
                                                         "GET /never came 0 times, not 1",
                                                         "GET /file came 0 times, not 1"}));
}

// The messaging server's remote offer: any query under the prefix, as often as declared, and nothing beside it.
TEST(UpdateServer, ServesTheRemoteOfferUnderItsPrefixWithAnyQuery) {
  namespace tn = plx::testing::net;
  update_server server;
  tn::remote_offer_options options;
  options.times = 2;
  tn::serve_remote_offer(server, options);
  const std::wstring value = tn::ipm_server_value(server);
  EXPECT_EQ(value, L"127.0.0.1:" + std::to_wstring(server.port()) + L"/ipm/?");
  const std::string base = "http://" + std::string(value.begin(), value.end());
  for (const char* query : {"action=1&p_elm=76&p_bld=a%20b%26c", "action=2"}) {
    const reply r = fetch(base + query);
    EXPECT_EQ(r.status, 200) << query;
    EXPECT_EQ(r.body, tn::remote_offer_document());
    EXPECT_NE(r.headers.find("Content-Type: text/html"), std::string::npos);
  }
  EXPECT_NE(tn::remote_offer_document().find("px_command=\"{app:offer:GoogleChrome:0}{app:offer:NextStep}\""),
            std::string::npos);
  EXPECT_EQ(fetch(base + "action=1").status, 500) << "a third GET is one too many";
  EXPECT_EQ(fetch(server.url("/ipmx/?action=1")).status, 500) << "beside the prefix";

  const std::vector<std::string> queries = tn::ipm_queries(server);
  ASSERT_EQ(queries.size(), 3u) << "the queries of the prefix's GETs, answered or not";
  EXPECT_EQ(queries[0], "action=1&p_elm=76&p_bld=a%20b%26c");
  EXPECT_EQ(tn::query_keys(queries[0]), (std::vector<std::string>{"action", "p_elm", "p_bld"}));
  EXPECT_EQ(tn::query_value(queries[0], "p_bld"), "a b&c");
  EXPECT_EQ(tn::query_value(queries[0], "p_elm"), "76");
  EXPECT_EQ(tn::query_value(queries[1], "p_elm"), "");
  server.stop();
  EXPECT_EQ(server.failures().size(), 2u);
}

// The setup's remote offer page (element 431) and the URL offer: only their own query under the prefix, so a
// document declared after them for the whole prefix still answers the rest.
TEST(UpdateServer, ServesTheOfferPageAndTheUrlOfferForTheirElementOnly) {
  namespace tn = plx::testing::net;
  update_server server;
  tn::remote_offer_options options;
  tn::serve_offer_page(server, options);
  tn::remote_offer_options url_options;
  url_options.prefix = "/url/";
  tn::serve_url_offer(server, "https://127.0.0.1:1/setup.exe", url_options, "/quiet /x", 3);
  tn::remote_offer_options rest;
  rest.times = -1;
  tn::serve_command_page(server, rest);
  const std::string base = server.url("/ipm/?");
  EXPECT_EQ(fetch(base + "action=1&p_elm=431&p_bld=1").body, tn::remote_offer_document());
  EXPECT_EQ(fetch(base + "action=1&p_elm=4310&p_bld=1").body, tn::command_page_document()) << "another element";
  EXPECT_EQ(fetch(base + "action=1&p_elm=431&p_bld=2").body, tn::command_page_document()) << "the page came once";

  const reply url_offer = fetch(server.url("/url/?action=1&p_elm=431&x=1"));
  EXPECT_EQ(url_offer.status, 200);
  EXPECT_EQ(url_offer.body, tn::url_offer_document("https://127.0.0.1:1/setup.exe", "/quiet /x", 3));
  EXPECT_NE(url_offer.body.find("#url_offer checked px_command=\"app:install_from_url(url=https://127.0.0.1:1/"
                                "setup.exe,arguments=/quiet /x,product_id=3)\""),
            std::string::npos);
  EXPECT_NE(url_offer.body.find("px_command=\"{app:offer:GoogleChrome:1}{app:offer:NextStep}\""), std::string::npos)
      << "the page's accept button moves on";
  EXPECT_NE(tn::command_page_document().find("app:install_from_url(url=" + std::string(tn::k_url_offer_installer) +
                                             ",arguments=/silent,product_id=2)"),
            std::string::npos);
  server.stop();
  EXPECT_EQ(server.failures(), std::vector<std::string>{});
}

TEST(UpdateServer, AnswersInTurnRepeatTheLast) {
  update_server server;
  answer failing;
  failing.status = 500;
  answer good;
  good.body = "config";
  expectation e;
  e.method = "POST";
  e.path = "/";
  e.times = 4;
  server.expect_in_turn(e, {failing, failing, good});
  std::vector<long> statuses;
  std::vector<std::string> bodies;
  for (int i = 0; i < 4; ++i) {
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, server.url("/").c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "data=x");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    statuses.push_back(status);
    bodies.push_back(body);
  }
  EXPECT_EQ(statuses, (std::vector<long>{500, 500, 200, 200}));
  EXPECT_EQ(bodies[2], "config");
  EXPECT_EQ(bodies[3], "config");
  EXPECT_EQ(fetch(server.url("/")).status, 500) << "a GET matches no POST expectation";
  server.stop();
  EXPECT_EQ(server.failures(), (std::vector<std::string>{"unexpected request GET /"}));
  EXPECT_THROW(server.expect_in_turn(e, {}), std::invalid_argument);
}

TEST(UpdateServer, RangesAreHonouredIgnoredOrRefused) {
  update_server server;
  const std::string body = "0123456789";
  struct row {
    const char* path;
    answer::range_mode mode;
    const char* range;
    long status;
    const char* content;
    const char* content_range;
  };
  const row rows[] = {
      {"/honour", answer::range_mode::honour, "Range: bytes=4-", 206, "456789", "Content-Range: bytes 4-9/10"},
      {"/part", answer::range_mode::honour, "Range: bytes=2-3", 206, "23", "Content-Range: bytes 2-3/10"},
      {"/past", answer::range_mode::honour, "Range: bytes=10-", 416, "", "Content-Range: bytes */10"},
      {"/ignore", answer::range_mode::ignore, "Range: bytes=4-", 200, "0123456789", nullptr},
      {"/refuse", answer::range_mode::refuse, "Range: bytes=4-", 416, "", "Content-Range: bytes */10"},
  };
  for (const row& r : rows) {
    answer a;
    a.body = body;
    a.range = r.mode;
    expectation e;
    e.path = r.path;
    server.expect(e, a);
    const reply got = fetch(server.url(r.path), {r.range});
    EXPECT_EQ(got.status, r.status) << r.path;
    EXPECT_EQ(got.body, r.content) << r.path;
    if (r.content_range) {
      EXPECT_NE(got.headers.find(r.content_range), std::string::npos) << r.path << "\n" << got.headers;
    } else {
      EXPECT_EQ(got.headers.find("Content-Range"), std::string::npos) << r.path;
    }
  }
}

TEST(UpdateServer, FaultsCutAndCorruptTheBody) {
  update_server server;
  answer cut;
  cut.body = std::string(1000, 'a');
  cut.close_after = 400;
  expectation e;
  e.path = "/cut";
  server.expect(e, cut);
  answer corrupt;
  corrupt.body = "abcdef";
  corrupt.corrupt_at = 2;
  e.path = "/corrupt";
  server.expect(e, corrupt);
  const reply short_reply = fetch(server.url("/cut"));
  EXPECT_EQ(short_reply.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(short_reply.body.size(), 400u);
  const reply bad = fetch(server.url("/corrupt"));
  EXPECT_EQ(bad.body, std::string("ab") + static_cast<char>(~'c') + "def");
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(update_server::refusing_port()) + "/").code,
            CURLE_COULDNT_CONNECT);
}

TEST(UpdateServer, ServesAFolderAndListensOnIpv6WhereTheHostAllows) {
  const auto folder = std::filesystem::temp_directory_path() / ("update_server_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "v1");
  std::ofstream(folder / "v1" / "part.bin") << "part";
  update_server server;
  server.serve_folder("/repo/", folder);
  EXPECT_EQ(fetch(server.url("/repo/v1/part.bin")).body, "part");
  EXPECT_EQ(fetch(server.url("/repo/v1/missing.bin")).status, 404);
  // Every update channel is the folder's own tree; a channel without a name is no channel.
  EXPECT_EQ(fetch(server.url("/repo/~o_o~/stable/v1/part.bin")).body, "part");
  EXPECT_EQ(fetch(server.url("/repo/~o_o~/beta/v1/part.bin")).body, "part");
  EXPECT_EQ(fetch(server.url("/repo/~o_o~//v1/part.bin")).status, 404);
  if (server.port6() == 0) {
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << "::1 cannot be bound on this host";
  }
  EXPECT_EQ(fetch(server.url6("/repo/v1/part.bin")).body, "part");
  server.stop();
  EXPECT_TRUE(server.failures().empty());
  EXPECT_TRUE(server.requests().back().over_ipv6);
  std::filesystem::remove_all(folder);
}

TEST(UpdateServer, HttpsPeersAreJudgedByTheTestAuthority) {
  const auto& certs = plx::testing::net::test_certificates();
  struct row {
    const char* name;
    const plx::testing::net::tls_identity* identity;
    bool abort;
    CURLcode code;
  };
  const row rows[] = {
      {"good", &certs.good, false, CURLE_OK},
      {"wrong name", &certs.wrong_name, false, CURLE_PEER_FAILED_VERIFICATION},
      {"expired", &certs.expired, false, CURLE_PEER_FAILED_VERIFICATION},
      {"untrusted", &certs.untrusted, false, CURLE_PEER_FAILED_VERIFICATION},
      {"handshake cut off", &certs.good, true, CURLE_SSL_CONNECT_ERROR},
  };
  for (const row& r : rows) {
    update_server server(*r.identity);
    server.abort_handshakes(r.abort);
    answer a;
    a.body = "secure";
    expectation e;
    e.path = "/s";
    e.times = r.code == CURLE_OK ? 1 : 0;
    server.expect(e, a);
    const reply got = fetch(server.url("/s"), {}, certs.authority_pem);
    EXPECT_EQ(got.code, r.code) << r.name << ": " << curl_easy_strerror(got.code);
    if (r.code == CURLE_OK) {
      EXPECT_EQ(got.body, "secure");
    }
    server.stop();
    EXPECT_TRUE(server.failures().empty()) << r.name;
  }
  {
    // The service's identity holds its name and documentation addresses (curl pins them to the loopback).
    update_server corvil(certs.corvil);
    expectation e;
    e.path = "/c";
    e.times = 3;
    server_answer_ok(corvil, e);
    const std::string port = std::to_string(corvil.port());
    for (const std::string host : {"corvil.dorad.test", "192.0.2.10", "192.0.2.11"}) {
      const std::string pin = host + ":" + port + ":127.0.0.1";
      EXPECT_EQ(fetch_pinned("https://" + host + ":" + port + "/c", pin, certs.authority_pem), CURLE_OK) << host;
    }
    corvil.stop();
    EXPECT_TRUE(corvil.failures().empty());
  }
  update_server server(certs.good);
  EXPECT_EQ(server.url("/x").rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_NE(fetch(server.url("/x")).code, CURLE_OK) << "the host's own store does not know the test authority";
}

TEST(UpdateServer, ActsAsAnHttpProxyWithBasicCredentials) {
  const auto& certs = plx::testing::net::test_certificates();
  update_server target(certs.good);
  answer secure;
  secure.body = "through the tunnel";
  expectation e;
  e.path = "/tunnelled";
  target.expect(e, secure);

  update_server proxy;
  proxy.act_as_proxy("user", "p@ss");
  answer forwarded;
  forwarded.body = "from the proxy";
  e.path = "/forwarded";
  proxy.expect(e, forwarded);
  const std::string proxy_url = proxy.url("");

  const reply plain = fetch("http://127.0.0.1:9/forwarded", {}, {}, proxy_url, "user:p@ss");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, "from the proxy");
  const reply refused = fetch("http://127.0.0.1:9/forwarded", {}, {}, proxy_url, "user:wrong");
  EXPECT_EQ(refused.status, 407);
  const reply tunnelled = fetch(target.url("/tunnelled"), {}, certs.authority_pem, proxy_url, "user:p@ss");
  EXPECT_EQ(tunnelled.code, CURLE_OK) << curl_easy_strerror(tunnelled.code);
  EXPECT_EQ(tunnelled.body, "through the tunnel");
  proxy.stop();
  target.stop();
  EXPECT_TRUE(proxy.failures().empty());
  EXPECT_TRUE(target.failures().empty());
  const auto seen = proxy.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "http://127.0.0.1:9/forwarded");
  EXPECT_EQ(seen[0].header("Proxy-Authorization"), "Basic dXNlcjpwQHNz");
  EXPECT_EQ(seen[2].method, "CONNECT");
  EXPECT_EQ(seen[2].target, "127.0.0.1:" + std::to_string(target.port()));

  update_server direct;
  EXPECT_EQ(fetch("http://127.0.0.1:9/x", {}, {}, direct.url("")).status, 500);
  direct.stop();
  EXPECT_EQ(direct.failures(), std::vector<std::string>{"unexpected proxy request GET http://127.0.0.1:9/x"});
}

}  // namespace
