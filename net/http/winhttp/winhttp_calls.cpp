#include "net/http/winhttp/winhttp_calls.h"

#include <cstdio>
#include <vector>

#include "framework/strings/conversions.h"
#include "net/http/messages/http_exceptions.h"
#include "net/http/winhttp/winhttp_texts.h"

namespace plx::net::winhttp {

namespace {

[[noreturn]] void fail(const std::string& message) { throw WinHttpException(message, GetLastError()); }

constexpr DWORD k_header_limit = 16u << 20;

}  // namespace

HINTERNET OpenSession(const std::wstring& user_agent, DWORD flags) {
  HINTERNET session = WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, flags);
  if (!session) fail("WinHttpOpen failed.");
  return session;
}

HINTERNET Connect(HINTERNET session, const std::wstring& host, INTERNET_PORT port) {
  HINTERNET connection = WinHttpConnect(session, host.c_str(), port, 0);
  if (!connection) fail("WinHttpConnect to " + strings::to_narrow_utf8(host) + ":" + std::to_string(port) + " failed.");
  return connection;
}

HINTERNET OpenRequest(HINTERNET connection, const wchar_t* verb, const std::wstring& object_name, DWORD flags) {
  HINTERNET request = WinHttpOpenRequest(connection, verb, object_name.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (!request) {
    const DWORD error = GetLastError();
    char bytes[12];
    std::snprintf(bytes, sizeof(bytes), "%02X%02X%02X%02X", flags & 0xFF, (flags >> 8) & 0xFF, (flags >> 16) & 0xFF,
                  (flags >> 24) & 0xFF);
    const std::string text = "WinHttpOpenRequest(" + (verb ? strings::to_narrow_utf8(verb) : std::string("NULL")) + "," +
                             strings::to_narrow_utf8(object_name) + ",NULL,NULL,[],0x" + bytes + ") failed.";
    throw WinHttpException(text, error);
  }
  return request;
}

void SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD length) {
  if (!WinHttpSetOption(handle, option, buffer, length)) fail("WinHttpSetOption failed.");
}

void SetOptionDword(HINTERNET handle, DWORD option, DWORD value) { SetOption(handle, option, &value, sizeof(value)); }

DWORD QueryOption(HINTERNET handle, DWORD option, void* buffer, DWORD length) {
  if (!WinHttpQueryOption(handle, option, buffer, &length)) {
    fail("WinHttpQueryOption(" + std::to_string(option) + "). failed.");
  }
  return length;
}

void SetCredentials(HINTERNET request, DWORD target, DWORD scheme, const std::wstring& user,
                    const std::wstring& password) {
  if (!WinHttpSetCredentials(request, target, scheme, user.c_str(), password.c_str(), nullptr)) {
    fail("WinHttpSetCredentials failed.");
  }
}

void SendRequest(HINTERNET request, const std::wstring& header_text, DWORD total_length) {
  const wchar_t* text = header_text.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : header_text.c_str();
  if (!WinHttpSendRequest(request, text, static_cast<DWORD>(header_text.size()), WINHTTP_NO_REQUEST_DATA, 0,
                          total_length, 0)) {
    fail("WinHttpSendRequest failed.");
  }
}

void ReceiveResponse(HINTERNET request) {
  if (!WinHttpReceiveResponse(request, nullptr)) fail("WinHttpReceiveResponse failed.");
}

void AddRequestHeaders(HINTERNET request, const HttpHeaders& headers) {
  for (const std::string& line : headers.ToLines()) {
    const std::wstring wide = strings::to_wide_utf8(line);
    if (!WinHttpAddRequestHeaders(request, wide.c_str(), static_cast<DWORD>(wide.size()),
                                  WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA)) {
      fail("WinHttpAddRequestHeaders failed.");
    }
  }
}

bool QueryHeaderText(HINTERNET request, DWORD query, DWORD index, std::wstring& text) {
  text.clear();
  std::vector<wchar_t> buffer(4096 / sizeof(wchar_t));
  for (;;) {
    DWORD length = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    DWORD at = index;
    if (WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &length, &at)) {
      text.assign(buffer.data(), length / sizeof(wchar_t));
      return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_WINHTTP_HEADER_NOT_FOUND) return false;
    if (error != ERROR_INSUFFICIENT_BUFFER && error != ERROR_NOT_ENOUGH_MEMORY) fail("WinHttpQueryHeaders failed.");
    if (length > k_header_limit) throw WinHttpException("WinHttpQueryHeaders failed.", error);
    buffer.resize(length / sizeof(wchar_t) + 1);
  }
}

bool QueryLastModified(HINTERNET request, SYSTEMTIME& time) {
  DWORD length = sizeof(time);
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_LAST_MODIFIED | WINHTTP_QUERY_FLAG_SYSTEMTIME,
                          WINHTTP_HEADER_NAME_BY_INDEX, &time, &length, WINHTTP_NO_HEADER_INDEX)) {
    return true;
  }
  if (GetLastError() == ERROR_WINHTTP_HEADER_NOT_FOUND) return false;
  fail("WinHttpQueryHeaders failed.");
}

Status QueryStatus(HINTERNET request) {
  Status status;
  DWORD code = 0;
  DWORD length = sizeof(code);
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &code, &length, WINHTTP_NO_HEADER_INDEX)) {
    if (GetLastError() != ERROR_WINHTTP_HEADER_NOT_FOUND) fail("WinHttpQueryHeaders failed.");
    code = 0;
  }
  status.code = static_cast<std::uint16_t>(code);
  std::wstring text;
  if (QueryHeaderText(request, WINHTTP_QUERY_STATUS_TEXT, 0, text)) status.text = strings::to_narrow_utf8(text);
  return status;
}

void ReadResponseHeaders(HINTERNET request, HttpHeaders& headers, std::int64_t& time) {
  headers.Clear();
  std::wstring raw;
  QueryHeaderText(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, 0, raw);
  const std::string text = strings::to_narrow_utf8(raw);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const auto [name, value] = HttpHeaders::ParseLine(text.substr(start, end - start));
    if (!name.empty() && text.find(':', start) < end) headers.Add(name, value);
    start = end + 2;
  }
  SYSTEMTIME modified{};
  if (QueryLastModified(request, modified)) time = SystemTimeToSeconds(modified);
}

std::wstring QueryServerAddress(HINTERNET request) {
  WINHTTP_CONNECTION_INFO info{};
  DWORD length = sizeof(info);
  info.cbSize = sizeof(info);
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_CONNECTION_INFO, &info, &length)) return {};
  // The text form is Winsock's, which must be started for it.
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return {};
  wchar_t text[1024] = {};
  DWORD text_length = 1024;
  const bool formatted = WSAAddressToStringW(reinterpret_cast<LPSOCKADDR>(&info.RemoteAddress),
                                             sizeof(info.RemoteAddress), nullptr, text, &text_length) == 0;
  WSACleanup();
  return formatted ? std::wstring(text) : std::wstring();
}

std::uint64_t QueryContentLength(HINTERNET request) {
  std::wstring text;
  if (!QueryHeaderText(request, WINHTTP_QUERY_CONTENT_LENGTH, 0, text) || text.empty()) return 0;
  std::uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    if (value > (~std::uint64_t{0} - 9) / 10) return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  return value;
}

}  // namespace plx::net::winhttp
