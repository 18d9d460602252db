// Thin wrappers of the WinHTTP calls the message handlers make: each calls the function of the same name and
// turns a failure into a WinHttpException with the call's message and the thread's last error; the header and
// address queries that the handlers share.
//
// Threading: no state; a handle is used by the thread that performs its request (closing may come from any).
#pragma once

#include <cstdint>
#include <string>

#include "net/http/messages/http_headers.h"
#include "platform/windows.h"
#include "platform/network/winhttp/winhttp.h"

namespace plx::net::winhttp {

HINTERNET OpenSession(const std::wstring& user_agent, DWORD flags);
HINTERNET Connect(HINTERNET session, const std::wstring& host, INTERNET_PORT port);
HINTERNET OpenRequest(HINTERNET connection, const wchar_t* verb, const std::wstring& object_name, DWORD flags);
void SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD length);
void SetOptionDword(HINTERNET handle, DWORD option, DWORD value);
// The length the option filled.
DWORD QueryOption(HINTERNET handle, DWORD option, void* buffer, DWORD length);
void SetCredentials(HINTERNET request, DWORD target, DWORD scheme, const std::wstring& user, const std::wstring& password);
void SendRequest(HINTERNET request, const std::wstring& header_text, DWORD total_length);
void ReceiveResponse(HINTERNET request);
// Each line of the map with WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA.
void AddRequestHeaders(HINTERNET request, const HttpHeaders& headers);

// The header as text, false when it is absent (12150); the buffer grows to WinHTTP's wish up to 16 MiB.
bool QueryHeaderText(HINTERNET request, DWORD query, DWORD index, std::wstring& text);
bool QueryLastModified(HINTERNET request, SYSTEMTIME& time);
struct Status {
  std::uint16_t code = 0;
  std::string text;  // UTF-8
};
Status QueryStatus(HINTERNET request);
// Empties `headers` and fills it from the raw response lines; `time` takes the Last-Modified time when present.
void ReadResponseHeaders(HINTERNET request, HttpHeaders& headers, std::int64_t& time);
// The connection's remote address with its port ("127.0.0.1:8080", "[::1]:8080"); empty when unknown.
std::wstring QueryServerAddress(HINTERNET request);
// The Content-Length of the response when it is a non-zero number, else 0.
std::uint64_t QueryContentLength(HINTERNET request);

}  // namespace plx::net::winhttp
