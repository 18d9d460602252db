// The business flags, the download wrapper's proxy, the proxy sources of a fresh installation and the
// process-wide proxy, over a machine with the product registered and local settings.
#include "engine/process/proxy/business_proxy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/encoding/base64.h"
#include "base/ini/ini_file.h"
#include "base/log/tests/recording_logger.h"
#include "engine/process/proxy/proxy_server_text.h"
#include "framework/exceptions/exceptions.h"
#include "net/http/proxy/global_proxy.h"
#include "packages/setup_state/tests/state_fixture.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/tests/local_settings.h"
#include "settings/store_paths/settings_ini_name.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

constexpr const wchar_t* kInternetSettings = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char* kPassword = "Zx9:secret";

std::string Base64(const std::string& text) {
  return strings::Base64Encode(reinterpret_cast<const std::uint8_t*>(text.data()),
                               reinterpret_cast<const std::uint8_t*>(text.data() + text.size()));
}

class BusinessProxy : public testing::state_test {
 protected:
  void SetUp() override {
    state_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    for (const char* folder : {"Data", "Defs", "P/setup"}) std::filesystem::create_directories(machine().host_c(folder));
    repository::testing::UseLocalSettings(config_, L"C:\\Data", L"C:\\Defs");
  }
  void TearDown() override {
    net::GlobalProxy::Set(nullptr);
    state_test::TearDown();
  }

  void WriteC(const std::string& path, const std::string& text) const { write_host(machine().host_c(path), text); }
  void Settings(const std::string& text) const { WriteC("Data/" + platform::to_utf8(GetSettingsIniName()), text); }
  static void SystemProxy(DWORD enabled, const wchar_t* server) {
    ASSERT_TRUE(registry::set_raw(HKEY_CURRENT_USER, kInternetSettings, L"ProxyEnable", &enabled, 4, REG_DWORD));
    ASSERT_TRUE(registry::set_string_w(HKEY_CURRENT_USER, kInternetSettings, L"ProxyServer", server, REG_SZ));
  }
  static void InstallAdminClient() {
    SetupIni state = testing::complete_state(14);
    state.SetGroupState(L"program", L"qis_gen_adminclient", 1);
    ASSERT_TRUE(state.Save());
  }

  // The engine's lines; `all` adds those of every other component (the settings module's among them).
  static std::vector<std::string> Lines(bool all = false) {
    std::vector<std::string> lines;
    for (const auto& call : log::testing::calls_snapshot()) {
      if (all || call.site.rfind("mervik|", 0) == 0) {
        lines.push_back(call.text.empty() ? platform::to_utf8(call.wide) : call.text);
      }
    }
    return lines;
  }
  static std::size_t Logged(const std::string& text, int level = -1) {
    std::size_t n = 0;
    for (const auto& call : log::testing::calls_snapshot()) {
      const std::string line = call.text.empty() ? platform::to_utf8(call.wide) : call.text;
      if (line == text && (level < 0 || call.level == level)) ++n;
    }
    return n;
  }
  static void ExpectPasswordNeverLogged() {
    for (const std::string& line : Lines(true)) {
      EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
  }

  settings::Config config_;
};

TEST_F(BusinessProxy, BusinessFlagsOnlyOutsideSelfExtractingStartsOfBusinessEditions) {
  struct Case {
    const char* name;
    std::int32_t edition;
    std::int32_t start_mode;
    bool admin_client;
    const char* settings;
    bool managed_before;
    bool managed;
    bool remote_administration;
  };
  const char* kServer = "[Common]\r\nBusinessManaged=1\r\n[PxAdminClient]\r\nServer=console.lan\r\n";
  const char* kNoServer = "[Common]\r\nBusinessManaged=1\r\n";
  const Case cases[] = {
      {"business, client and server", 14, 1, true, kServer, false, true, true},
      {"business, client without a server", 14, 1, true, kNoServer, false, true, false},
      {"business, server without the client", 14, 1, false, kServer, false, true, false},
      {"business, managed setting off", 14, 1, true, "[Common]\r\nBusinessManaged=0\r\n[PxAdminClient]\r\nServer=s\r\n",
       true, false, true},
      {"business, no managed setting keeps the flag", 14, 1, false, "", true, true, false},
      {"business, self-extracting start", 14, 3, false, kNoServer, false, false, true},
      {"business, self-extracting clear start", 14, 15, false, kNoServer, false, false, true},
      {"consumer", 1, 1, false, kNoServer, false, false, true},
      {"consumer, self-extracting", 1, 9, true, kServer, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    detail::ResetStateCache();
    std::filesystem::remove(ini_host());
    if (c.admin_client) InstallAdminClient();
    Settings(c.settings);
    MervikState state;
    state.managed = c.managed_before;
    ApplyBusinessFlags(state, c.start_mode, c.edition);
    EXPECT_EQ(state.managed, c.managed);
    EXPECT_EQ(state.remote_administration, c.remote_administration);
  }
}

TEST_F(BusinessProxy, TheWrapperLoadsProxyIniOfTheProgramFolderAndLogsItWithoutThePassword) {
  WriteC("P/setup/Proxy.ini", "[ProxySettings]\r\nProxyType=2\r\nAuthorization=2\r\nPort=3128\r\nProxyName=gate\r\n"
                              "UserName=ann\r\nUserPass=" + Base64(kPassword) + "\r\nFallback=0\r\n");
  Settings("[Common]\r\nBypassProxyForLocalServer=1\r\n");
  downloader::DldWrapper wrapper;
  LoadWrapperProxy(wrapper, L"C:\\P");
  EXPECT_EQ(wrapper.requestOptions.UserAgent, "dorad! Vavovorav (mervik)");
  const http::ProxySettings& proxy = wrapper.proxySettings;
  EXPECT_EQ(proxy.ProxyType, 2);
  EXPECT_EQ(proxy.Port, 3128u);
  EXPECT_EQ(proxy.UserPass, kPassword);
  EXPECT_TRUE(proxy.BypassProxyForLocalServer);
  const std::vector<std::string> expected = {
      "Loading Proxy settings",           "Proxy-Type: 'HTTP proxy (rfc2616,2617)'", "Proxy-Authorization: 'NTLM'",
      "Proxy-Port: '3128'",               "Proxy-Name: 'gate'",                      "Proxy-User: 'ann'",
      "Proxy-Pass: '??\?'",                "Proxy-Fallback: '0'",
      "Proxy-Bypass-For-Local-Server: '1'"};
  EXPECT_EQ(Lines(), expected);

  // Without a file or a setting: the defaults, and no bypass line.
  log::testing::calls().clear();
  Settings("[Common]\r\nBypassProxyForLocalServer=0\r\n");
  downloader::DldWrapper other;
  other.proxySettings.BypassProxyForLocalServer = true;
  LoadWrapperProxy(other, L"C:\\Missing");
  EXPECT_EQ(other.proxySettings.ProxyType, 0);
  EXPECT_FALSE(other.proxySettings.BypassProxyForLocalServer);
  EXPECT_EQ(Logged("Proxy-Type: 'no proxy'"), 1u);
  EXPECT_EQ(Logged("Proxy-Authorization: 'no authentication'"), 1u);
  EXPECT_EQ(Logged("Proxy-Bypass-For-Local-Server: '1'"), 0u);
}

struct Expected {
  std::int32_t type;
  std::int32_t authorization;
  const char* host;
  std::uint32_t port;
  const char* user;
  const char* password;
};

struct SourceCase {
  const char* name;
  std::int32_t edition;
  std::optional<std::string> custom;   // the custom INI
  std::optional<std::string> console;  // the business console file
  std::optional<std::wstring> system;  // "ProxyServer" with ProxyEnable 1
  Expected expected;
  std::vector<std::string> lines;     // each logged once
  std::vector<std::string> not_lines;  // never logged
};

TEST_F(BusinessProxy, ProxySourcesOfAFreshInstallation) {
  const std::string password = Base64(kPassword);
  // Without a port; `custom` adds one.
  const std::string portless = "[ProxySettings]\r\nenabled=1\r\nip=cust\r\nuser=ann\r\npassword=" + password +
                               "\r\nfallback=0\r\n";
  const std::string custom = portless + "port=3128\r\n";
  const std::string from_custom = "The proxy settings were successfully set from 'C:\\c.ini' file.";
  const std::string from_console = "The proxy settings were successfully set from 'C:\\kcc.cfg' file.";
  const std::string from_os = "The proxy settings were successfully set from OS ('sys', 8081).";
  // What the wrapper holds before: Proxy.ini's settings.
  const Expected before{1, 1, "before", 1080, "", ""};
  const std::vector<SourceCase> cases = {
      {"custom INI, HTTP", 14, (custom + "proxytype=0\r\n"), std::nullopt, L"sys:8081",
       {2, 0, "cust", 3128, "ann", kPassword},
       {"Loading Proxy settings from custom.ini", "Proxy-Type: 'HTTP proxy (rfc2616,2617)'", "Proxy-Pass: '??\?'",
        from_custom},
       {"The proxy settings read from registry ('sys:8081')."}},
      {"custom INI, SOCKS with NTLM", 14, (custom + "proxytype=4\r\nauthorizationtype=8\r\n"), std::nullopt,
       std::nullopt, {3, 2, "cust", 3128, "ann", kPassword}, {"Proxy-Authorization: 'NTLM'"}, {}},
      {"custom INI, authorization 2 is none", 14, (custom + "authorizationtype=2\r\n"), std::nullopt, std::nullopt,
       {2, 0, "cust", 3128, "ann", kPassword}, {"Proxy-Authorization: 'no authentication'"}, {}},
      {"custom INI, type 1 without bconfig: the system's settings next", 14, (custom + "proxytype=1\r\n"),
       std::nullopt, L"sys:8081", {2, 0, "sys", 8081, "ann", kPassword}, {from_os}, {from_custom}},
      {"custom INI, not enabled", 14, "[ProxySettings]\r\nenabled=0\r\nip=cust\r\n", std::nullopt, std::nullopt,
       {0, 0, "cust", 8080, "", ""}, {}, {from_custom}},
      {"custom INI, port out of range: kept, the next source tried", 14, (portless + "port=99999\r\n"),
       "[bc]\r\nuse_proxy=0\r\n", L"sys:8081", {2, 0, "sys", 8081, "", ""},
       {"The proxy port 99999 of 'C:\\c.ini' is outside 1 to 65535; the proxy settings there are not taken.",
        from_os},
       {from_custom}},
      {"custom INI, port 0", 14, (portless + "port=0\r\n"), std::nullopt, std::nullopt, before,
       {"The proxy port 0 of 'C:\\c.ini' is outside 1 to 65535; the proxy settings there are not taken."}, {}},
      {"custom INI without the section: kcc.cfg kept and used", 14, std::string("[Groups]\r\nqis_core=1\r\n"),
       "[bc]\r\nuse_proxy=1\r\nproxy_type=0\r\nproxy_ip=kcc\r\nproxy_port=8888\r\n", L"sys:8081",
       {2, 0, "kcc", 8888, "", ""}, {from_console}, {from_os}},
      {"kcc.cfg, password with a colon", 14, std::nullopt,
       "[bc]\r\nuse_proxy=1\r\nproxy_type=4\r\nproxy_auth=1\r\nproxy_ip=kcc\r\nproxy_port=8888\r\n"
       "proxy_user=ann:Zx9:secret\r\n",
       L"sys:8081", {3, 1, "kcc", 8888, "ann", kPassword},
       {"Loading Proxy settings from kcc.cfg", "Proxy-User: 'ann'", "Proxy-Pass: '??\?'", from_console},
       {"The proxy settings read from registry ('sys:8081')."}},
      {"kcc.cfg, a user without a colon gives no credentials", 14, std::nullopt,
       "[bc]\r\nuse_proxy=1\r\nproxy_type=0\r\nproxy_ip=kcc\r\nproxy_port=8888\r\nproxy_user=ann\r\n", std::nullopt,
       {2, 0, "kcc", 8888, "", ""}, {from_console}, {}},
      {"kcc.cfg, type -1 is no proxy but counts as set", 14, std::nullopt,
       "[bc]\r\nuse_proxy=1\r\nproxy_port=8888\r\n", L"sys:8081", {0, 0, "", 8888, "", ""}, {from_console}, {from_os}},
      {"kcc.cfg, not used", 14, std::nullopt, "[bc]\r\nuse_proxy=0\r\nproxy_ip=kcc\r\nproxy_port=8888\r\n", L"sys:8081",
       {2, 0, "sys", 8081, "", ""}, {from_os}, {from_console}},
      {"kcc.cfg, port out of range", 14, std::nullopt,
       "[bc]\r\nuse_proxy=1\r\nproxy_type=0\r\nproxy_ip=kcc\r\nproxy_port=70000\r\n", L"sys:8081",
       {2, 0, "sys", 8081, "", ""},
       {"The proxy port 70000 of 'C:\\kcc.cfg' is outside 1 to 65535; the proxy settings there are not taken.",
        from_os},
       {from_console}},
      {"consumer: custom INI and kcc.cfg are not read", 1, (custom + "proxytype=0\r\n"),
       "[bc]\r\nuse_proxy=1\r\nproxy_ip=kcc\r\nproxy_port=8888\r\n", L"ftp=a:1;http=proxy:8080",
       {2, 0, "proxy", 8080, "", ""},
       {"The proxy settings read from registry ('ftp=a:1;http=proxy:8080').",
        "The proxy settings were successfully set from OS ('proxy', 8080)."},
       {from_custom, from_console}},
      {"system, per-protocol entries in any case", 1, std::nullopt, std::nullopt, L"ftp=a:1; http=x:1;HTTP=up:81",
       {2, 0, "up", 81, "", ""}, {}, {}},
      {"system, no HTTP entry", 1, std::nullopt, std::nullopt, L"ftp=a:1", before, {"No suitable proxy detected."}, {}},
      {"system, no port", 1, std::nullopt, std::nullopt, L"host", before, {"The proxy settings read from registry ('host')."},
       {"No suitable proxy detected."}},
      {"system, port out of range", 1, std::nullopt, std::nullopt, L"host:99999", before,
       {"The proxy port 99999 of the registry's proxy server ('host:99999') is outside 1 to 65535; the proxy "
        "settings there are not taken."},
       {}},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    log::testing::calls().clear();
    std::wstring command = L"mervik.exe";
    std::filesystem::remove(machine().host_c("c.ini"));
    std::filesystem::remove(machine().host_c("kcc.cfg"));
    if (c.custom) WriteC("c.ini", *c.custom);
    if (c.console) WriteC("kcc.cfg", *c.console);
    command += L" /cust_ini:C:\\c.ini";
    if (c.console) command += L" /bconfig:C:\\kcc.cfg";
    SystemProxy(c.system ? 1 : 0, c.system ? c.system->c_str() : L"off:1");
    MervikState state;
    state.GetCommandLine().Parse(command, true);
    downloader::DldWrapper wrapper;
    wrapper.proxySettings.ProxyType = before.type;
    wrapper.proxySettings.Authorization = before.authorization;
    wrapper.proxySettings.ProxyName = before.host;
    wrapper.proxySettings.Port = before.port;

    ReadFreshInstallProxy(state, wrapper, c.edition);
    const http::ProxySettings& proxy = wrapper.proxySettings;
    EXPECT_EQ(proxy.ProxyType, c.expected.type);
    EXPECT_EQ(proxy.Authorization, c.expected.authorization);
    EXPECT_EQ(proxy.ProxyName, c.expected.host);
    EXPECT_EQ(proxy.Port, c.expected.port);
    EXPECT_EQ(proxy.UserName, c.expected.user);
    EXPECT_EQ(proxy.UserPass, c.expected.password);
    for (const std::string& line : c.lines) {
      const bool refused = line.find("is outside 1 to 65535") != std::string::npos;
      EXPECT_EQ(Logged(line, refused ? log::level::warning : log::level::info), 1u) << line;
    }
    for (const std::string& line : c.not_lines) EXPECT_EQ(Logged(line), 0u) << line;
    ExpectPasswordNeverLogged();

    // Whatever the sources gave, the process-wide proxy can hold it.
    ASSERT_NO_THROW(InstallGlobalProxy(wrapper));
    EXPECT_EQ(net::GlobalProxy::Get()->Port, static_cast<std::int32_t>(c.expected.port));
  }
}

TEST_F(BusinessProxy, TheCustomIniUpdatesTheBusinessConsoleFileWhichReadsBackItsPassword) {
  WriteC("c.ini", "[ProxySettings]\r\nenabled=1\r\nproxytype=1\r\nip=cust\r\nuser=ann\r\npassword=" + Base64(kPassword) +
                      "\r\n");
  WriteC("kcc.cfg", "[other]\r\nkeep=1\r\n");
  SystemProxy(1, L"sys:8081");
  MervikState state;
  state.GetCommandLine().Parse(L"mervik.exe /cust_ini:C:\\c.ini /bconfig:C:\\kcc.cfg", true);
  downloader::DldWrapper wrapper;
  ReadFreshInstallProxy(state, wrapper, 14);

  ini::ini_file console;
  ASSERT_TRUE(console.load(L"C:\\kcc.cfg"));
  const ini::ini_section& bc = console.find_section(L"bc");
  EXPECT_EQ(bc.get_string(L"use_proxy", L""), L"1");
  EXPECT_EQ(bc.get_string(L"proxy_type", L""), L"1");
  EXPECT_EQ(bc.get_string(L"proxy_auth", L""), L"0");
  EXPECT_EQ(bc.get_string(L"proxy_ip", L""), L"cust");
  EXPECT_EQ(bc.get_string(L"proxy_port", L""), L"8080");
  EXPECT_EQ(bc.get_string(L"proxy_fallback", L""), L"1");
  EXPECT_EQ(bc.get_string(L"proxy_user", L""), L"ann:Zx9:secret");
  EXPECT_EQ(console.find_section(L"other").get_string(L"keep", L""), L"1");
  EXPECT_EQ(Logged("The proxy settings was successfully updated in 'C:\\kcc.cfg' file according to content of "
                   "'C:\\c.ini' file."),
            1u);

  // Read back as set: type 1 there is no proxy, the whole password survives, the system is not consulted.
  const http::ProxySettings& proxy = wrapper.proxySettings;
  EXPECT_EQ(proxy.ProxyType, 0);
  EXPECT_EQ(proxy.ProxyName, "cust");
  EXPECT_EQ(proxy.UserName, "ann");
  EXPECT_EQ(proxy.UserPass, kPassword);
  EXPECT_EQ(Logged("The proxy settings were successfully set from 'C:\\kcc.cfg' file."), 1u);
  EXPECT_EQ(Logged("The proxy settings read from registry ('sys:8081')."), 0u);
  ExpectPasswordNeverLogged();
}

TEST_F(BusinessProxy, TheGlobalProxyHoldsTheWrappersSettingsAndRefusesAWidePort) {
  downloader::DldWrapper wrapper;
  http::ProxySettings& proxy = wrapper.proxySettings;
  proxy.ProxyType = 3;
  proxy.Authorization = 2;
  proxy.Port = 65535;
  proxy.ProxyName = "gate";
  proxy.UserName = "ann";
  proxy.UserPass = "p\xC3\xA4ss";
  proxy.Fallback = false;
  proxy.BypassProxyForLocalServer = true;
  InstallGlobalProxy(wrapper);
  const std::shared_ptr<const net::ProxySettings> installed = net::GlobalProxy::Get();
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ(installed->ProxyType, 3);
  EXPECT_EQ(installed->Authorization, 2);
  EXPECT_EQ(installed->Port, 65535);
  EXPECT_EQ(installed->ProxyName, L"gate");
  EXPECT_EQ(installed->UserName, L"ann");
  EXPECT_EQ(installed->UserPass, L"p\u00E4ss");
  EXPECT_FALSE(installed->Fallback);

  proxy.Port = 65536;
  EXPECT_THROW(InstallGlobalProxy(wrapper), exceptions::error);
  EXPECT_EQ(net::GlobalProxy::Get()->Port, 65535) << "a refused port leaves the installed proxy";
}

TEST(ProxyServerText, PicksTheHttpEntryAndReadsTheLeadingDigitsOfThePort) {
  using Kind = SystemProxyText::Kind;
  struct Case {
    const wchar_t* text;
    Kind kind;
    const wchar_t* host;
    std::uint32_t port;
  };
  const Case cases[] = {
      {L"proxy:8080", Kind::kEndpoint, L"proxy", 8080},
      {L"ftp=a:1;http=proxy:8080", Kind::kEndpoint, L"proxy", 8080},
      {L"HtTp=first:1;http=second:2", Kind::kEndpoint, L"first", 1},
      {L";;http=x:9", Kind::kEndpoint, L"x", 9},
      {L"ftp=a:1", Kind::kNoSuitable, L"", 0},
      {L"http:8080=x", Kind::kNoSuitable, L"", 0},
      {L"http=", Kind::kNoEndpoint, L"", 0},
      {L"host", Kind::kNoEndpoint, L"", 0},
      {L"", Kind::kNoEndpoint, L"", 0},
      {L"host:12ab", Kind::kEndpoint, L"host", 12},
      {L"host:", Kind::kEndpoint, L"host", 0},
      {L"a:7:9", Kind::kEndpoint, L"a", 7},
      {L":80", Kind::kEndpoint, L"", 80},
      {L"host:99999", Kind::kEndpoint, L"host", 99999},
      {L"host:4294967295", Kind::kEndpoint, L"host", 0xFFFFFFFF},
      {L"host:99999999999999999999999", Kind::kEndpoint, L"host", 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::to_utf8(c.text));
    const SystemProxyText parsed = ParseProxyServerText(c.text);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.host, c.host);
    EXPECT_EQ(parsed.port, c.port);
  }
}

}  // namespace
}  // namespace plx::mervik
