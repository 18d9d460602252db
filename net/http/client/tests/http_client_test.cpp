#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "net/http/client/http_client.h"
#include "net/http/messages/http_exceptions.h"
#include "tests/support/network_fixture.h"

namespace {

namespace tn = plx::testing::net;
using plx::net::HttpRequest;

class HttpClient_ : public plx::testing::network_test {
 protected:
  plx::net::Url url(const std::string& path) { return plx::net::Url::FromUtf8String(server().url(path).c_str()); }
  // "/stall" answers only after a minute.
  void expect_stall() {
    tn::expectation e;
    e.path = "/stall";
    tn::answer a;
    a.stall_head_ms = 60000;
    server().expect(e, a);
  }
  plx::tasklib::task<plx::net::HttpResponse> get_stall(plx::net::HttpClient& client) {
    return client.PerformAsync(HttpRequest::CreateGet(url("/stall"), nullptr, nullptr,
                                                      std::make_shared<plx::net::MemoryOutputStream>(), nullptr));
  }
};

TEST_F(HttpClient_, TheDefaultHandlerAnswersEveryStatusAsAValue) {
  tn::expectation e;
  e.path = "/missing";
  tn::answer a;
  a.status = 404;
  a.body = "none";
  server().expect(e, a);
  plx::net::HttpClient client;
  client.SetProxySettings(std::make_shared<plx::net::ProxySettings>());
  auto output = std::make_shared<plx::net::MemoryOutputStream>();
  auto request = HttpRequest::CreateGet(url("/missing"), nullptr, nullptr, output, nullptr);
  const plx::net::HttpResponse response = client.PerformAsync(request).get();
  EXPECT_EQ(response.request, request);
  EXPECT_EQ(response.statusCode, 404);
  EXPECT_EQ(response.statusText, "Not Found");
  EXPECT_EQ(response.hint, nullptr);
  EXPECT_EQ(std::string(output->Bytes().begin(), output->Bytes().end()), "none");
  EXPECT_THROW(client.SetSettings(nullptr), plx::exceptions::error);
}

TEST_F(HttpClient_, DestroyingAClientCancelsItsHangingRequestAndWaitsForIt) {
  expect_stall();
  plx::tasklib::task<plx::net::HttpResponse> task;
  {
    plx::net::HttpClient client;
    client.SetProxySettings(std::make_shared<plx::net::ProxySettings>());
    task = get_stall(client);
    ASSERT_TRUE(server().wait_for_requests(1));
  }
  EXPECT_TRUE(task.is_ready());
  EXPECT_ANY_THROW(task.get());
}

TEST_F(HttpClient_, CancelAllEndsTheTransferInFlightAndEveryLaterOne) {
  expect_stall();
  plx::net::HttpClient client;
  client.SetProxySettings(std::make_shared<plx::net::ProxySettings>());
  auto in_flight = get_stall(client);
  ASSERT_TRUE(server().wait_for_requests(1));
  client.CancelAll();
  EXPECT_ANY_THROW(in_flight.get());
  auto later = get_stall(client);
  EXPECT_ANY_THROW(later.get());
  EXPECT_EQ(server().requests().size(), 1u);
}

}  // namespace
