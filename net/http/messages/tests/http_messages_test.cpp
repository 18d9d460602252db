#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/http/proxy/global_proxy.h"
#include "net/http/messages/http_exceptions.h"
#include "net/http/messages/message_handler.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::net::HttpHeaders;
using plx::net::HttpMessageHandler;
using plx::net::HttpRequest;
using plx::net::SimpleBufInputStream;

TEST(HttpHeaders_, AddMergesNamesWithoutCaseAndCleansValues) {
  auto h = HttpHeaders::Create();
  h->Add("X-Thing", "  first  ");
  h->Add("x-thing", "second");
  h->Add("X-THING", " \r\n ");  // cleans to nothing: no change
  EXPECT_EQ(h->Find("x-THING"), std::make_pair(std::string("X-Thing"), std::string("first,second")));
  EXPECT_EQ(h->ToLines(), std::vector<std::string>{"X-Thing: first,second"});

  h->Set("Other", "a\r\nb\tc\x7f");
  EXPECT_EQ(h->Find("other").second, "ab\tc");
  h->Set("other", "replaced");
  EXPECT_EQ(h->Find("Other").second, "replaced");
  EXPECT_EQ(h->Find(std::wstring(L"other")).second, L"replaced");
  EXPECT_EQ(h->Find("missing"), std::make_pair(std::string(), std::string()));

  auto empty_first = HttpHeaders::Create();
  empty_first->Add("E", "");
  empty_first->Add("e", "later");
  EXPECT_EQ(empty_first->Find("E").second, "later");

  auto other = HttpHeaders::Create();
  other->Add("X-THING", "z");
  EXPECT_EQ(h->LinesNotIn(*other), std::vector<std::string>{"Other: replaced"});
}

TEST(HttpHeaders_, ParseLineSplitsAtTheFirstColon) {
  const struct {
    std::string line, name, value;
  } cases[] = {
      {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK", ""},
      {"Name:   word\t", "Name", "word"},
      {"Location: http://a:80/x", "Location", "http://a:80/x"},
      {":empty", "", "empty"},
  };
  for (const auto& c : cases) {
    const auto [name, value] = HttpHeaders::ParseLine(c.line);
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

TEST(SimpleBufInputStream_, SeeksWithinItsBytesAndRefusesOutside) {
  SimpleBufInputStream s(std::vector<std::uint8_t>(10, 7));
  char buffer[16];
  EXPECT_EQ(s.Seek(10, 0), 10u);
  EXPECT_EQ(s.Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(s.Seek(0, 0), 0u);
  EXPECT_EQ(s.Read(buffer, 4), 4u);
  EXPECT_EQ(s.Seek(2, 1), 6u);
  try {
    s.Seek(11, 0);
    ADD_FAILURE() << "no throw";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "plx::net::SimpleBufInputStream::Seek: Invalid seek");
  }
  EXPECT_EQ(s.Seek(0, 1), 10u);
  EXPECT_EQ(s.Seek(-1, 2), 9u);
  EXPECT_EQ(s.Read(buffer, sizeof buffer), 1u);
  try {
    s.Seek(0, 3);
    ADD_FAILURE() << "no throw";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "plx::net::SimpleBufInputStream::Seek: Unknown seek method value");
  }
}

// A body that can only be read forward.
struct forward_only : plx::net::IInputStream {
  std::uint64_t Size() override { return 3; }
  std::uint64_t Read(void* to, std::uint64_t count) override {
    const std::uint64_t n = std::min<std::uint64_t>(count, 3 - at);
    std::memcpy(to, "abc" + at, n);
    at += n;
    return n;
  }
  std::uint64_t at = 0;
};

std::string drain(plx::net::IInputStream& body) {
  std::string text;
  char buffer[64];
  while (const auto n = body.Read(buffer, sizeof buffer)) text.append(buffer, n);
  return text;
}

TEST(ProxyFallback, ADirectRetrySendsTheWholeBodyAndOnlyAfterLibraryFailures) {
  HttpRequest request;
  request.body = std::make_shared<SimpleBufInputStream>(std::vector<std::uint8_t>{'b', 'o', 'd', 'y'});
  std::vector<std::pair<bool, std::string>> attempts;
  auto attempt = [&](bool proxied) {
    attempts.emplace_back(proxied, drain(*request.body));
    if (proxied) throw plx::net::WinHttpException("proxy down", 12029);
    return HttpMessageHandler::Result{200, "OK", {}};
  };
  EXPECT_EQ(plx::net::RunWithProxyFallback(request, true, true, attempt).statusCode, 200);
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0], std::make_pair(true, std::string("body")));
  EXPECT_EQ(attempts[1], std::make_pair(false, std::string("body")));

  attempts.clear();
  EXPECT_THROW(plx::net::RunWithProxyFallback(request, true, false, attempt), plx::net::WinHttpException);
  EXPECT_EQ(attempts.size(), 1u);

  // A request cancelled during the proxied attempt is not sent again.
  attempts.clear();
  request.body->Seek(0, 0);
  auto cancellation = std::make_shared<plx::tasklib::cancellation_base>();
  request.cancellation = cancellation;
  auto cancelled = [&](bool proxied) -> HttpMessageHandler::Result {
    attempts.emplace_back(proxied, std::string());
    cancellation->cancel();
    throw plx::net::WinHttpException("closed", 12017);
  };
  EXPECT_THROW(plx::net::RunWithProxyFallback(request, true, true, cancelled), plx::net::WinHttpException);
  EXPECT_EQ(attempts.size(), 1u);

  // A body that cannot go back to its start ends with the first failure.
  HttpRequest forward;
  forward.body = std::make_shared<forward_only>();
  attempts.clear();
  auto forward_attempt = [&](bool proxied) -> HttpMessageHandler::Result {
    attempts.emplace_back(proxied, drain(*forward.body));
    throw plx::net::WinHttpException("proxy down", 12029);
  };
  try {
    plx::net::RunWithProxyFallback(forward, true, true, forward_attempt);
    ADD_FAILURE() << "no throw";
  } catch (const plx::net::WinHttpException& e) {
    EXPECT_EQ(e.Win32Error(), 12029u);
  }
  EXPECT_EQ(attempts.size(), 1u);

  // Exceptions outside the library's family pass at once.
  attempts.clear();
  auto other = [&](bool proxied) -> HttpMessageHandler::Result {
    attempts.emplace_back(proxied, std::string());
    throw plx::tasklib::canceled_exception();
  };
  EXPECT_THROW(plx::net::RunWithProxyFallback(forward, true, true, other), plx::tasklib::canceled_exception);
  EXPECT_EQ(attempts.size(), 1u);
}

struct null_handler : HttpMessageHandler {
  Result Perform(const std::shared_ptr<HttpRequest>&, const std::shared_ptr<plx::net::HttpMessageHandlerHint>&) override {
    return {};
  }
};

class MessageHandler_ : public plx::testing::machine_test {};

TEST_F(MessageHandler_, FollowsTheGlobalProxyUntilItHasItsOwnAndRefusesEmptySettings) {
  null_handler handler;
  auto global = std::make_shared<plx::net::ProxySettings>();
  global->ProxyType = 2;
  global->ProxyName = L"global.dorad.test";
  plx::net::GlobalProxy::Set(global);
  EXPECT_EQ(handler.GetProxySettings()->ProxyName, L"global.dorad.test");
  auto own = std::make_shared<plx::net::ProxySettings>();
  own->ProxyName = L"own.dorad.test";
  handler.SetProxySettings(own);
  EXPECT_EQ(handler.GetProxySettings()->ProxyName, L"own.dorad.test");
  handler.SetProxySettings(nullptr);
  EXPECT_EQ(handler.GetProxySettings()->ProxyName, L"global.dorad.test");

  const auto before = handler.GetSettings();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->httpVersion, 0x101);
  try {
    handler.SetSettings(nullptr);
    ADD_FAILURE() << "no throw";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "Settings of HttpMessageHandler cannot be null!");
  }
  EXPECT_EQ(handler.GetSettings(), before);
}

TEST(HttpExceptions, TextsNameTheCodeAndPinningDefaultsTo12045) {
  EXPECT_STREQ(plx::net::WinHttpException("", 0).what(), "WinHTTP failed.");
  EXPECT_EQ(plx::net::CertificatePinningFailed(0).code(), 12045);
  EXPECT_EQ(plx::net::CertificatePinningFailed(5).code(), 5);
  EXPECT_STREQ(plx::net::CertificatePinningFailed().what(), "Server certificate pinning failed.");
}

}  // namespace
