#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/transport/tests/curl_fixture.h"
#include "net/transport/win_http.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using namespace plx::testing::curl;
using plx::testing::net::answer;

std::vector<std::string> winhttp_lines() {
  std::vector<std::string> lines{"-"};
  for (const auto& c : plx::log::testing::calls_snapshot()) {
    if (c.site.rfind("WinHttp|", 0) == 0) lines.push_back(std::to_string(c.level) + " " + c.text);
  }
  return lines;
}

class WinHttpTransport : public plx::testing::network_test {
 protected:
  void SetUp() override {
    network_test::SetUp();
    plx::log::testing::calls().clear();
    transport_ = plx::downloader::WinHttp::Create();
    ASSERT_NE(transport_, nullptr);
    transport_->SetProxySettings(plx::http::ProxySettings());
  }
  void TearDown() override {
    transport_.reset();
    network_test::TearDown();
  }
  HttpBase& winhttp() { return *transport_; }
  std::wstring url(const std::string& path) { return wide(server().url(path)); }
  std::shared_ptr<HttpBase> transport_;
};

TEST_F(WinHttpTransport, ResumeAnswersRestartSkipOrContinueTheStream) {
  const std::string whole = bytes_of(800);
  answer ignored = reply(200, {}, whole);
  ignored.range = answer::range_mode::ignore;
  server().expect(request("GET", "/restart", {{"Range", "bytes=500-"}}), ignored);
  server().expect(request("GET", "/complete", {{"Range", "bytes=800-"}}), ignored);
  server().expect(request("GET", "/continue", {{"Range", "bytes=500-"}}), reply(200, {}, whole));

  auto restarted = stream_with(whole.substr(0, 500));
  auto r = winhttp().Get(url("/restart"), {}, {}, {}, restarted);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.size, 800u);
  EXPECT_EQ(text_of(*restarted), whole);
  EXPECT_NE(winhttp_lines().back().find("with resume <500,800>"), std::string::npos) << winhttp_lines().back();

  auto complete = stream_with(whole);
  r = winhttp().Get(url("/complete"), {}, {}, {}, complete);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.size, 800u);
  EXPECT_EQ(r.transferred, 0u);
  EXPECT_EQ(text_of(*complete), whole);

  auto continued = stream_with(whole.substr(0, 500));
  std::uint32_t announced = 0;
  r = winhttp().Get(url("/continue"), {}, {}, [&](std::uint32_t, std::uint32_t total) { announced = total; },
                    continued);
  EXPECT_EQ(r.status, 206u);
  EXPECT_EQ(r.transferred, 300u);
  EXPECT_EQ(announced, 300u);
  EXPECT_EQ(text_of(*continued), whole);
  EXPECT_GE(continued->bytes().capacity(), 800u);
}

TEST_F(WinHttpTransport, UploadsFailuresAndShortBodiesReportTheirCodes) {
  server().expect(request("POST", "/up"), reply(500));
  answer cut = reply(200, {{"Content-Length", "5000"}}, bytes_of(5000));
  cut.close_after = 1000;
  server().expect(request("GET", "/cut"), cut);

  struct body_stream : HttpBase::InStream {
    std::string data = "twelve bytes";
    bool given = false;
    bool Read(std::vector<std::uint8_t>& chunk, std::uint32_t) override {
      if (given) return false;
      chunk.assign(data.begin(), data.end());
      given = true;
      return true;
    }
    std::uint32_t Size() override { return static_cast<std::uint32_t>(data.size()); }
  };
  auto r = winhttp().Request(url("/up"), {}, {}, {}, nullptr, std::make_shared<body_stream>());
  EXPECT_EQ(r.error, 4316u);
  EXPECT_EQ(r.status, 500u);
  EXPECT_EQ(r.transferred, 12u);
  EXPECT_EQ(server().requests().back().body, "twelve bytes");

  auto fresh = std::make_shared<Stream>();
  r = winhttp().Get(url("/cut"), {}, {}, {}, fresh);
  EXPECT_EQ(r.error, 12030u);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.size, 0u);
  EXPECT_TRUE(fresh->bytes().empty());
  EXPECT_NE(winhttp_lines().back().find("(12030, The connection with the server was terminated abnormally)"),
            std::string::npos)
      << winhttp_lines().back();

  r = winhttp().Get(wide("http://127.0.0.1:" + std::to_string(update_server::refusing_port()) + "/x"), {}, {}, {},
                    std::make_shared<Stream>());
  EXPECT_EQ(r.error, 12029u);
}

TEST_F(WinHttpTransport, AChosenAddressCarriesTheHostAndAUrlWithoutSchemeIsPlainHttp) {
  server().expect(request("GET", "/pinned", {{"Host", "files.dorad.test"}}), reply(200, {}, "pinned"));
  server().expect(request("GET", "/bare"), reply(200, {}, "bare"));
  auto pinned = std::make_shared<Stream>();
  auto r = winhttp().Get(wide("http://files.dorad.test:" + std::to_string(server().port()) + "/pinned"),
                         address("127.0.0.1"), {}, {}, pinned);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(text_of(*pinned), "pinned");
  EXPECT_NE(winhttp_lines().back().find("from [127.0.0.1]"), std::string::npos) << winhttp_lines().back();

  auto bare = std::make_shared<Stream>();
  r = winhttp().Get(wide("127.0.0.1:" + std::to_string(server().port()) + "/bare"), {}, {}, {}, bare);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(text_of(*bare), "bare");
}

TEST_F(WinHttpTransport, ASocksProxyIsNotUsedAndANamedOneIs) {
  server().expect(request("GET", "/direct"), reply(200, {}, "d"));
  plx::http::ProxySettings socks;
  socks.ProxyType = 3;
  socks.ProxyName = "127.0.0.1";
  socks.Port = update_server::refusing_port();
  winhttp().SetProxySettings(socks);
  EXPECT_TRUE(winhttp().Get(url("/direct"), {}, {}, {}, std::make_shared<Stream>()).ok);

  server().act_as_proxy();
  server().expect(request("GET", "/proxied"), reply(200, {}, "p"));
  plx::http::ProxySettings named;
  named.ProxyType = 2;
  named.ProxyName = "127.0.0.1:" + std::to_string(server().port());
  named.Fallback = false;
  winhttp().SetProxySettings(named);
  EXPECT_TRUE(winhttp().Get(wide("http://files.dorad.test/proxied"), {}, {}, {}, std::make_shared<Stream>()).ok);
  EXPECT_EQ(server().requests().back().target, "http://files.dorad.test/proxied");
}

TEST_F(WinHttpTransport, OnlyServerListHostsLoseTheirHostsFileEntries) {
  const auto hosts = machine().host_c("Windows/System32/drivers/etc/hosts");
  std::filesystem::create_directories(hosts.parent_path());
  {
    std::ofstream out(hosts, std::ios::binary);
    out << "127.0.0.1 script.dorad.test\r\n127.0.0.1 list.dorad.test\r\n";
  }
  plx::downloader::RegisterServerListHost(L"LIST.dorad.test");
  dns().set_fault("list.dorad.test", plx::testing::net::dns_responder::fault::name_error);
  server().expect(request("GET", "/script"), reply(200, {}, "s"));
  const std::string port = std::to_string(server().port());
  EXPECT_TRUE(winhttp().Get(wide("http://script.dorad.test:" + port + "/script"), {}, {}, {},
                            std::make_shared<Stream>()).ok);
  // The server list's host loses its entry first, and the machine's DNS does not know it.
  EXPECT_EQ(winhttp().Get(wide("http://list.dorad.test:" + port + "/list"), {}, {}, {}, std::make_shared<Stream>()).error,
            12007u);
  std::ifstream in(hosts, std::ios::binary);
  const std::string left((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(left, "127.0.0.1 script.dorad.test\r\n");
}

}  // namespace
