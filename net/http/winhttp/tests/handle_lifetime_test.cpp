// Every WinHTTP handle that a message handler opens is closed exactly once, however the request ends: answered,
// sent again directly after a refusing proxy, failed, or cancelled through its task or its own cancellation.
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "net/http/winhttp/tests/handler_fixture.h"
#include "net/http/winhttp/winhttp_message_handler.h"
#include "net/http/winhttp/winhttp_sync_message_handler.h"
#include "platform/network/winhttp/winhttp_handle_counts.h"
#include "tasks/cancel/cancellation.h"

namespace {

using namespace plx::testing::handlers;
using plx::net::HttpRequest;
using plx::net::MemoryOutputStream;

enum class handler_kind { synchronous, asynchronous };
// The first two endings must deliver a response and the other four must throw; the check of
// `threw` in the test relies on this split.
enum class ending { answered, after_proxy_fallback, refused, cut_short, task_cancelled, request_cancelled };

std::string name_of(handler_kind kind) { return kind == handler_kind::synchronous ? "Synchronous" : "Asynchronous"; }

// The names become part of the test names, so each must be unique and consist of letters and
// digits. A new ending needs its own case, or it shares "Unknown".
std::string name_of(ending end) {
  switch (end) {
    case ending::answered: return "Answered";
    case ending::after_proxy_fallback: return "AfterProxyFallback";
    case ending::refused: return "Refused";
    case ending::cut_short: return "CutShort";
    case ending::task_cancelled: return "TaskCancelled";
    case ending::request_cancelled: return "RequestCancelled";
  }
  return "Unknown";
}

// GoogleTest finds PrintTo through the argument's namespace, so both overloads must stay beside
// the enums.
void PrintTo(handler_kind kind, std::ostream* os) { *os << name_of(kind); }
void PrintTo(ending end, std::ostream* os) { *os << name_of(end); }

class HandleLifetime : public handler_test, public ::testing::WithParamInterface<std::tuple<handler_kind, ending>> {
 protected:
  std::shared_ptr<plx::net::HttpMessageHandler> make_handler(handler_kind kind) {
    std::shared_ptr<plx::net::HttpMessageHandler> handler;
    if (kind == handler_kind::synchronous) {
      handler = plx::net::WinHttpSyncMessageHandler::Create();
    } else {
      handler = plx::net::WinHttpMessageHandler::Create();
    }
    // Each handler starts with default proxy settings; only the fallback ending replaces them.
    handler->SetProxySettings(direct());
    return handler;
  }
};

TEST_P(HandleLifetime, EveryHandleIsClosedExactlyOnce) {
  const auto [kind, end] = GetParam();
  // Taken before the handler exists, so that every handle it opens is counted. Only differences
  // from this snapshot are compared, which keeps handles of earlier tests out of the result.
  const auto before = plx::platform::current_winhttp_handle_counts();
  auto handler = make_handler(kind);
  auto cancellation = std::make_shared<plx::tasklib::cancellation_base>();
  plx::net::Url target = url("/file");
  const bool cancelled = end == ending::task_cancelled || end == ending::request_cancelled;
  switch (end) {
    case ending::answered:
      server().expect(request("GET", "/file"), reply(200, {}, generated_text(100000)));
      break;
    case ending::after_proxy_fallback: {
      // The server expects a single GET, the direct one, because the proxy's port refuses the
      // first attempt.
      server().expect(request("GET", "/file"), reply(200, {}, "direct"));
      auto proxy = std::make_shared<plx::net::ProxySettings>();
      proxy->ProxyType = 2;
      proxy->ProxyName = L"127.0.0.1";
      proxy->Port = tn::update_server::refusing_port();
      proxy->Fallback = true;
      handler->SetProxySettings(proxy);
      break;
    }
    case ending::refused:
      // No expectation is set, since the request goes to a port that refuses it and not to the
      // test server.
      target = plx::net::Url::FromUtf8String(
          ("http://127.0.0.1:" + std::to_string(tn::update_server::refusing_port()) + "/file").c_str());
      break;
    case ending::cut_short: {
      tn::answer cut = reply(200, {}, generated_text(100000));
      // The limit of 1000 lies well inside the body of 100000 bytes, so the failure comes while
      // the body is being read.
      cut.close_after = 1000;
      server().expect(request("GET", "/file"), cut);
      break;
    }
    case ending::task_cancelled:
    case ending::request_cancelled: {
      tn::answer stalled = reply(200, {}, "late");
      // The minute's delay keeps the answer from arriving before the cancellation.
      stalled.stall_head_ms = 60000;
      server().expect(request("GET", "/file"), stalled);
      break;
    }
  }
  // Every ending passes the cancellation object, but only request_cancelled triggers it, so the
  // others also cover its registration and release.
  auto r = HttpRequest::CreateGet(target, nullptr, nullptr, std::make_shared<MemoryOutputStream>(), cancellation);
  bool threw = false;
  {
    // The client and the task must be gone before the second snapshot, hence the inner block.
    plx::net::HttpClient client(handler);
    auto task = client.PerformAsync(r);
    if (cancelled) {
      // Waits until the request has reached the server, so that the cancellation meets open
      // handles. An earlier one could end the task before three handles exist and fail the minimum
      // below.
      ASSERT_TRUE(server().wait_for_requests(1));
      if (end == ending::task_cancelled) {
        task.cancel();
      } else {
        cancellation->cancel();
      }
    }
    try {
      EXPECT_EQ(task.get().statusCode, 200);
    } catch (...) {
      // The type of exception differs between endings and handlers; only the fact that one was
      // thrown matters here.
      threw = true;
    }
  }
  // Drops the test's own reference to the handler, so that handles it keeps between requests are
  // closed before they are counted.
  handler.reset();
  const auto after = plx::platform::current_winhttp_handle_counts();
  EXPECT_EQ(threw, end != ending::answered && end != ending::after_proxy_fallback);
  // A session, a connection and a request at least; the fallback opens a second connection and request.
  EXPECT_GE(after.opened - before.opened, end == ending::after_proxy_fallback ? 5u : 3u);
  // Equal differences rule out a leak: if five handles were opened since the first snapshot, five
  // must have been closed.
  EXPECT_EQ(after.closed - before.closed, after.opened - before.opened);
  EXPECT_EQ(after.refused, before.refused) << "a handle was closed twice";
  EXPECT_EQ(after.open, before.open);
}

// Two handlers with six endings give twelve tests, with names such as "SynchronousAnswered" and
// "AsynchronousCutShort".
INSTANTIATE_TEST_SUITE_P(
    AllEndings, HandleLifetime,
    ::testing::Combine(::testing::Values(handler_kind::synchronous, handler_kind::asynchronous),
                       ::testing::Values(ending::answered, ending::after_proxy_fallback, ending::refused,
                                         ending::cut_short, ending::task_cancelled, ending::request_cancelled)),
    [](const auto& info) { return name_of(std::get<0>(info.param)) + name_of(std::get<1>(info.param)); });

}  // namespace
