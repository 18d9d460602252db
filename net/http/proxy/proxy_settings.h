// The proxy configuration in its two forms: `plx::http::ProxySettings` of the download layer (UTF-8 texts),
// read from and written to `Proxy.ini`, and `plx::net::ProxySettings` of the HTTP client (wide texts, shared as
// a constant object). `Proxy.ini` (docs/formats/proxy-ini.md) keeps the password protected with the machine's
// data protection; a plain Base64 password is read, but every save protects it. The password is never logged.
//
// Threading: a settings object belongs to one owner; the net form is shared only as a constant.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plx::net {

struct ProxySettings {
  std::int32_t Authorization = 0;  // 0 none, 1 basic, 2 NTLM
  std::int32_t ProxyType = 0;      // 0 none, 1 the system's, 2 HTTP, 3 SOCKS (the HTTP client also knows 4 to 7)
  std::int32_t Port = 8080;
  std::wstring ProxyName;
  std::wstring UserName;
  std::wstring UserPass;
  std::wstring ConfigUrl;
  bool Fallback = true;
  bool AutomaticEnabled = false;

  static std::shared_ptr<const ProxySettings> Make() { return std::make_shared<const ProxySettings>(); }
};

// The proxy list the configuration script at `config_url` gives for `url` (WinHttpGetProxyForUrl); empty when
// the script cannot be had or run, or answers DIRECT, meaning that no automatic proxy applies.
std::wstring GetProxyForUrl(const std::wstring& url, const std::wstring& config_url);

// The entry of a proxy list (entries separated by ";" or " ") that applies to `scheme`: the first
// "scheme=proxy" entry of exactly that scheme, else the last entry without a scheme, else empty.
std::wstring SelectProxyForScheme(const std::wstring& list, const std::wstring& scheme);

}  // namespace plx::net

namespace plx::http {

class ProxySettings {
 public:
  ProxySettings() = default;
  virtual ~ProxySettings() = default;
  ProxySettings(const ProxySettings&) = default;
  ProxySettings& operator=(const ProxySettings&) = default;

  // 0; the system error of a file that cannot be read (2 when missing); 13 for invalid values. Every failure
  // leaves all fields at their defaults, `IniPath` included.
  std::uint32_t Load(const std::wstring& path);
  // 0, or the system error of the failed write. Only the section "ProxySettings" is written.
  std::uint32_t Save(const std::wstring& path) const;
  std::uint32_t SaveToSetupDir(const std::wstring& folder) const;

  void SetProxyName(const std::wstring& host);
  void SetCredentials(const std::wstring& user, const std::wstring& password);

  static const wchar_t* TypeName(std::int32_t type);
  static ProxySettings FromNetProxySettings(const net::ProxySettings& settings);

  std::int32_t Authorization = 0;
  std::int32_t ProxyType = 0;
  std::uint32_t Port = 8080;
  std::string ProxyName;
  std::string UserName;
  std::string UserPass;
  bool BypassProxyForLocalServer = false;
  bool Fallback = true;
  bool AutomaticEnabled = false;
  std::wstring ConfigUrl;
  std::wstring IniPath;
};

}  // namespace plx::http
