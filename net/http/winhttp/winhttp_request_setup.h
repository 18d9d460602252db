// What the WinHTTP message handlers put onto a session or a request before it is sent: TLS versions and
// time-outs, the per-request HTTP settings, the body-length headers and the proxy.
//
// Threading: no state but the once-per-process answer of the Windows-version check; handles as winhttp_calls.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "net/http/settings/http_settings.h"
#include "net/http/messages/http_streams.h"
#include "net/http/proxy/proxy_settings.h"
#include "net/http/url.h"
#include "platform/network/winhttp/winhttp.h"

namespace plx::net {

// WinHTTP's proxy text for the settings' ProxyName; "unknown proxy type" for a type it does not know.
std::wstring WinHttpProxyUrl(const ProxySettings& proxy);
// False for no proxy; for SOCKS false with Fallback, else "SOCKS proxy not supported for WinHttp message handler".
bool ShouldUseProxy(const ProxySettings& proxy);

namespace winhttp {

// The total length for WinHttpSendRequest; appends "Transfer-Encoding: chunked" and an empty "Expect" for a body
// of unknown size, "Content-Length" for one beyond 32 bits.
DWORD AddBodyHeaders(IInputStream* body, std::wstring& header_text);
// Secure protocols (TLS 1.2 from Windows 7 SP1) and time-outs.
void ConfigureSession(HINTERNET session, const HttpSettings& settings);
// The request's options from the settings; a non-zero `timeout` shorter than the settings' request time-out
// replaces it for this request.
void ApplyHttpSettings(HINTERNET request, const HttpSettings& settings, std::chrono::milliseconds timeout);
// The access type of the proxy option: automatic (from Windows 8.1) or default for the system's settings, named
// for a proxy with a name, else none.
DWORD ProxyAccessType(const ProxySettings& proxy, bool use_proxy);
void ApplyProxy(const Url& url, HINTERNET request, const ProxySettings& proxy, bool use_proxy);
// The request's object name (path, "?" and the query when there is one) and its flags (escaping off, secure
// for "https").
std::wstring ObjectName(const Url& url);
DWORD RequestFlags(const Url& url);
// Sends the body through `write` in pieces of at most 64 KiB: of unknown size as chunks (size line, bytes,
// CR LF, ending with the empty chunk), else exactly its size; a stream that ends before its size throws.
void SendBody(IInputStream& body, const std::function<void(const std::uint8_t* data, DWORD count)>& write);
// The condition header of a conditional GET or HEAD, CR LF ended.
std::wstring ConditionHeaderLine(std::int64_t condition_time);

}  // namespace winhttp
}  // namespace plx::net
