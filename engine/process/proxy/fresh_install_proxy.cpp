// The proxy sources of a fresh installation (see business_proxy.h): the custom INI, the business console
// file and the user's Internet settings, in that order.
#include <cwchar>
#include <string>
#include <vector>

#include "base/encoding/base64.h"
#include "base/ini/ini_file.h"
#include "base/log/front_end.h"
#include "engine/process/proxy/business_proxy.h"
#include "engine/process/proxy/proxy_log_lines.h"
#include "engine/process/proxy/proxy_server_text.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "2D7B9F04", __LINE__);

constexpr wchar_t kInternetSettings[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

const std::wstring* Option(const MervikState& state, const wchar_t* name) {
  return state.GetCommandLine().FindOption(name, std::wcslen(name));
}

// The proxy types and authorizations of the custom INI and the business console file.
std::int32_t ProxyTypeOf(std::int64_t value) { return value == 0 ? 2 : value == 4 ? 3 : 0; }
std::int32_t AuthorizationOf(std::int64_t value) { return value == 1 ? 1 : value == 8 ? 2 : 0; }

void LogSet(const char* from, const http::ProxySettings& proxy, const std::wstring& path) {
  log::Info(kSite, "Loading Proxy settings from {}", from);
  LogProxyLines(proxy);
  log::Info(kSite, L"The proxy settings were successfully set from '{}' file.", path);
}

// The custom INI's section "ProxySettings" into the wrapper, and its raw values into the business console
// file; true when it set a proxy.
bool FromCustomIni(const MervikState& state, http::ProxySettings& proxy, const std::wstring& path,
                   const ini::ini_section& s) {
  const std::int64_t enabled = s.get_int64(L"enabled", 0);
  const std::int64_t type = s.get_int64(L"proxytype", 0);
  const std::int64_t authorization = s.get_int64(L"authorizationtype", 0);
  const std::wstring host = s.get_string(L"ip", L"");
  const std::int64_t port = s.get_int64(L"port", 8080);
  const std::wstring user = s.get_string(L"user", L"");
  const std::vector<std::uint8_t> decoded = strings::Base64Decode(s.get_string(L"password", L""));
  const std::string password(decoded.begin(), decoded.end());
  const std::int64_t fallback = s.get_int64(L"fallback", 1);

  bool set = false;
  if (AcceptProxyPort(port, L"'" + path + L"'")) {
    proxy.ProxyType = enabled == 0 ? 0 : ProxyTypeOf(type);
    proxy.Authorization = AuthorizationOf(authorization);
    proxy.ProxyName = strings::to_narrow_utf8(host);
    proxy.Port = static_cast<std::uint32_t>(port);
    proxy.UserName = strings::to_narrow_utf8(user);
    proxy.UserPass = password;
    proxy.Fallback = fallback != 0;
    if (proxy.ProxyType != 0) {
      LogSet("custom.ini", proxy, path);
      set = true;
    }
  }

  const std::wstring* console_path = Option(state, L"bconfig");
  ini::ini_file console;
  if (!console_path || !console.load(*console_path)) return set;
  ini::ini_section& bc = console.get_section(L"bc");
  bc.SetInt(L"use_proxy", enabled);
  bc.SetInt(L"proxy_type", type);
  bc.SetInt(L"proxy_auth", authorization);
  bc.SetString(L"proxy_ip", host);
  bc.SetInt(L"proxy_port", port);
  bc.SetInt(L"proxy_fallback", fallback);
  bc.SetString(L"proxy_user", user.empty() ? user : user + L":" + strings::to_wide_utf8(password));
  if (console.save(*console_path)) {
    log::Info(kSite, L"The proxy settings was successfully updated in '{}' file according to content of '{}' file.",
              *console_path, path);
  }
  return set;
}

// The business console file's section "bc" when it uses a proxy; true when it set one.
bool FromBusinessConsole(http::ProxySettings& proxy, const std::wstring& path, const ini::ini_section& bc) {
  if (bc.get_int64(L"use_proxy", 0) <= 0) return false;
  const std::int64_t port = bc.get_int64(L"proxy_port", 0);
  if (!AcceptProxyPort(port, L"'" + path + L"'")) return false;
  proxy.ProxyType = ProxyTypeOf(bc.get_int64(L"proxy_type", -1));
  proxy.Authorization = AuthorizationOf(bc.get_int64(L"proxy_auth", 0));
  proxy.ProxyName = strings::to_narrow_utf8(bc.get_string(L"proxy_ip", L""));
  proxy.Port = static_cast<std::uint32_t>(port);
  // The first colon ends the user name: the password may hold colons of its own.
  const std::wstring user = bc.get_string(L"proxy_user", L"");
  if (const std::size_t colon = user.find(L':'); colon != std::wstring::npos) {
    proxy.SetCredentials(user.substr(0, colon), user.substr(colon + 1));
  }
  proxy.Fallback = bc.get_int64(L"proxy_fallback", 1) != 0;
  LogSet("kcc.cfg", proxy, path);
  return true;
}

void FromSystemSettings(http::ProxySettings& proxy) {
  DWORD enabled = 0;
  std::wstring text;
  if (!registry::get_dword(HKEY_CURRENT_USER, kInternetSettings, L"ProxyEnable", enabled) || enabled == 0 ||
      !registry::get_string(HKEY_CURRENT_USER, kInternetSettings, L"ProxyServer", text)) {
    return;
  }
  log::Info(kSite, L"The proxy settings read from registry ('{}').", text);
  const SystemProxyText parsed = ParseProxyServerText(text);
  if (parsed.kind == SystemProxyText::Kind::kNoSuitable) {
    log::Info(kSite, "No suitable proxy detected.");
    return;
  }
  if (parsed.kind != SystemProxyText::Kind::kEndpoint) return;
  if (!AcceptProxyPort(parsed.port, L"the registry's proxy server ('" + text + L"')")) return;
  proxy.ProxyType = 2;
  proxy.SetProxyName(parsed.host);
  proxy.Port = parsed.port;
  proxy.Authorization = 0;
  log::Info(kSite, L"The proxy settings were successfully set from OS ('{}', {}).", parsed.host, parsed.port);
}

}  // namespace

void ReadFreshInstallProxy(const MervikState& state, downloader::DldWrapper& wrapper, std::int32_t edition) {
  http::ProxySettings& proxy = wrapper.proxySettings;
  bool set = false;
  if (IsBusinessEdition(edition)) {
    ini::ini_file custom;
    if (const std::wstring* path = Option(state, L"cust_ini"); path && custom.load(*path)) {
      // A file without the section says nothing of a proxy: neither the wrapper nor the console file changes.
      if (const ini::ini_section* section = custom.find_section_or_null(L"ProxySettings")) {
        set = FromCustomIni(state, proxy, *path, *section);
      }
    }
    ini::ini_file console;
    if (const std::wstring* path = Option(state, L"bconfig"); !set && path && console.load(*path)) {
      set = FromBusinessConsole(proxy, *path, console.find_section(L"bc"));
    }
  }
  if (!set) FromSystemSettings(proxy);
}

}  // namespace plx::mervik
