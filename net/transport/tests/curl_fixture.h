// The fixture of the libcurl transport's tests: a network test with a ready transport set to no proxy, and
// small helpers for declared requests, answers and the transport's log lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log/tests/recording_logger.h"
#include "net/download/streams/memory_out_stream.h"
#include "net/http/settings/network_settings.h"
#include "net/http/proxy/global_proxy.h"
#include "net/transport/curl.h"
#include "tests/support/network_fixture.h"

namespace plx::testing::curl {

using plx::downloader::HttpBase;
using plx::downloader::IpAddress;
using plx::testing::net::answer;
using plx::testing::net::expectation;
using plx::testing::net::update_server;
using Stream = HttpBase::MemoryOutStream;

inline expectation request(const std::string& method, const std::string& path,
                    plx::testing::net::header_list required = {}) {
  expectation e;
  e.method = method;
  e.path = path;
  e.required = std::move(required);
  return e;
}

inline answer reply(int status, plx::testing::net::header_list headers = {}, std::string body = {}) {
  answer a;
  a.status = status;
  a.headers = std::move(headers);
  a.body = std::move(body);
  return a;
}

inline std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

inline std::string bytes_of(std::size_t n) {
  std::string body(n, '\0');
  for (std::size_t i = 0; i < n; ++i) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

inline std::shared_ptr<Stream> stream_with(const std::string& bytes) {
  auto s = std::make_shared<Stream>();
  s->Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
  return s;
}

inline std::string text_of(const Stream& s) { return std::string(s.bytes().begin(), s.bytes().end()); }

inline IpAddress address(const std::string& text) {
  IpAddress a;
  a.FromString(text);
  return a;
}

// "level text" of the transport's lines.
inline std::vector<std::string> curl_lines() {
  std::vector<std::string> lines;
  for (const auto& c : plx::log::testing::calls_snapshot()) {
    if (c.site.rfind("Curl|", 0) == 0) lines.push_back(std::to_string(c.level) + " " + c.text);
  }
  return lines;
}

class curl_test : public plx::testing::network_test {
 protected:
  void SetUp() override {
    network_test::SetUp();
    plx::log::testing::calls().clear();
    // No DNS-over-HTTPS retry unless a test asks for one: the settings' public endpoints are not for tests.
    plx::net::SetNetworkSettings(std::make_shared<const plx::net::NetworkSettings>());
    transport_ = plx::downloader::Curl::Create();
    ASSERT_NE(transport_, nullptr);
    plx::http::ProxySettings none;
    transport_->SetProxySettings(none);
  }
  void TearDown() override {
    transport_.reset();
    plx::net::SetNetworkSettings(nullptr);
    plx::net::GlobalProxy::Set(nullptr);
    network_test::TearDown();
  }
  HttpBase& curl() { return *transport_; }
  std::shared_ptr<HttpBase> transport_;
};

}  // namespace plx::testing::curl
