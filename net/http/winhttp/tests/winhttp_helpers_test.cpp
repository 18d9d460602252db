#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "net/http/winhttp/gzip.h"
#include "net/http/winhttp/tests/handler_fixture.h"
#include "net/http/winhttp/winhttp_request_setup.h"
#include "net/http/winhttp/winhttp_sync_message_handler.h"
#include "net/http/winhttp/winhttp_texts.h"

namespace {

using namespace plx::testing::handlers;
using plx::net::ProxySettings;

TEST(WinHttpTexts, ChunkLinesSecureFailuresAndDates) {
  EXPECT_EQ(plx::net::winhttp::ChunkSizeLine(0), "0\r\n");
  EXPECT_EQ(plx::net::winhttp::ChunkSizeLine(255), "ff\r\n");
  EXPECT_EQ(plx::net::winhttp::ChunkSizeLine(65536), "10000\r\n");
  EXPECT_EQ(plx::net::SecureFailureText(0x22), "SSL certificate is invalid.\nSSL certificate date that was received from "
                                               "the server is bad. The certificate is expired.");
  EXPECT_EQ(plx::net::SecureFailureText(0), "");
  EXPECT_EQ(plx::net::FormatHttpDate(1445412480), "Wed, 21 Oct 2015 07:28:00 GMT");
  EXPECT_EQ(plx::net::FormatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(plx::net::FormatHttpDate(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
  EXPECT_EQ(plx::net::FormatHttpDate(-62167219201), "");
  EXPECT_EQ(plx::net::FormatHttpDate(std::numeric_limits<std::int64_t>::max()), "");
  EXPECT_EQ(plx::net::winhttp::SystemTimeToSeconds(SYSTEMTIME{2015, 10, 3, 21, 7, 28, 0, 0}), 1445412480);
}

TEST(WinHttpTexts, ErrorTextsOfEmptyMessagesAndKnownCodes) {
  EXPECT_EQ(plx::net::WinHttpErrorText("", 0), "WinHTTP failed.");
  EXPECT_EQ(plx::net::WinHttpErrorText("Call failed.", 0), "Call failed.");
}

TEST(WinHttpProxy, ProxyTextsAndTheSocksRule) {
  const struct {
    int type;
    const wchar_t* name;
    int port;
    const wchar_t* text;
  } rows[] = {
      {2, L"proxy", 3128, L"http://proxy:3128"},
      {2, L"proxy:8000", 3128, L"http://proxy:8000"},
      {5, L"proxy", 443, L"https://proxy:443"},
      {2, L"http://proxy", 0, L"http://proxy"},
      {2, L"a:1;b:2", 3128, L"a:1;b:2"},
      {2, L"http=a:1", 3128, L"http=a:1"},
      {3, L"socks", 1080, L"socks"},
      {1, L"proxy", 3128, L""},
      {0, L"proxy", 3128, L""},
      {2, L"", 3128, L""},
  };
  for (const auto& row : rows) {
    ProxySettings p;
    p.ProxyType = row.type;
    p.ProxyName = row.name;
    p.Port = row.port;
    EXPECT_EQ(plx::net::WinHttpProxyUrl(p), row.text) << row.name;
  }
  ProxySettings unknown;
  unknown.ProxyType = 9;
  unknown.ProxyName = L"x";
  EXPECT_THROW(plx::net::WinHttpProxyUrl(unknown), plx::exceptions::error);

  ProxySettings p;
  EXPECT_FALSE(plx::net::ShouldUseProxy(p));
  p.AutomaticEnabled = true;
  EXPECT_TRUE(plx::net::ShouldUseProxy(p));
  p.ProxyType = 3;
  p.Fallback = true;
  EXPECT_FALSE(plx::net::ShouldUseProxy(p));
  p.ProxyType = 4;
  p.Fallback = false;
  try {
    plx::net::ShouldUseProxy(p);
    ADD_FAILURE() << "no throw";
  } catch (const plx::exceptions::error& e) {
    EXPECT_STREQ(e.what(), "SOCKS proxy not supported for WinHttp message handler");
  }
}

// The system's proxy settings: automatic from Windows 8.1, the default configuration before.
class SystemProxyOnWindows7 : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.major_version = 6;
    p.minor_version = 1;
    p.build_number = 7601;
    p.service_pack_major = 1;
    return p;
  }
};
class SystemProxyOnWindows10 : public plx::testing::machine_test {};

ProxySettings system_proxy() {
  ProxySettings p;
  p.ProxyType = 1;
  return p;
}

TEST_F(SystemProxyOnWindows7, UsesTheDefaultConfiguration) {
  EXPECT_EQ(plx::net::winhttp::ProxyAccessType(system_proxy(), true), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY);
  EXPECT_EQ(plx::net::winhttp::ProxyAccessType(system_proxy(), false), WINHTTP_ACCESS_TYPE_NO_PROXY);
}

TEST_F(SystemProxyOnWindows10, UsesTheAutomaticProxy) {
  EXPECT_EQ(plx::net::winhttp::ProxyAccessType(system_proxy(), true), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY);
  ProxySettings named;
  named.ProxyType = 2;
  named.ProxyName = L"proxy";
  EXPECT_EQ(plx::net::winhttp::ProxyAccessType(named, true), WINHTTP_ACCESS_TYPE_NAMED_PROXY);
}

// A Last-Modified instant reads as the same seconds whatever the machine's time zone.
class LastModified : public handler_test, public ::testing::WithParamInterface<int> {
 protected:
  plx::platform::machine_profile base_profile() const override {
    plx::platform::machine_profile p;
    p.document["timezone_bias_minutes"] = GetParam();
    return p;
  }
};

TEST_P(LastModified, IsTheSameInstantInEveryTimeZone) {
  const std::string date = "Wed, 21 Oct 2015 07:28:00 GMT";
  server().expect(request("GET", "/dated"), reply(200, {{"Last-Modified", date}}, "x"));
  auto handler = plx::net::WinHttpSyncMessageHandler::Create();
  handler->SetProxySettings(direct());
  auto r = plx::net::HttpRequest::CreateGet(url("/dated"), nullptr, plx::net::HttpHeaders::Create(), nullptr, nullptr);
  EXPECT_EQ(perform(handler, r).statusCode, 200);
  EXPECT_EQ(r->conditionTime, 1445412480);
  EXPECT_EQ(plx::net::FormatHttpDate(r->conditionTime), date);
}

INSTANTIATE_TEST_SUITE_P(Biases, LastModified, ::testing::Values(-300, 540));

class GZip : public plx::testing::machine_test {};

TEST_F(GZip, OutputIsAGzipMemberThatGzipReadsBack) {
  const std::filesystem::path folder = machine().root() / "gzip";
  std::filesystem::create_directories(folder);
  const std::string big = generated_text(1 << 20);
  for (const std::string& input : {std::string(), big}) {
    const auto packed = plx::net::GZipDeflate(input.data(), input.size());
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(packed[0], 0x1f);
    EXPECT_EQ(packed[1], 0x8b);
    {
      std::ofstream out(folder / "in.gz", std::ios::binary);
      out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    }
    const std::string command = "gzip -dc '" + (folder / "in.gz").string() + "' > '" + (folder / "out").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(folder / "out", std::ios::binary);
    const std::string unpacked((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(unpacked, input);
  }
}

}  // namespace
