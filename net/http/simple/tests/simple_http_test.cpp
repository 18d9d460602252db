#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/http/simple/simple_http.h"
#include "platform/windows.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network_fixture.h"

namespace {

namespace tn = plx::testing::net;
using plx::net::SimpleHttp;
using plx::net::Url;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

tn::expectation post(const std::string& path, tn::header_list required = {}) {
  tn::expectation e;
  e.method = "POST";
  e.path = path;
  e.required = std::move(required);
  return e;
}

tn::answer reply(int status, std::string body = {}) {
  tn::answer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

class SimpleHttpTest : public plx::testing::network_test {
 protected:
  Url url(const std::string& path) { return Url::FromUtf8String(server().url(path).c_str()); }
  static Url url_of(const tn::update_server& s, const std::string& path) { return Url::FromUtf8String(s.url(path).c_str()); }
};

TEST_F(SimpleHttpTest, APostGivesTheStatusUnjudgedAndTheBody) {
  server().expect(post("/events", {{"User-Agent", "Dorad SimpleHttp/3.0"}, {"Content-Type", "application/json"},
                                   {"Content-Length", "9"}}),
                  reply(200, "accepted"));
  server().expect(post("/broken"), reply(500, "server error"));
  SimpleHttp client;
  std::vector<std::uint8_t> response;
  SetLastError(5);
  EXPECT_EQ(client.Post(url("/events"), bytes("{\"e\":1}\r\n"), L"Content-Type: application/json", &response), 200u);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(text(response), "accepted");
  EXPECT_EQ(server().requests().at(0).body, "{\"e\":1}\r\n");

  // The same client posts again; a 500 is a status like any other.
  SetLastError(5);
  EXPECT_EQ(client.Post(url("/broken"), bytes("{}"), L"", &response), 500u);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(text(response), "server error");
}

TEST_F(SimpleHttpTest, HttpsWorksWithTheMachinesTrustedRoots) {
  tn::update_server secure(tn::test_certificates().good);
  secure.expect(post("/secure"), reply(204));
  SimpleHttp client;
  EXPECT_EQ(client.Post(url_of(secure, "/secure"), bytes("x"), L"", nullptr), 204u);
  plx::testing::expect_server_satisfied(secure);
}

TEST_F(SimpleHttpTest, FailuresGiveZeroAndTheirCode) {
  tn::answer cut = reply(200, std::string(100000, 'c'));
  cut.close_after = 1000;
  server().expect(post("/cut"), cut);
  const struct {
    std::string url;
    DWORD error;
  } rows[] = {
      {"http://127.0.0.1:" + std::to_string(tn::update_server::refusing_port()) + "/x", 12029},
      {server().url("/cut"), 12030},
  };
  for (const auto& row : rows) {
    SimpleHttp client;
    std::vector<std::uint8_t> response;
    EXPECT_EQ(client.Post(Url::FromUtf8String(row.url.c_str()), bytes("b"), L"", &response), 0u) << row.url;
    EXPECT_EQ(GetLastError(), row.error) << row.url;
  }
}

TEST_F(SimpleHttpTest, ABodyWithoutContentLengthIsReadToItsEnd) {
  tn::answer unsized;
  unsized.raw = true;
  unsized.body = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(200000, 'u');
  server().expect(post("/unsized"), unsized);
  SimpleHttp client;
  std::vector<std::uint8_t> response;
  EXPECT_EQ(client.Post(url("/unsized"), bytes("b"), L"", &response), 200u);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(response.size(), 200000u);
}

TEST_F(SimpleHttpTest, DestroyingTheClientDuringARequestCancelsIt) {
  tn::answer stalled = reply(200, "late");
  stalled.stall_head_ms = 60000;
  server().expect(post("/stall"), stalled);
  auto client = std::make_unique<SimpleHttp>();
  std::uint32_t status = 1;
  DWORD error = 0;
  SimpleHttp* posting = client.get();
  std::thread poster([&] {
    std::vector<std::uint8_t> response;
    status = posting->Post(url("/stall"), bytes("b"), L"", &response);
    error = GetLastError();
  });
  ASSERT_TRUE(server().wait_for_requests(1));
  client.reset();  // returns once the Post has left and the worker is joined
  poster.join();
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(error, 12017u);
}

TEST_F(SimpleHttpTest, InterimStatusesAreSkippedAndOneAloneIsAFailure) {
  const struct {
    std::string path, raw;
    std::uint32_t status;
    DWORD error;
    std::string body;
  } rows[] = {
      {"/interim-then-final", "HTTP/1.1 199 Interim\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, 0, "ok"},
      {"/interim-alone", "HTTP/1.1 199 Interim\r\n\r\n", 0, 12152, ""},
      {"/interim-with-body", "HTTP/1.1 199 Interim\r\nContent-Length: 4\r\n\r\nbody", 0, 12152, ""},
  };
  {
    server().expect(post("/kept"), reply(199));
    SimpleHttp client;
    std::vector<std::uint8_t> response;
    EXPECT_EQ(client.Post(url("/kept"), bytes("b"), L"", &response), 0u);
    EXPECT_EQ(GetLastError(), 12002u);
  }
  for (const auto& row : rows) {
    tn::answer raw;
    raw.raw = true;
    raw.body = row.raw;
    server().expect(post(row.path), raw);
    SimpleHttp client;
    std::vector<std::uint8_t> response;
    EXPECT_EQ(client.Post(url(row.path), bytes("b"), L"", &response), row.status) << row.path;
    EXPECT_EQ(GetLastError(), row.error) << row.path;
    EXPECT_EQ(text(response), row.body) << row.path;
  }
}

}  // namespace
