// The Kyrn HTTP client against the strict HTTPS server: the answer's headers and body, a status failure sent
// once, one retry after a time-out, the failures that end at once, the cancellation of a transfer in flight,
// null headers, and log lines that name only the origin.
#include "remote/kyrn/http/curl_http_impl.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/log/tests/recording_logger.h"
#include "net/http/proxy/global_proxy.h"
#include "net/http/settings/network_settings.h"
#include "net/http/proxy/proxy_settings.h"
#include "net/http/transfer/curl_http.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/tests/fixtures/kyrn_fixture.h"
#include "remote/kyrn/tests/fixtures/branding_server_fixture.h"
#include "remote/kyrn/tests/fixtures/kyrn_pki_fixture.h"
#include "tasks/cancel/cancellation.h"
#include "tasks/processor/tasks_module.h"
#include "tests/support/network_fixture.h"

// Tests tell the HTTPS server which requests to expect and how to answer each, then call Get on a
// real client built by client(). The outcome is judged from three sides: the result or exception,
// the requests the server received, which show whether there was a retry, and the recorded log
// lines. The client depends on the registry and the registry on the settings, so TearDown releases
// them in that order.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::kyrn {
namespace {

namespace tn = plx::testing::net;

class KyrnHttp : public testing::branding_server_test {
 protected:
  void SetUp() override {
    branding_server_test::SetUp();
    log::testing::process_logger()->threshold = log::debug;
    settings.emplace();
    instances.emplace(ObjectInstancesConfig{&settings->get()});
  }
  void TearDown() override {
    http.reset();
    instances.reset();
    settings.reset();
    log::testing::process_logger()->threshold = log::info;
    branding_server_test::TearDown();
  }
  // Replaces the client held by the fixture, so an earlier reference is dead after a second call.
  // Tests that want to go on with the same client and time-out use http directly.
  CurlHttpImpl& client(std::chrono::milliseconds timeout = CurlHttpImpl::k_timeout) {
    http.emplace(*instances, timeout);
    return *http;
  }
  net::Url url(const std::string& path) const { return net::Url::FromUtf8String((origin() + path).c_str()); }
  static tn::expectation get(const std::string& path) {
    tn::expectation e;
    e.path = path;
    return e;
  }

  std::optional<testing::local_settings> settings;
  std::optional<ObjectInstances> instances;
  std::optional<CurlHttpImpl> http;
  std::shared_ptr<net::HttpHeaders> headers = net::HttpHeaders::Create();
};

TEST_F(KyrnHttp, AnAnswerGivesItsHeadersAndBodyAndNoLineNamesThePath) {
  tn::answer a;
  a.headers = {{"X-Branding", "yes"}};
  // The length is given because the body holds a zero byte; a client that treated it as a C string
  // would return only "bo".
  a.body = std::string("bo\0dy", 5);
  secure.expect(get("/secret/branding.json"), a);
  tn::answer bare;
  // A raw answer with a status line and no headers: the result must carry an empty header object,
  // not a null one.
  bare.raw = true;
  bare.body = "HTTP/1.0 200 OK\r\n\r\nbare";
  secure.expect(get("/secret/bare"), bare);
  headers->Add("X-Asked", "1");

  const HttpResult result = client().Get(url("/secret/branding.json"), headers);
  EXPECT_EQ(result.body, std::string("bo\0dy", 5));
  ASSERT_TRUE(result.headers);
  // Sent as X-Branding and found as x-branding, so the lookup ignores case.
  EXPECT_EQ(result.headers->Find("x-branding").second, "yes");
  const HttpResult plain = http->Get(url("/secret/bare"), headers);
  EXPECT_EQ(plain.body, "bare");
  ASSERT_TRUE(plain.headers);
  EXPECT_TRUE(plain.headers->Entries().empty());
  ASSERT_EQ(secure.requests().size(), 2u);
  EXPECT_EQ(secure.requests()[0].header("X-Asked"), "1");

  bool origin_logged = false;
  for (const auto& call : log::testing::calls_snapshot()) {
    // Only the client's own lines are checked; other parts of the process may log as well.
    if (call.site.rfind("kyrn_curl|", 0) != 0) continue;
    EXPECT_EQ(call.text.find("/secret"), std::string::npos) << call.text;
    origin_logged = origin_logged || call.text == "About to communicate with " + origin();
  }
  EXPECT_TRUE(origin_logged);
}

TEST_F(KyrnHttp, AnotherStatusIsAStatusFailureWithTheBodyAndIsNotRetried) {
  tn::answer a;
  a.status = 404;
  a.body = "not here";
  secure.expect(get("/missing"), a);
  try {
    client().Get(url("/missing"), headers);
    ADD_FAILURE();
  } catch (const exceptions::HttpStatusFailure& e) {
    EXPECT_EQ(e.status(), 404);
    EXPECT_EQ(e.received_data(), "not here");
    // The constant does not fit a signed int as written, so it is cast to the negative value that
    // code() returns.
    EXPECT_EQ(e.code(), static_cast<int>(0x80004005));
    EXPECT_EQ(std::string(e.what()),
              "Communication with " + origin() + " failed. Http code: 404, curl code: 0, received data: not here");
  }
  // A status is an answer, so a second request would be wrong; the server must have seen exactly
  // one.
  EXPECT_EQ(secure.requests().size(), 1u);
}

TEST_F(KyrnHttp, ATimeOutIsTriedOnceMore) {
  tn::answer stalled;
  // The head is held back for 20 seconds against a limit of 8, so the first attempt must time out;
  // the second finds the next answer and succeeds.
  stalled.stall_head_ms = 20000;
  tn::answer answered;
  answered.body = "second";
  secure.expect(get("/slow"), stalled);
  secure.expect(get("/slow"), answered);
  EXPECT_EQ(client(std::chrono::milliseconds(8000)).Get(url("/slow"), headers).body, "second");

  // Two stalled answers use up both attempts, so this time the time-out reaches the caller. The
  // code in the text is hexadecimal: 1c is 28, curl's code for a time-out.
  secure.expect(get("/stalled"), stalled);
  secure.expect(get("/stalled"), stalled);
  try {
    http->Get(url("/stalled"), headers);
    ADD_FAILURE();
  } catch (const exceptions::HttpConnectFailure& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Communication with " + origin() + " failed, code: 1c, message: ", 0), 0u) << text;
    EXPECT_EQ(text.find("/stalled"), std::string::npos) << text;
  }
}

TEST_F(KyrnHttp, ANameThatResolvesNowhereFailsAfterOneAttempt) {
  // Both resolvers must deny the name, since a name the first one does not know is asked of the
  // fallback too. The expected code is hexadecimal again: 232b is 9003.
  dns().set_fault("nowhere.dorad.test", tn::dns_responder::fault::name_error);
  public_dns().set_fault("nowhere.dorad.test", tn::dns_responder::fault::name_error);
  try {
    client().Get(net::Url::FromUtf8String("https://nowhere.dorad.test/x"), headers);
    ADD_FAILURE();
  } catch (const exceptions::HttpConnectFailure& e) {
    // The transport resolves names itself and reports the DNS code (9003, the name does not exist).
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Communication with https://nowhere.dorad.test failed, code: 232b, message: ", 0), 0u)
        << text;
  }
  // Asked once of the machine's server and once of the fallback resolvers: no second attempt.
  EXPECT_EQ(dns().count("nowhere.dorad.test", 1), 1u);
  EXPECT_EQ(public_dns().count("nowhere.dorad.test", 1), 1u);
}

TEST_F(KyrnHttp, CancelAllEndsATransferInFlightWithTheCancellation) {
  tn::answer stalled;
  stalled.stall_head_ms = 60000;
  secure.expect(get("/hanging"), stalled);
  CurlHttpImpl& kyrn_http = client();
  // Get blocks until the transfer ends, so it runs as a task while the test thread cancels. The
  // result tells the endings apart: 1 for the cancellation, 2 for another exception, 0 for a
  // normal return.
  auto caller = tasklib::submit(tasklib::GetTaskProcessor(), "kyrn http caller", [&] {
    try {
      kyrn_http.Get(url("/hanging"), headers);
    } catch (const tasklib::canceled_exception&) {
      return 1;
    } catch (...) {
      return 2;
    }
    return 0;
  });
  // Waits until the server has the request; a CancelAll before that might find no transfer to end.
  ASSERT_TRUE(secure.wait_for_requests(1));
  kyrn_http.CancelAll();
  EXPECT_EQ(caller.get(), 1);
}

TEST_F(KyrnHttp, NullHeadersAreRefusedBeforeAnyRequest) {
  try {
    client().Get(url("/never"), nullptr);
    ADD_FAILURE();
  } catch (const exceptions::KyrnError& e) {
    // 87 is the Windows code for an invalid parameter. The empty request list below shows that the
    // check comes before anything is sent.
    EXPECT_EQ(e.code(), 87);
    EXPECT_STREQ(e.what(), "Null pointer to headers passed to DoDataExchange");
  }
  EXPECT_TRUE(secure.requests().empty());
}

}  // namespace
}  // namespace plx::kyrn
