#include <string>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/machine/time/time.h"
#include "platform/base/wide.h"
#include "platform/network/winhttp/winhttp.h"
#include "tests/support/network_fixture.h"

namespace {

namespace tn = plx::testing::net;

constexpr const char* k_script = R"js(
function FindProxyForURL(url, host) {
  if (isPlainHostName(host)) return "DIRECT";
  if (dnsDomainIs(host, ".dorad.test") && isInNet(host, "10.0.0.0", "255.0.0.0") && shExpMatch(url, "http://*/get*"))
    return "PROXY 127.0.0.1:3128; DIRECT";
  if (localHostOrDomainIs(host, "socks.dorad.test")) return "SOCKS 127.0.0.1:1080; PROXY 127.0.0.1:8080";
  return "DIRECT";
}
)js";

class WinHttpProxyScript : public plx::testing::network_test {
 protected:
  void SetUp() override {
    network_test::SetUp();
    session_ = WinHttpOpen(L"t", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override {
    WinHttpCloseHandle(session_);
    network_test::TearDown();
  }
  void serve(const std::string& path, const std::string& script, int status = 200, int times = 1) {
    tn::expectation e;
    e.path = path;
    e.times = times;
    tn::answer a;
    a.status = status;
    a.body = script;
    server().expect(e, a);
  }
  // The access type and proxy text, or the error.
  struct outcome {
    DWORD error = 0;
    DWORD access = 0;
    std::wstring proxy;
  };
  outcome ask(const std::string& url, const std::string& script_path) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    const std::wstring config = plx::platform::from_utf8(server().url(script_path));
    options.lpszAutoConfigUrl = config.c_str();
    WINHTTP_PROXY_INFO info{};
    outcome o;
    if (!WinHttpGetProxyForUrl(session_, plx::platform::from_utf8(url).c_str(), &options, &info)) {
      o.error = GetLastError();
      return o;
    }
    o.access = info.dwAccessType;
    if (info.lpszProxy) o.proxy = info.lpszProxy;
    GlobalFree(info.lpszProxy);
    GlobalFree(info.lpszProxyBypass);
    return o;
  }
  HINTERNET session_ = nullptr;
};

TEST_F(WinHttpProxyScript, TheScriptChoosesPerUrlWithTheStandardFunctions) {
  dns().add_a("files.dorad.test", "10.2.3.4");
  dns().add_a("socks.dorad.test", "192.0.2.80");
  serve("/proxy.pac", k_script, 200, 4);
  const struct {
    const char* url;
    DWORD access;
    const wchar_t* proxy;
  } rows[] = {
      {"http://files.dorad.test/get/1", WINHTTP_ACCESS_TYPE_NAMED_PROXY, L"127.0.0.1:3128"},
      {"https://files.dorad.test/get/1", WINHTTP_ACCESS_TYPE_NO_PROXY, L""},
      {"http://intranet/x", WINHTTP_ACCESS_TYPE_NO_PROXY, L""},
      {"http://socks.dorad.test/x", WINHTTP_ACCESS_TYPE_NAMED_PROXY, L"socks=127.0.0.1:1080;127.0.0.1:8080"},
  };
  for (const auto& row : rows) {
    const outcome o = ask(row.url, "/proxy.pac");
    EXPECT_EQ(o.error, 0u) << row.url;
    EXPECT_EQ(o.access, row.access) << row.url;
    EXPECT_EQ(o.proxy, row.proxy) << row.url;
  }
}

TEST_F(WinHttpProxyScript, ScriptsThatCannotBeHadOrRunFailWithTheirCodes) {
  serve("/missing.pac", "", 404);
  serve("/broken.pac", "function FindProxyForURL(url, host) { return ");
  serve("/none.pac", "var x = 1;");
  serve("/throws.pac", "function FindProxyForURL(url, host) { return undefinedFunction(host); }");
  serve("/greedy.pac", "function FindProxyForURL(u, h) { var a = []; for (;;) a.push(new Array(100000).join('x')); }");
  serve("/escape.pac", "function FindProxyForURL(u, h) { return 'PROXY ' + typeof require + typeof print + typeof alert + ':1'; }");
  EXPECT_EQ(ask("http://a.dorad.test/", "/missing.pac").error, 12167u);
  EXPECT_EQ(ask("http://a.dorad.test/", "/broken.pac").error, 12166u);
  EXPECT_EQ(ask("http://a.dorad.test/", "/none.pac").error, 12166u);
  EXPECT_EQ(ask("http://a.dorad.test/", "/throws.pac").error, 12166u);
  EXPECT_EQ(ask("http://a.dorad.test/", "/greedy.pac").error, 12166u);
  // The script reaches nothing but the standard functions: no module loader, no output.
  EXPECT_EQ(ask("http://a.dorad.test/", "/escape.pac").proxy, L"undefinedundefinedundefined:1");

  WINHTTP_AUTOPROXY_OPTIONS detect{};
  detect.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
  detect.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP;
  WINHTTP_PROXY_INFO info{};
  EXPECT_FALSE(WinHttpGetProxyForUrl(session_, L"http://a.dorad.test/", &detect, &info));
  EXPECT_EQ(GetLastError(), 12180u);
}

TEST_F(WinHttpProxyScript, AScriptThatNeverEndsIsStopped) {
  serve("/loop.pac", "function FindProxyForURL(url, host) { for (;;) {} }");
  EXPECT_EQ(ask("http://a.dorad.test/", "/loop.pac").error, 12166u);
}

// A machine whose local time is 150 minutes ahead of UTC.
class WinHttpProxyScriptAhead : public WinHttpProxyScript {
 protected:
  plx::platform::machine_profile base_profile() const override {
    plx::platform::machine_profile p;
    p.document["timezone_bias_minutes"] = 150;
    return p;
  }
};

TEST_F(WinHttpProxyScriptAhead, TheScriptReadsTheMachinesClockAndLocalTime) {
  serve("/hours.pac", R"js(
function FindProxyForURL(url, host) {
  var local = -1, gmt = -1;
  for (var h = 0; h < 24; ++h) {
    if (timeRange(h)) local = h;
    if (timeRange(h, "GMT")) gmt = h;
  }
  return "PROXY " + local + "." + gmt + ":1";
}
)js");
  // The script's hours are those of an instant between the two readings.
  auto hours_now = [] {
    FILETIME now{}, local_now{};
    GetSystemTimeAsFileTime(&now);
    FileTimeToLocalFileTime(&now, &local_now);
    SYSTEMTIME local{}, utc{};
    FileTimeToSystemTime(&now, &utc);
    FileTimeToSystemTime(&local_now, &local);
    return std::to_wstring(local.wHour) + L"." + std::to_wstring(utc.wHour) + L":1";
  };
  const std::wstring before = hours_now();
  const outcome o = ask("http://a.dorad.test/", "/hours.pac");
  const std::wstring after = hours_now();
  ASSERT_EQ(o.error, 0u);
  EXPECT_TRUE(o.proxy == before || o.proxy == after) << plx::platform::to_utf8(o.proxy);
}

}  // namespace
