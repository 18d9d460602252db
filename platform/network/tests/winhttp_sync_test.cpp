#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/crypto/crypto.h"
#include "platform/network/network.h"
#include "platform/network/tests/winhttp_support.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network_fixture.h"

namespace {

namespace wh = plx::testing::winhttp;
namespace tn = plx::testing::net;

tn::expectation want(const std::string& method, const std::string& path, tn::header_list required = {}) {
  tn::expectation e;
  e.method = method;
  e.path = path;
  e.required = std::move(required);
  return e;
}

std::wstring query_text(HINTERNET request, DWORD level, const wchar_t* name = nullptr, DWORD* index = nullptr) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, level, name, nullptr, &size, index);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return L"<" + std::to_wstring(GetLastError()) + L">";
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, level, name, text.data(), &size, index)) return L"<failed>";
  text.resize(size / sizeof(wchar_t));
  return text;
}

class WinHttpSync : public plx::testing::network_test {};

TEST_F(WinHttpSync, GetAnswersHeaderQueriesAndNotifiesEachHandleClosingOnce) {
  tn::answer a;
  a.body = "hello";
  a.headers = {{"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"X-Twice", "a"}, {"X-Twice", "b"}};
  server().expect(want("GET", "/file"), a);
  wh::recorder r;
  wh::handles h = wh::open(L"127.0.0.1", server().port(), L"GET", L"/file", false, &r);
  const wh::outcome o = wh::exchange(h.request);
  ASSERT_EQ(o.error, 0u) << o.failed_call;
  EXPECT_EQ(o.status, 200u);
  EXPECT_EQ(o.body, "hello");
  EXPECT_EQ(r.connecting_to, L"127.0.0.1");
  EXPECT_EQ(r.count(h.request, WINHTTP_CALLBACK_STATUS_SENDING_REQUEST), 1);

  EXPECT_EQ(query_text(h.request, WINHTTP_QUERY_STATUS_TEXT), L"OK");
  const std::wstring raw = query_text(h.request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
  EXPECT_EQ(raw.rfind(L"HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(raw.substr(raw.size() - 4), L"\r\n\r\n");
  DWORD index = 0;
  EXPECT_EQ(query_text(h.request, WINHTTP_QUERY_CUSTOM, L"x-twice", &index), L"a");
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(query_text(h.request, WINHTTP_QUERY_CUSTOM, L"X-Twice", &index), L"b");
  EXPECT_EQ(query_text(h.request, WINHTTP_QUERY_CUSTOM, L"X-Twice", &index), L"<12150>");
  EXPECT_EQ(query_text(h.request, WINHTTP_QUERY_CUSTOM, L"X-Missing"), L"<12150>");

  DWORD length = 0;
  DWORD size = sizeof length;
  ASSERT_TRUE(WinHttpQueryHeaders(h.request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &length,
                                  &size, nullptr));
  EXPECT_EQ(length, 5u);
  SYSTEMTIME modified{};
  size = sizeof modified;
  ASSERT_TRUE(WinHttpQueryHeaders(h.request, WINHTTP_QUERY_LAST_MODIFIED | WINHTTP_QUERY_FLAG_SYSTEMTIME, nullptr,
                                  &modified, &size, nullptr));
  EXPECT_EQ(modified.wYear, 1994);
  EXPECT_EQ(modified.wMonth, 11);
  EXPECT_EQ(modified.wDay, 6);
  EXPECT_EQ(modified.wDayOfWeek, 0);
  EXPECT_EQ(modified.wHour * 3600 + modified.wMinute * 60 + modified.wSecond, 8 * 3600 + 49 * 60 + 37);
  // A buffer too small: 122 and the bytes of the wide text with its terminator.
  wchar_t tiny[1];
  size = sizeof tiny;
  EXPECT_FALSE(WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_TEXT, nullptr, tiny, &size, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 3 * sizeof(wchar_t));

  WINHTTP_CONNECTION_INFO info{};
  size = sizeof info;
  ASSERT_TRUE(WinHttpQueryOption(h.request, WINHTTP_OPTION_CONNECTION_INFO, &info, &size));
  EXPECT_EQ(info.RemoteAddress.ss_family, AF_INET);
  EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(&info.RemoteAddress)->sin_port), server().port());

  const HINTERNET request = h.request, connection = h.connection, session = h.session;
  h.close();
  for (HINTERNET handle : {request, connection, session}) {
    EXPECT_EQ(r.count(handle, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING), 1);
    EXPECT_EQ(r.of(handle).back().status, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);
  }
}

TEST_F(WinHttpSync, EachFaultGivesTheCodeWindowsGives) {
  dns().set_fault("nowhere.dorad.test", tn::dns_responder::fault::name_error);
  tn::answer raw;
  raw.raw = true;
  raw.body = "this is not HTTP at all\r\n\r\n";
  server().expect(want("GET", "/raw"), raw);
  tn::answer cut;
  cut.headers = {{"Content-Length", "100000"}};
  cut.body = std::string(100000, 'x');
  cut.close_after = 1000;
  server().expect(want("GET", "/cut"), cut);
  tn::answer slow;
  slow.stall_head_ms = 5000;
  server().expect(want("GET", "/slow"), slow);

  struct row {
    const wchar_t* host;
    INTERNET_PORT port;
    const wchar_t* path;
    int receive_ms;
    DWORD error;
    const char* call;
  };
  const row rows[] = {
      {L"nowhere.dorad.test", server().port(), L"/", 0, 12007, "send"},
      {L"127.0.0.1", tn::update_server::refusing_port(), L"/", 0, 12029, "send"},
      {L"127.0.0.1", server().port(), L"/raw", 0, 12152, "receive"},
      {L"127.0.0.1", server().port(), L"/cut", 0, 12030, "available"},
      {L"127.0.0.1", server().port(), L"/slow", 300, 12002, "receive"},
  };
  for (const row& c : rows) {
    wh::recorder r;
    wh::handles h = wh::open(c.host, c.port, L"GET", c.path, false, &r);
    if (c.receive_ms) {
      ASSERT_TRUE(WinHttpSetTimeouts(h.request, 0, 60000, 30000, c.receive_ms));
    }
    const wh::outcome o = wh::exchange(h.request);
    EXPECT_EQ(o.error, c.error) << plx::platform::to_utf8(c.path);
    EXPECT_EQ(o.failed_call, c.call) << plx::platform::to_utf8(c.path);
    const HINTERNET request = h.request;
    h.close();
    EXPECT_EQ(r.count(request, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING), 1);
  }
}

TEST_F(WinHttpSync, ABlockingCallWhoseHandleAnotherThreadClosesFailsAtOnce) {
  tn::answer slow;
  slow.stall_head_ms = 20000;
  server().expect(want("GET", "/hang"), slow);
  wh::recorder r;
  wh::handles h = wh::open(L"127.0.0.1", server().port(), L"GET", L"/hang", false, &r);
  std::promise<void> receiving;
  std::promise<void> closed;
  r.on_event = [&](HINTERNET, DWORD status, LPVOID, DWORD) {
    if (status == WINHTTP_CALLBACK_STATUS_RECEIVING_RESPONSE) receiving.set_value();
  };
  ASSERT_TRUE(WinHttpSendRequest(h.request, nullptr, 0, nullptr, 0, 0, 0));
  const HINTERNET request = h.request;
  auto call = std::async(std::launch::async, [&] {
    const BOOL ok = WinHttpReceiveResponse(request, nullptr);
    return ok ? 0u : GetLastError();
  });
  // The call is under way once it announced that it waits for the response.
  receiving.get_future().wait();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WinHttpCloseHandle(request));
  EXPECT_EQ(call.get(), 12017u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(r.count(request, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING), 1);
  EXPECT_EQ(r.of(request).back().status, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);
  h.request = nullptr;
  h.close();
}

TEST_F(WinHttpSync, BodiesGoOutWithKnownLengthCallerFramedChunksAndALengthHeader) {
  server().expect(want("POST", "/known"), {});
  server().expect(want("PUT", "/chunks"), {});
  server().expect(want("POST", "/huge"), tn::answer{});

  wh::handles known = wh::open(L"127.0.0.1", server().port(), L"POST", L"/known");
  const std::string body = "first-second";
  ASSERT_TRUE(WinHttpSendRequest(known.request, nullptr, 0, const_cast<char*>(body.data()), 6, 12, 0));
  DWORD written = 0;
  ASSERT_TRUE(WinHttpWriteData(known.request, body.data() + 6, 6, &written));
  EXPECT_EQ(written, 6u);
  ASSERT_TRUE(WinHttpReceiveResponse(known.request, nullptr));
  known.close();

  wh::handles chunks = wh::open(L"127.0.0.1", server().port(), L"PUT", L"/chunks");
  ASSERT_TRUE(WinHttpAddRequestHeaders(chunks.request, L"Transfer-Encoding: chunked", static_cast<DWORD>(-1),
                                       WINHTTP_ADDREQ_FLAG_ADD));
  ASSERT_TRUE(WinHttpSendRequest(chunks.request, nullptr, 0, nullptr, 0, 0, 0));
  const std::string big(70000 - 65536, 'b');
  for (const std::string& piece : {std::string("5\r\n"), std::string("hello\r\n"), std::string("1170\r\n"), big,
                                   std::string("\r\n"), std::string("0\r\n\r\n")}) {
    ASSERT_TRUE(WinHttpWriteData(chunks.request, piece.data(), static_cast<DWORD>(piece.size()), &written));
  }
  ASSERT_TRUE(WinHttpReceiveResponse(chunks.request, nullptr));
  chunks.close();

  // Beyond 4 GiB the length travels in a header and the total is 0; this server reads the head and closes.
  wh::handles huge = wh::open(L"127.0.0.1", server().port(), L"POST", L"/huge");
  ASSERT_TRUE(WinHttpSendRequest(huge.request, L"Content-Length: 5368709120\r\n", static_cast<DWORD>(-1), nullptr, 0, 0, 0));
  ASSERT_TRUE(server().wait_for_requests(3));
  const std::string block(1 << 16, 'h');
  bool failed = false;
  for (int i = 0; i < 4096 && !failed; ++i) {
    failed = !WinHttpWriteData(huge.request, block.data(), static_cast<DWORD>(block.size()), &written);
  }
  EXPECT_TRUE(failed || !WinHttpReceiveResponse(huge.request, nullptr));
  huge.close();

  const auto requests = server().requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("Content-Length"), "12");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[1].chunk_sizes, (std::vector<std::string>{"5", "1170", "0"}));
  EXPECT_EQ(requests[1].body, "hello" + big);
  EXPECT_EQ(requests[2].header("Content-Length"), "5368709120");
  EXPECT_TRUE(requests[2].body_unread);
}

TEST_F(WinHttpSync, RequestHeadersCoalesceAddIfNewAndCredentialsReachTheServer) {
  server().expect(want("GET", "/h", {{"X-List", "1, 2"}, {"Authorization", "Basic dXNlcjpwYXNz"}}), {});
  wh::handles h = wh::open(L"127.0.0.1", server().port(), L"GET", L"/h");
  ASSERT_TRUE(WinHttpAddRequestHeaders(h.request, L"X-List: 1", static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD));
  ASSERT_TRUE(WinHttpAddRequestHeaders(h.request, L"X-List: 2", static_cast<DWORD>(-1),
                                       WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA));
  EXPECT_FALSE(WinHttpAddRequestHeaders(h.request, L"x-list: 3", static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD_IF_NEW));
  EXPECT_EQ(GetLastError(), 12155u);
  ASSERT_TRUE(WinHttpSetCredentials(h.request, WINHTTP_AUTH_TARGET_SERVER, WINHTTP_AUTH_SCHEME_BASIC, L"user", L"pass",
                                    nullptr));
  EXPECT_EQ(query_text(h.request, WINHTTP_QUERY_CUSTOM | WINHTTP_QUERY_FLAG_REQUEST_HEADERS, L"X-List"), L"1, 2");
  const wh::outcome o = wh::exchange(h.request);
  EXPECT_EQ(o.status, 200u) << o.failed_call << " " << o.error;
  h.close();
}

TEST_F(WinHttpSync, ANamedProxyCarriesTheRequest) {
  server().act_as_proxy("pu", "pp");
  server().expect(want("GET", "/via"), {});
  const std::wstring proxy = L"http=127.0.0.1:" + std::to_wstring(server().port()) + L";https=127.0.0.1:1";
  wh::handles h = wh::open(L"files.dorad.test", 8081, L"GET", L"/via", false, nullptr, 0,
                           WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str());
  ASSERT_TRUE(WinHttpSetCredentials(h.request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC, L"pu", L"pp",
                                    nullptr));
  const wh::outcome o = wh::exchange(h.request);
  EXPECT_EQ(o.status, 200u) << o.failed_call << " " << o.error;
  h.close();
  ASSERT_EQ(server().requests().size(), 1u);
  EXPECT_EQ(server().requests()[0].target, "http://files.dorad.test:8081/via");
}

// The machine's default proxy (access type 0) is the profile's "network.winhttp_proxy".
class WinHttpDefaultProxy : public plx::testing::network_test {
  plx::platform::machine_profile base_profile() const override {
    plx::platform::machine_profile p;
    p.document["network"]["winhttp_proxy"] =
        "127.0.0.1:" + std::to_string(const_cast<WinHttpDefaultProxy*>(this)->server().port());
    return p;
  }
};

TEST_F(WinHttpDefaultProxy, GoesThroughTheMachinesProxy) {
  server().act_as_proxy();
  server().expect(want("GET", "/default"), {});
  wh::handles h = wh::open(L"files.dorad.test", 80, L"GET", L"/default", false, nullptr, 0,
                           WINHTTP_ACCESS_TYPE_DEFAULT_PROXY);
  EXPECT_EQ(wh::exchange(h.request).status, 200u);
  h.close();
  ASSERT_EQ(server().requests().size(), 1u);
  EXPECT_EQ(server().requests()[0].target, "http://files.dorad.test/default");
}

// Machine time: under a time scale of 1000 a limit ends in a thousandth of its length, but never below 10 s
// of real time, which a shorter limit keeps as its own length.
class WinHttpScaled : public plx::testing::network_test {
  double scale() const override { return 1000; }
};

TEST_F(WinHttpScaled, TimeOutsAreMachineTimeAboveARealFloor) {
  using namespace std::chrono_literals;
  struct row {
    int receive_ms;
    std::chrono::milliseconds at_least;
    std::chrono::milliseconds below;  // the limit was scaled, or kept shorter than the floor
  };
  const row rows[] = {{300000, 10s, 60s}, {2000, 2s, 10s}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.receive_ms);
    tn::answer slow;
    slow.stall_head_ms = 120000;
    server().expect(want("GET", "/slow"), slow);
    wh::handles h = wh::open(L"127.0.0.1", server().port(), L"GET", L"/slow");
    ASSERT_TRUE(WinHttpSetTimeouts(h.request, 0, 60000, 30000, c.receive_ms));
    const auto start = std::chrono::steady_clock::now();
    const wh::outcome o = wh::exchange(h.request);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(o.error, 12002u);
    EXPECT_GE(took, c.at_least);
    EXPECT_LT(took, c.below);
    h.close();
  }
}

}  // namespace
