// The proxy configuration and Proxy.ini (see proxy_settings.h).
#include "net/http/proxy/proxy_settings.h"

#include <stdexcept>
#include <vector>

#include "base/encoding/base64.h"
#include "base/ini/ini_file.h"
#include "platform/crypto/crypto.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "platform/network/winhttp/winhttp.h"

namespace plx::http {

namespace {

constexpr wchar_t k_section[] = L"ProxySettings";
constexpr std::uint32_t k_invalid_data = 13;

struct invalid_data {};

std::string protect(const std::string& password) {
  if (password.empty()) return {};
  DATA_BLOB in{static_cast<DWORD>(password.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN,
                        &out)) {
    return {};  // never the password in the clear
  }
  std::string text = strings::Base64Encode(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return text;
}

std::string unprotect(const std::wstring& value) {
  std::vector<std::uint8_t> bytes = value.size() % 4 == 0 ? strings::Base64Decode(value) : std::vector<std::uint8_t>();
  if (bytes.empty()) return {};
  DATA_BLOB in{static_cast<DWORD>(bytes.size()), bytes.data()};
  DATA_BLOB out{};
  if (CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    std::string password(reinterpret_cast<const char*>(out.pbData), out.cbData);
    for (volatile BYTE* b = out.pbData; b != out.pbData + out.cbData; ++b) *b = 0;
    LocalFree(out.pbData);
    return password;
  }
  // A value that is no protected blob is the password's own bytes.
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::uint32_t ProxySettings::Load(const std::wstring& path) {
  ini::ini_file file;
  if (!file.load(path)) {
    const DWORD error = GetLastError();
    *this = ProxySettings();
    return error;
  }
  try {
    ProxySettings loaded;
    const ini::ini_section& s = file.find_section(k_section);
    loaded.ProxyType = s.get_int(L"ProxyType", 0);
    loaded.Authorization = s.get_int(L"Authorization", 0);
    const std::int64_t port = s.get_int64(L"Port", 8080);
    if (port < 0 || port > 65535) throw invalid_data{};
    loaded.Port = static_cast<std::uint32_t>(port);
    loaded.ProxyName = platform::to_utf8(s.get_string(L"ProxyName", L""));
    loaded.UserName = platform::to_utf8(s.get_string(L"UserName", L""));
    loaded.ConfigUrl = s.get_string(L"ConfigUrl", L"");
    loaded.AutomaticEnabled = s.get_int(L"AutomaticEnabled", 0) != 0;
    loaded.UserPass = unprotect(s.get_string(L"UserPass", L""));
    loaded.Fallback = s.get_int(L"Fallback", 1) != 0;
    loaded.IniPath = path;
    *this = loaded;
    return 0;
  } catch (...) {
    *this = ProxySettings();
    return k_invalid_data;
  }
}

std::uint32_t ProxySettings::Save(const std::wstring& path) const {
  ini::ini_file file;
  ini::ini_section& s = file.get_section(k_section);
  s.SetInt(L"ProxyType", ProxyType);
  s.SetInt(L"Authorization", Authorization);
  s.SetInt(L"Port", Port);
  s.SetString(L"ProxyName", platform::from_utf8(ProxyName));
  s.SetString(L"UserName", platform::from_utf8(UserName));
  s.SetString(L"UserPass", platform::from_utf8(protect(UserPass)));
  s.SetInt(L"Fallback", Fallback ? 1 : 0);
  s.SetString(L"ConfigUrl", ConfigUrl);
  s.SetInt(L"AutomaticEnabled", AutomaticEnabled ? 1 : 0);
  if (!file.save(path)) return GetLastError();
  return 0;
}

std::uint32_t ProxySettings::SaveToSetupDir(const std::wstring& folder) const { return Save(folder + L"\\setup\\Proxy.ini"); }

void ProxySettings::SetProxyName(const std::wstring& host) { ProxyName = platform::to_utf8(host); }

void ProxySettings::SetCredentials(const std::wstring& user, const std::wstring& password) {
  UserName = platform::to_utf8(user);
  UserPass = platform::to_utf8(password);
}

const wchar_t* ProxySettings::TypeName(std::int32_t type) {
  switch (type) {
    case 1: return L"Preconfig (use IE settings)";
    case 2: return L"HTTP proxy (rfc2616,2617)";
    case 3: return L"SOCKS proxy (rfc1928,1929)";
    default: return L"no proxy";
  }
}

ProxySettings ProxySettings::FromNetProxySettings(const net::ProxySettings& settings) {
  ProxySettings p;
  p.Authorization = settings.Authorization;
  p.ProxyType = settings.ProxyType;
  p.Port = static_cast<std::uint32_t>(settings.Port);
  p.Fallback = settings.Fallback;
  p.AutomaticEnabled = settings.AutomaticEnabled;
  p.ProxyName = platform::to_utf8(settings.ProxyName);
  p.UserName = platform::to_utf8(settings.UserName);
  p.UserPass = platform::to_utf8(settings.UserPass);
  p.ConfigUrl = settings.ConfigUrl;
  return p;
}

}  // namespace plx::http

namespace plx::net {

std::wstring GetProxyForUrl(const std::wstring& url, const std::wstring& config_url) {
  HINTERNET session = WinHttpOpen(L"net Client", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return {};
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
  options.lpszAutoConfigUrl = config_url.c_str();
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  std::wstring proxy;
  if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
    if (info.lpszProxy) proxy = info.lpszProxy;
    if (info.lpszProxy) GlobalFree(info.lpszProxy);
    if (info.lpszProxyBypass) GlobalFree(info.lpszProxyBypass);
  }
  WinHttpCloseHandle(session);
  return proxy;
}

std::wstring SelectProxyForScheme(const std::wstring& list, const std::wstring& scheme) {
  std::wstring result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find_first_of(L"; ", start);
    const std::wstring entry = list.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    const std::size_t equals = entry.find(L'=');
    if (equals == std::wstring::npos) {
      if (!entry.empty()) result = entry;
    } else if (entry.substr(0, equals) == scheme) {
      return entry.substr(equals + 1);
    }
    if (end == std::wstring::npos) return result;
    start = end + 1;
  }
}

}  // namespace plx::net
