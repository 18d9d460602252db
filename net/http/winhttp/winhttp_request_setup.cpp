#include "net/http/winhttp/winhttp_request_setup.h"

#include <algorithm>
#include <vector>

#include "base/environment/os_version.h"
#include "framework/strings/conversions.h"
#include "net/http/messages/http_exceptions.h"
#include "net/http/winhttp/winhttp_calls.h"
#include "net/http/winhttp/winhttp_texts.h"

namespace plx::net {

std::wstring WinHttpProxyUrl(const ProxySettings& proxy) {
  const std::wstring& name = proxy.ProxyName;
  if (name.empty()) return {};
  if (name.find_first_of(L" ;=") != std::wstring::npos) return name;
  switch (proxy.ProxyType) {
    case 0:
    case 1: return {};
    case 2:
    case 5: {
      std::wstring text = name;
      if (text.find(L"://") == std::wstring::npos) text = (proxy.ProxyType == 2 ? L"http://" : L"https://") + text;
      std::size_t colons = 0;
      for (wchar_t c : text) colons += c == L':';
      if (proxy.Port != 0 && colons == 1) text += L":" + std::to_wstring(proxy.Port);
      return text;
    }
    case 3:
    case 4: return name;
    default: throw exceptions::error(-1, "unknown proxy type");
  }
}

bool ShouldUseProxy(const ProxySettings& proxy) {
  if (proxy.ProxyType == 0 && !proxy.AutomaticEnabled) return false;
  if (proxy.ProxyType != 3 && proxy.ProxyType != 4) return true;
  if (proxy.Fallback) return false;
  throw exceptions::error(-1, "SOCKS proxy not supported for WinHttp message handler");
}

namespace winhttp {

DWORD AddBodyHeaders(IInputStream* body, std::wstring& header_text) {
  if (!body) return 0;
  const std::uint64_t size = body->Size();
  if (size == k_unknown_size) {
    header_text += L"Transfer-Encoding: chunked\r\nExpect:\r\n";
    return 0;
  }
  if (size <= 0xFFFFFFFFu) return static_cast<DWORD>(size);
  header_text += L"Content-Length: " + std::to_wstring(size) + L"\r\n";
  return 0;
}

namespace {

void SetTimeouts(HINTERNET handle, const HttpSettings& settings, std::chrono::milliseconds request_timeout) {
  if (!WinHttpSetTimeouts(handle, static_cast<int>(settings.resolveTimeout.count()),
                          static_cast<int>(settings.connectTimeout.count()), static_cast<int>(request_timeout.count()),
                          static_cast<int>(request_timeout.count()))) {
    throw WinHttpException("WinHttpSetTimeouts failed.", GetLastError());
  }
}

}  // namespace

void ConfigureSession(HINTERNET session, const HttpSettings& settings) {
  static const bool tls12 = environment::os_version::is_windows7_or_later(1);
  SetOptionDword(session, WINHTTP_OPTION_SECURE_PROTOCOLS, WINHTTP_FLAG_SECURE_PROTOCOL_TLS1);
  const DWORD older = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1;
  DWORD wanted = tls12 ? older | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 : older;
  if (!WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &wanted, sizeof(wanted))) {
    SetOptionDword(session, WINHTTP_OPTION_SECURE_PROTOCOLS, older);
  }
  SetTimeouts(session, settings, settings.timeout);
}

void ApplyHttpSettings(HINTERNET request, const HttpSettings& settings, std::chrono::milliseconds timeout) {
  if (timeout.count() > 0 && timeout < settings.timeout) SetTimeouts(request, settings, timeout);
  HTTP_VERSION_INFO version{};
  switch (settings.httpVersion) {
    case 0x100: version = {1, 0}; break;
    case 0x101: version = {1, 1}; break;
    case 0x200: version = {2, 0}; break;
    default: throw exceptions::error(-1, k_unsupported_http_version);
  }
  SetOption(request, WINHTTP_OPTION_HTTP_VERSION, &version, sizeof(version));
  DWORD scheme = 0;
  switch (settings.authScheme) {
    case HttpSettings::AuthBasic: scheme = WINHTTP_AUTH_SCHEME_BASIC; break;
    case HttpSettings::AuthDigest: scheme = WINHTTP_AUTH_SCHEME_DIGEST; break;
    case HttpSettings::AuthNegotiate: scheme = WINHTTP_AUTH_SCHEME_NEGOTIATE; break;
    case HttpSettings::AuthNtlm: scheme = WINHTTP_AUTH_SCHEME_NTLM; break;
    default: break;
  }
  if (scheme != 0) SetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, scheme, settings.userName, settings.password);
  SetOptionDword(request, WINHTTP_OPTION_DISABLE_FEATURE, settings.followRedirects ? 0 : WINHTTP_DISABLE_REDIRECTS);
  SetOptionDword(request, WINHTTP_OPTION_ENABLE_FEATURE,
                 (settings.flags & HttpSettings::FlagCheckRevocation) ? WINHTTP_ENABLE_SSL_REVOCATION : 0);
  DWORD flags = 0;
  QueryOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags));
  if (!settings.verifyHost) flags |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
  if (!settings.verifyPeer) {
    flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
  }
  SetOptionDword(request, WINHTTP_OPTION_SECURITY_FLAGS, flags);
  if (!settings.resolveList.empty()) throw WinHttpException("Resolve list is not supported by WinHTTP.", 0);
}

DWORD ProxyAccessType(const ProxySettings& proxy, bool use_proxy) {
  if (!use_proxy) return WINHTTP_ACCESS_TYPE_NO_PROXY;
  if (proxy.ProxyType == 1) {
    return environment::os_version::is_windows81_or_later() ? WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
  }
  if (proxy.ProxyType != 0 && !proxy.ProxyName.empty()) return WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  return WINHTTP_ACCESS_TYPE_NO_PROXY;
}

void ApplyProxy(const Url& url, HINTERNET request, const ProxySettings& proxy, bool use_proxy) {
  WINHTTP_PROXY_INFO info{};
  if (proxy.AutomaticEnabled && !proxy.ConfigUrl.empty() && use_proxy) {
    std::wstring list = GetProxyForUrl(strings::to_wide_utf8(url.ToString()), proxy.ConfigUrl);
    if (!list.empty()) {
      info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
      info.lpszProxy = list.data();
      SetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof(info));
      return;
    }
  }
  std::wstring text = use_proxy ? WinHttpProxyUrl(proxy) : std::wstring();
  info.dwAccessType = ProxyAccessType(proxy, use_proxy);
  info.lpszProxy = text.empty() ? nullptr : text.data();
  SetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof(info));
  if (proxy.Authorization != 0 && !proxy.UserName.empty()) {
    DWORD scheme = 0;
    if (proxy.Authorization == 1) {
      scheme = WINHTTP_AUTH_SCHEME_BASIC;
    } else if (proxy.Authorization == 2) {
      scheme = WINHTTP_AUTH_SCHEME_NTLM;
    } else {
      throw exceptions::error(-1, "unknown proxy authorization");
    }
    SetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, proxy.UserName, proxy.UserPass);
  }
}

std::wstring ObjectName(const Url& url) {
  std::wstring name = strings::to_wide_utf8(url.path);
  if (!url.query.empty()) name += L"?" + strings::to_wide_utf8(url.query);
  return name;
}

DWORD RequestFlags(const Url& url) {
  return WINHTTP_FLAG_ESCAPE_DISABLE | (url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0);
}

void SendBody(IInputStream& body, const std::function<void(const std::uint8_t*, DWORD)>& write) {
  constexpr DWORD k_piece = 65536;
  std::vector<std::uint8_t> buffer(k_piece);
  const std::uint64_t size = body.Size();
  if (size == k_unknown_size) {
    for (;;) {
      const auto n = static_cast<DWORD>(body.Read(buffer.data(), k_piece));
      std::string piece = ChunkSizeLine(n);
      piece.append(reinterpret_cast<const char*>(buffer.data()), n);
      piece += "\r\n";
      write(reinterpret_cast<const std::uint8_t*>(piece.data()), static_cast<DWORD>(piece.size()));
      if (n == 0) return;
    }
  }
  std::uint64_t due = size;
  while (due != 0) {
    const auto n = body.Read(buffer.data(), std::min<std::uint64_t>(due, k_piece));
    // A stream shorter than its size would leave the server waiting for the rest.
    if (n == 0) throw WinHttpException("The request body ended before its announced size.", ERROR_HANDLE_EOF);
    write(buffer.data(), static_cast<DWORD>(n));
    due -= n;
  }
}

std::wstring ConditionHeaderLine(std::int64_t condition_time) {
  // A condition time asks for the body only when it changed since then.
  return L"If-Modified-Since: " + strings::to_wide_utf8(FormatHttpDate(condition_time)) + L"\r\n";
}

}  // namespace winhttp
}  // namespace plx::net
