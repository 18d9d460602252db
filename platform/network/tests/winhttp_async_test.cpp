#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/network/tests/winhttp_support.h"
#include "tests/support/network_fixture.h"

namespace {

namespace wh = plx::testing::winhttp;
namespace tn = plx::testing::net;

class WinHttpAsync : public plx::testing::network_test {};

// Drives one asynchronous GET from its callbacks: each completion starts the next call.
struct driver {
  wh::recorder r;
  char buffer[4096];
  std::promise<void> done;

  void on(HINTERNET request, DWORD status, LPVOID info) {
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        WinHttpReceiveResponse(request, nullptr);
        break;
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        WinHttpQueryDataAvailable(request, nullptr);
        break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        if (*static_cast<DWORD*>(info) == 0) {
          done.set_value();
        } else {
          WinHttpReadData(request, buffer, sizeof buffer, nullptr);
        }
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        done.set_value();
        break;
      default:
        break;
    }
  }
};

TEST_F(WinHttpAsync, CompletionsComeOnMachineThreadsAndHandleClosingComesLast) {
  tn::answer a;
  a.body = std::string(10000, 'z');
  server().expect({"GET", "/async", {}, {}, 1}, a);
  driver d;
  std::string body;
  d.r.on_event = [&](HINTERNET handle, DWORD status, LPVOID info, DWORD length) {
    if (status == WINHTTP_CALLBACK_STATUS_READ_COMPLETE) {
      body.append(static_cast<const char*>(info), length);
      WinHttpQueryDataAvailable(handle, nullptr);
      return;
    }
    if (handle) d.on(handle, status, info);
  };
  wh::handles h = wh::open(L"127.0.0.1", server().port(), L"GET", L"/async", false, &d.r, WINHTTP_FLAG_ASYNC);
  ASSERT_NE(h.request, nullptr);
  ASSERT_TRUE(WinHttpSendRequest(h.request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_EQ(d.done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(body, a.body);
  const HINTERNET request = h.request;
  h.close();
  ASSERT_TRUE(d.r.wait_for(request, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING));
  const auto events = d.r.of(request);
  EXPECT_EQ(events.back().status, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);
  EXPECT_EQ(d.r.count(request, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING), 1);
  EXPECT_EQ(d.r.connecting_to, L"127.0.0.1");
  for (const wh::event& e : events) {
    if (e.status == WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE || e.status == WINHTTP_CALLBACK_STATUS_READ_COMPLETE) {
      EXPECT_NE(e.thread, std::this_thread::get_id());
    }
  }
}

TEST_F(WinHttpAsync, AFailureComesAsARequestErrorWithTheCallAndItsCode) {
  driver d;
  d.r.on_event = [&](HINTERNET handle, DWORD status, LPVOID info, DWORD) {
    if (handle) d.on(handle, status, info);
  };
  wh::handles h = wh::open(L"127.0.0.1", tn::update_server::refusing_port(), L"GET", L"/", false, &d.r,
                           WINHTTP_FLAG_ASYNC);
  ASSERT_TRUE(WinHttpSendRequest(h.request, nullptr, 0, nullptr, 0, 0, 0));
  ASSERT_EQ(d.done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  bool seen = false;
  for (const wh::event& e : d.r.of(h.request)) {
    if (e.status != WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) continue;
    seen = true;
    EXPECT_EQ(e.api, API_SEND_REQUEST);
    EXPECT_EQ(e.value, 12029u);
  }
  EXPECT_TRUE(seen);
  const HINTERNET request = h.request;
  h.close();
  ASSERT_TRUE(d.r.wait_for(request, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING));
  EXPECT_EQ(d.r.of(request).back().status, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);
}

TEST_F(WinHttpAsync, ACallbackMayCloseItsOwnRequestBeforeAnyByteIsSent) {
  server().expect({"GET", "/never", {}, {}, 0}, {});
  wh::recorder r;
  r.on_event = [&](HINTERNET handle, DWORD status, LPVOID, DWORD) {
    if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST) WinHttpCloseHandle(handle);
  };
  wh::handles h = wh::open(L"127.0.0.1", server().port(), L"GET", L"/never", false, &r, WINHTTP_FLAG_ASYNC);
  ASSERT_TRUE(WinHttpSendRequest(h.request, nullptr, 0, nullptr, 0, 0, 0));
  const HINTERNET request = h.request;
  ASSERT_TRUE(r.wait_for(request, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING));
  EXPECT_EQ(r.count(request, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING), 1);
  EXPECT_EQ(r.of(request).back().status, WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING);
  EXPECT_TRUE(server().requests().empty());
  h.request = nullptr;
  h.close();
}

}  // namespace
