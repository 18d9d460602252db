// The fixture of the WinHTTP message handlers' tests: a network test (its machine trusts the test authority)
// with helpers that build requests for the update server and perform them on a client's task.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/http/client/http_client.h"
#include "net/http/messages/http_exceptions.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network_fixture.h"

namespace plx::testing::handlers {

namespace tn = plx::testing::net;

inline tn::expectation request(const std::string& method, const std::string& path, tn::header_list required = {},
                               std::vector<std::string> absent = {}) {
  tn::expectation e;
  e.method = method;
  e.path = path;
  e.required = std::move(required);
  e.absent = std::move(absent);
  return e;
}

inline tn::answer reply(int status, tn::header_list headers = {}, std::string body = {}) {
  tn::answer a;
  a.status = status;
  a.headers = std::move(headers);
  a.body = std::move(body);
  return a;
}

inline std::string text_of(const plx::net::MemoryOutputStream& s) { return std::string(s.Bytes().begin(), s.Bytes().end()); }

// A body of `size` bytes made as it is read; with `announce` false its size is unknown.
struct generated_body : plx::net::IInputStream {
  generated_body(std::uint64_t size, bool announce) : size(size), announce(announce) {}
  std::uint64_t Size() override { return announce ? size : plx::net::k_unknown_size; }
  std::uint64_t Read(void* to, std::uint64_t count) override {
    const std::uint64_t n = std::min(count, size - at);
    auto* p = static_cast<char*>(to);
    for (std::uint64_t i = 0; i < n; ++i) p[i] = static_cast<char>('a' + (at + i) % 26);
    at += n;
    return n;
  }
  std::uint64_t Seek(std::int64_t offset, int origin) override {
    if (origin != 0 || offset < 0) return plx::net::k_unknown_size;
    at = static_cast<std::uint64_t>(offset);
    return at;
  }
  std::uint64_t size;
  bool announce;
  std::uint64_t at = 0;
};

inline std::string generated_text(std::size_t n) {
  std::string text(n, '\0');
  for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// The network fixture's machine trusts the test authority.
class handler_test : public plx::testing::network_test {
 protected:

  plx::net::Url url(const std::string& path) { return plx::net::Url::FromUtf8String(server().url(path).c_str()); }
  static plx::net::Url url_of(const tn::update_server& s, const std::string& path) {
    return plx::net::Url::FromUtf8String(s.url(path).c_str());
  }
  static std::shared_ptr<plx::net::ProxySettings> direct() { return std::make_shared<plx::net::ProxySettings>(); }

  // Performs the request on a client's task and returns the response (or rethrows the failure).
  static plx::net::HttpResponse perform(const std::shared_ptr<plx::net::HttpMessageHandler>& handler,
                                        const std::shared_ptr<plx::net::HttpRequest>& request) {
    plx::net::HttpClient client(handler);
    return client.PerformAsync(request).get();
  }

  // A request's own time-out bounds it when it is shorter than the settings' request time-out, and only then.
  // `failure` tells the handler's error of a request that ran out of time (0 when it answered).
  void expect_request_timeouts(const std::shared_ptr<plx::net::HttpMessageHandler>& handler,
                               const std::function<std::uint32_t(const std::exception&)>& failure) {
    using std::chrono::milliseconds;
    struct row {
      const char* name;
      milliseconds settings_timeout;
      milliseconds request_timeout;
      int stall_ms;
      bool answered;
    };
    const row rows[] = {
        {"the request's shorter time-out", milliseconds(3600000), milliseconds(1500), 30000, false},
        {"the settings' shorter time-out", milliseconds(1500), milliseconds(3600000), 30000, false},
        {"no time-out of its own", milliseconds(3600000), milliseconds(0), 300, true},
    };
    const std::shared_ptr<const plx::net::HttpSettings> before = handler->GetSettings();
    for (const row& r : rows) {
      SCOPED_TRACE(r.name);
      tn::answer late = reply(200, {}, "late");
      late.stall_head_ms = r.stall_ms;
      server().expect(request("GET", "/late"), late);
      auto settings = std::make_shared<plx::net::HttpSettings>(*before);
      settings->timeout = r.settings_timeout;
      handler->SetSettings(settings);
      auto get = plx::net::HttpRequest::CreateGet(url("/late"), nullptr, nullptr,
                                                  std::make_shared<plx::net::MemoryOutputStream>(), nullptr);
      get->timeout = r.request_timeout;
      std::uint32_t error = 0;
      int status = 0;
      try {
        status = perform(handler, get).statusCode;
      } catch (const std::exception& e) {
        error = failure(e);
      }
      EXPECT_EQ(status, r.answered ? 200 : 0);
      EXPECT_EQ(error, r.answered ? 0u : 12002u);
    }
    handler->SetSettings(before);
  }
};

}  // namespace plx::testing::handlers
