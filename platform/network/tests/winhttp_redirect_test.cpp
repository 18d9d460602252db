// Redirects of the WinHTTP stand-in as the redirect policy and the verbs decide them, the default secure
// protocols of each Windows version, and the order an asynchronous request's calls must keep.
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/network/tests/winhttp_support.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network_fixture.h"
#include "tests/support/sync_objects.h"

namespace {

namespace wh = plx::testing::winhttp;
namespace tn = plx::testing::net;

struct windows {
  const char* name;
  DWORD major, minor, build, service_pack;
};
const windows k_windows7_sp1{"Windows7Sp1", 6, 1, 7601, 1};
const windows k_windows10{"Windows10", 10, 0, 19045, 0};

plx::platform::machine_profile profile_of(const windows& w) {
  plx::platform::machine_profile p = plx::testing::windows_version(w.major, w.minor, w.build);
  p.service_pack_major = w.service_pack;
  return p;
}

tn::answer redirect_to(int status, const std::string& location) {
  tn::answer a;
  a.status = status;
  a.headers = {{"Location", location}};
  return a;
}

tn::answer landing() {
  tn::answer a;
  a.body = "landed";
  return a;
}

class WinHttpRedirects : public plx::testing::network_test, public ::testing::WithParamInterface<windows> {
 protected:
  plx::platform::machine_profile base_profile() const override {
    plx::platform::machine_profile p = profile_of(GetParam());
    p.document["network"]["trusted_roots"].append("roots/test-ca.pem");
    return p;
  }
  void SetUp() override {
    network_test::SetUp();
    tn::install_test_authority(machine().root());
  }
  std::string plain(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server().port()) + path; }

  // A GET of /start over HTTPS (TLS 1.2 asked for, which every profile here allows), its redirect policy
  // set unless `policy` is -1.
  wh::outcome secure_get(tn::update_server& tls, long policy) {
    wh::handles h = wh::open(L"127.0.0.1", tls.port(), L"GET", L"/start", true);
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    EXPECT_TRUE(WinHttpSetOption(h.session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols));
    if (policy >= 0) {
      DWORD value = static_cast<DWORD>(policy);
      EXPECT_TRUE(WinHttpSetOption(h.request, WINHTTP_OPTION_REDIRECT_POLICY, &value, sizeof value));
    }
    wh::outcome o = wh::exchange(h.request);
    h.close();
    return o;
  }
};

TEST_P(WinHttpRedirects, FromHttpsToHttpOnlyWhenThePolicySaysAlways) {
  struct row {
    long policy;
    bool followed;
  };
  const row rows[] = {
      {-1, false},
      {WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP, false},
      {WINHTTP_OPTION_REDIRECT_POLICY_NEVER, false},
      {WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS, true},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.policy);
    tn::update_server tls(tn::test_certificates().good);
    tls.expect({"GET", "/start", {}, {}, 1}, redirect_to(302, plain("/landing")));
    server().expect({"GET", "/landing", {}, {}, c.followed ? 1 : 0}, landing());
    const wh::outcome o = secure_get(tls, c.policy);
    ASSERT_EQ(o.error, 0u) << o.failed_call;
    EXPECT_EQ(o.status, c.followed ? 200u : 302u);
    EXPECT_EQ(o.body, c.followed ? "landed" : "");
    plx::testing::expect_server_satisfied(tls);
  }
  plx::testing::expect_server_satisfied(server());
}

TEST_P(WinHttpRedirects, HttpsToHttpsIsFollowedAndThePolicyIsReadBack) {
  tn::update_server tls(tn::test_certificates().good);
  tls.expect({"GET", "/start", {}, {}, 1}, redirect_to(301, "/moved"));
  tls.expect({"GET", "/moved", {}, {}, 1}, landing());
  const wh::outcome o = secure_get(tls, -1);
  ASSERT_EQ(o.error, 0u) << o.failed_call;
  EXPECT_EQ(o.status, 200u);
  EXPECT_EQ(o.body, "landed");
  plx::testing::expect_server_satisfied(tls);

  HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  DWORD value = 99;
  DWORD size = sizeof value;
  ASSERT_TRUE(WinHttpQueryOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &value, &size));
  EXPECT_EQ(value, WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP);
  value = 3;
  EXPECT_FALSE(WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &value, sizeof value));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A request takes its session's policy.
  value = WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS;
  ASSERT_TRUE(WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &value, sizeof value));
  HINTERNET connection = WinHttpConnect(session, L"127.0.0.1", 80, 0);
  HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/", nullptr, nullptr, nullptr, 0);
  value = 0;
  size = sizeof value;
  ASSERT_TRUE(WinHttpQueryOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &value, &size));
  EXPECT_EQ(value, WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS);
  for (HINTERNET h : {request, connection, session}) WinHttpCloseHandle(h);
}

// A redirect to another host name goes where the machine resolves that name (libcurl's own resolver knows none
// of the machine's names) and carries that host's Host header, not the one the first request set.
TEST_P(WinHttpRedirects, ARedirectToAnotherHostNameGoesWhereTheMachineResolvesIt) {
  const std::filesystem::path hosts = machine().host_c("Windows/System32/drivers/etc/hosts");
  std::filesystem::create_directories(hosts.parent_path());
  std::ofstream(hosts) << "127.0.0.1 landing.dorad.test\n";
  const std::string port = std::to_string(server().port());
  const struct {
    const char* name;
    std::string location;
    std::string landing_host;
  } cases[] = {{"a name of the machine's", "http://landing.dorad.test:" + port + "/landing", "landing.dorad.test:" + port},
               {"an address", plain("/landing"), "127.0.0.1:" + port}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tn::update_server first;
    first.expect({"GET", "/start", {}, {}, 1}, redirect_to(302, c.location));
    server().expect({"GET", "/landing", {}, {}, 1}, landing());
    wh::handles h = wh::open(L"127.0.0.1", first.port(), L"GET", L"/start");
    ASSERT_TRUE(WinHttpAddRequestHeaders(h.request, L"Host: updates.dorad.test", static_cast<DWORD>(-1),
                                         WINHTTP_ADDREQ_FLAG_ADD));
    const wh::outcome o = wh::exchange(h.request);
    h.close();
    ASSERT_EQ(o.error, 0u) << o.failed_call;
    EXPECT_EQ(o.status, 200u);
    EXPECT_EQ(o.body, "landed");
    ASSERT_FALSE(first.requests().empty());
    EXPECT_EQ(first.requests().back().header("Host"), "updates.dorad.test");
    ASSERT_FALSE(server().requests().empty());
    EXPECT_EQ(server().requests().back().header("Host"), c.landing_host);
    plx::testing::expect_server_satisfied(first);
  }
  plx::testing::expect_server_satisfied(server());
}

TEST_P(WinHttpRedirects, APostMovedBy30xBecomesAGetAndBy307Or308IsSentAgain) {
  struct row {
    int status;
    bool body_given_whole;  // in the send call; otherwise written with WinHttpWriteData
    const char* then_method;  // nullptr: the redirect is the response
  };
  const row rows[] = {
      {301, true, "GET"},  {302, true, "GET"},  {303, true, "GET"},  {302, false, "GET"},
      {307, true, "POST"}, {308, true, "POST"}, {307, false, nullptr},
  };
  const std::string form = "name=value&other=1";
  for (const row& c : rows) {
    SCOPED_TRACE(std::to_string(c.status) + (c.body_given_whole ? " whole" : " written"));
    tn::update_server site;
    site.expect({"POST", "/form", {}, {}, 1}, redirect_to(c.status, "/next"));
    if (c.then_method) site.expect({c.then_method, "/next", {}, {}, 1}, landing());
    wh::handles h = wh::open(L"127.0.0.1", site.port(), L"POST", L"/form");
    wh::outcome o;
    if (c.body_given_whole) {
      ASSERT_TRUE(WinHttpSendRequest(h.request, nullptr, 0, const_cast<char*>(form.data()),
                                     static_cast<DWORD>(form.size()), static_cast<DWORD>(form.size()), 0));
      ASSERT_TRUE(WinHttpReceiveResponse(h.request, nullptr));
      DWORD size = sizeof o.status;
      ASSERT_TRUE(WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                                      &o.status, &size, nullptr));
    } else {
      o = wh::exchange(h.request, form);
      ASSERT_EQ(o.error, 0u) << o.failed_call;
    }
    h.close();
    EXPECT_EQ(o.status, c.then_method ? 200u : static_cast<DWORD>(c.status));
    const auto requests = site.requests();
    ASSERT_EQ(requests.size(), c.then_method ? 2u : 1u);
    EXPECT_EQ(requests[0].body, form);
    EXPECT_FALSE(requests[0].has_header("Content-Type"));
    if (c.then_method) {
      EXPECT_EQ(requests[1].body, std::string(c.then_method) == "POST" ? form : std::string());
      EXPECT_EQ(requests[1].has_header("Content-Length"), std::string(c.then_method) == "POST");
    }
    plx::testing::expect_server_satisfied(site);
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, WinHttpRedirects, ::testing::Values(k_windows7_sp1, k_windows10),
                         [](const auto& info) { return std::string(info.param.name); });

// The protocols a new session allows: SSL 3 and TLS 1.0 up to Windows 8, TLS 1.0 to 1.2 from Windows 8.1.
TEST(WinHttpProtocols, TheDefaultsOfEachWindowsVersion) {
  struct row {
    windows w;
    DWORD protocols;
  };
  const DWORD old = WINHTTP_FLAG_SECURE_PROTOCOL_SSL3 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1;
  const DWORD newer =
      WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
  const row rows[] = {
      {k_windows7_sp1, old},
      {{"Windows8", 6, 2, 9200, 0}, old},
      {{"Windows81", 6, 3, 9600, 0}, newer},
      {k_windows10, newer},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.w.name);
    plx::testing::temp_machine machine(profile_of(c.w));
    HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    ASSERT_NE(session, nullptr);
    DWORD protocols = 0;
    DWORD size = sizeof protocols;
    ASSERT_TRUE(WinHttpQueryOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, &size));
    EXPECT_EQ(protocols, c.protocols);
    WinHttpCloseHandle(session);
  }
}

class WinHttpAsyncOrder : public plx::testing::network_test, public ::testing::WithParamInterface<windows> {
 protected:
  plx::platform::machine_profile base_profile() const override { return profile_of(GetParam()); }
};

// The send is held in its sending-request notice: asking for the response then fails with 12019; once the
// send has completed, the same call succeeds.
TEST_P(WinHttpAsyncOrder, ReceivingBeforeTheSendCompletedFailsWith12019) {
  server().expect({"GET", "/order", {}, {}, 1}, landing());
  plx::testing::event sending, release;
  std::promise<DWORD> received;
  bool answered = false;
  wh::recorder r;
  r.on_event = [&](HINTERNET handle, DWORD status, LPVOID, DWORD) {
    if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST) {
      sending.set();
      release.wait();
    } else if (status == WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE) {
      WinHttpReceiveResponse(handle, nullptr);
    } else if (status == WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE && !answered) {
      answered = true;
      received.set_value(0);
    } else if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR && !answered) {
      answered = true;
      received.set_value(1);
    }
  };
  wh::handles h = wh::open(L"127.0.0.1", server().port(), L"GET", L"/order", false, &r, WINHTTP_FLAG_ASYNC);
  ASSERT_TRUE(WinHttpSendRequest(h.request, nullptr, 0, nullptr, 0, 0, 0));
  sending.wait();
  EXPECT_FALSE(WinHttpReceiveResponse(h.request, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WINHTTP_INCORRECT_HANDLE_STATE));
  release.set();
  auto outcome = received.get_future();
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(outcome.get(), 0u);
  h.close();
}

INSTANTIATE_TEST_SUITE_P(Profiles, WinHttpAsyncOrder, ::testing::Values(k_windows7_sp1, k_windows10),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
