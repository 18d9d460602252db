// WinHTTP's request headers and header queries.
#include "platform/network/detail/winhttp_headers.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/network/detail/winhttp_objects.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/network/winhttp/winhttp.h"

namespace plx::platform::detail::winhttp {

namespace {

std::wstring trim(const std::wstring& s) {
  const auto first = s.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  const auto last = s.find_last_not_of(L" \t");
  return s.substr(first, last - first + 1);
}

int month_of(const char* name) {
  static const char* const k_months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    if (strncasecmp(name, k_months[i], 3) == 0 && name[3] == '\0') return i + 1;
  }
  return 0;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int day_of_week(int y, int m, int d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

}  // namespace

DWORD add_header_lines(header_list& headers, const std::wstring& text, DWORD modifiers) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (trim(line).empty()) continue;
    const auto colon = line.find(L':');
    if (colon == std::wstring::npos || colon == 0) return ERROR_WINHTTP_INVALID_HEADER;
    const std::wstring name = trim(line.substr(0, colon));
    const std::wstring value = trim(line.substr(colon + 1));
    auto existing = headers.end();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
      if (iequals(it->first, name)) {
        existing = it;
        break;
      }
    }
    if (modifiers & WINHTTP_ADDREQ_FLAG_ADD_IF_NEW) {
      if (existing != headers.end()) return ERROR_WINHTTP_HEADER_ALREADY_EXISTS;
      headers.emplace_back(name, value);
    } else if (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) {
      if (existing == headers.end()) {
        if (!(modifiers & WINHTTP_ADDREQ_FLAG_ADD)) return ERROR_WINHTTP_HEADER_NOT_FOUND;
        if (!value.empty()) headers.emplace_back(name, value);
      } else if (value.empty()) {
        headers.erase(existing);
      } else {
        existing->second = value;
      }
    } else if ((modifiers & (WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA | WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON)) &&
               existing != headers.end()) {
      const wchar_t* separator = (modifiers & WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA) ? L", " : L"; ";
      existing->second += (existing->second.empty() ? L"" : separator) + value;
    } else {
      headers.emplace_back(name, value);
    }
  }
  return 0;
}

bool parse_http_date(const std::string& text, SYSTEMTIME* out) {
  char weekday[16] = {}, month[8] = {}, zone[8] = {};
  int d = 0, y = 0, h = 0, mi = 0, s = 0;
  int consumed = 0;
  bool ok = false;
  if (std::sscanf(text.c_str(), "%15[A-Za-z], %2d %3s %4d %2d:%2d:%2d %3s%n", weekday, &d, month, &y, &h, &mi, &s, zone,
                  &consumed) == 8) {
    ok = true;
  } else if (std::sscanf(text.c_str(), "%15[A-Za-z], %2d-%3s-%2d %2d:%2d:%2d %3s%n", weekday, &d, month, &y, &h, &mi,
                         &s, zone, &consumed) == 8) {
    y += y < 70 ? 2000 : 1900;
    ok = true;
  } else if (std::sscanf(text.c_str(), "%15[A-Za-z] %3s %2d %2d:%2d:%2d %4d%n", weekday, month, &d, &h, &mi, &s, &y,
                         &consumed) == 7) {
    std::strcpy(zone, "GMT");
    ok = true;
  }
  if (!ok || std::strcmp(zone, "GMT") != 0) return false;
  const int m = month_of(month);
  static const int k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 0 || y < 1601 || y > 30827 || d < 1 || d > k_days[m - 1] + (m == 2 && leap(y) ? 1 : 0) || h > 23 ||
      mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0)
    return false;
  *out = {};
  out->wYear = static_cast<WORD>(y);
  out->wMonth = static_cast<WORD>(m);
  out->wDay = static_cast<WORD>(d);
  out->wHour = static_cast<WORD>(h);
  out->wMinute = static_cast<WORD>(mi);
  out->wSecond = static_cast<WORD>(s == 60 ? 59 : s);
  out->wDayOfWeek = static_cast<WORD>(day_of_week(y, m, d));
  return true;
}

}  // namespace plx::platform::detail::winhttp

using namespace plx::platform::detail::winhttp;

namespace {

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

const wchar_t* header_name_of(DWORD level) {
  switch (level) {
    case WINHTTP_QUERY_CONTENT_TYPE: return L"Content-Type";
    case WINHTTP_QUERY_CONTENT_LENGTH: return L"Content-Length";
    case WINHTTP_QUERY_DATE: return L"Date";
    case WINHTTP_QUERY_LAST_MODIFIED: return L"Last-Modified";
    case 23: return L"Connection";
    case WINHTTP_QUERY_CONTENT_ENCODING: return L"Content-Encoding";
    case WINHTTP_QUERY_LOCATION: return L"Location";
    case WINHTTP_QUERY_ACCEPT_RANGES: return L"Accept-Ranges";
    case WINHTTP_QUERY_ETAG: return L"ETag";
    case WINHTTP_QUERY_TRANSFER_ENCODING: return L"Transfer-Encoding";
    default: return nullptr;
  }
}

BOOL give_text(const std::wstring& text, LPVOID buffer, LPDWORD length) {
  const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  if (!buffer || *length < needed) {
    *length = needed;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, text.c_str(), needed);
  *length = needed - sizeof(wchar_t);
  return TRUE;
}

template <typename T>
BOOL give_value(const T& value, LPVOID buffer, LPDWORD length) {
  if (!buffer || *length < sizeof(T)) {
    *length = sizeof(T);
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, &value, sizeof(T));
  *length = sizeof(T);
  return TRUE;
}

}  // namespace

BOOL WINAPI WinHttpQueryHeaders(HINTERNET handle, DWORD info_level, LPCWSTR name, LPVOID buffer, LPDWORD length,
                                LPDWORD index) {
  auto r = find_as<request_object>(handle, kind::request);
  if (!r) return FALSE;
  if (!length) return fail(ERROR_INVALID_PARAMETER);
  const DWORD level = info_level & 0xFFFF;
  const DWORD modifiers = info_level & 0xFFFF0000;
  const bool from_request = (modifiers & WINHTTP_QUERY_FLAG_REQUEST_HEADERS) != 0;
  header_list headers;
  response_head head;
  {
    std::lock_guard<std::recursive_mutex> g(r->lock);
    if (from_request) {
      headers = r->headers;
    } else {
      if (!r->response_received || !r->wire) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
      head = r->wire->head();
      for (const auto& [n, v] : head.headers) headers.emplace_back(plx::platform::from_utf8(n), plx::platform::from_utf8(v));
    }
  }
  const DWORD wanted_index = index ? *index : 0;
  std::wstring text;
  bool found = false;
  if (!from_request && (level == WINHTTP_QUERY_STATUS_CODE || level == WINHTTP_QUERY_STATUS_TEXT ||
                        level == WINHTTP_QUERY_VERSION || level == WINHTTP_QUERY_RAW_HEADERS ||
                        level == WINHTTP_QUERY_RAW_HEADERS_CRLF)) {
    found = wanted_index == 0;
    if (level == WINHTTP_QUERY_STATUS_CODE) text = std::to_wstring(head.status);
    if (level == WINHTTP_QUERY_STATUS_TEXT) text = plx::platform::from_utf8(head.reason);
    if (level == WINHTTP_QUERY_VERSION) text = plx::platform::from_utf8(head.version);
    if (level == WINHTTP_QUERY_RAW_HEADERS_CRLF) text = plx::platform::from_utf8(head.raw);
    if (level == WINHTTP_QUERY_RAW_HEADERS) {
      text = plx::platform::from_utf8(head.raw);
      std::wstring zeroed;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
          zeroed += L'\0';
          ++i;
        } else {
          zeroed += text[i];
        }
      }
      text = zeroed;
    }
  } else {
    const wchar_t* header = level == WINHTTP_QUERY_CUSTOM ? name : header_name_of(level);
    if (!header) return fail(ERROR_WINHTTP_INVALID_QUERY_REQUEST);
    DWORD seen = 0;
    for (const auto& [n, v] : headers) {
      if (!plx::platform::iequals(n, header)) continue;
      if (seen++ == wanted_index) {
        text = v;
        found = true;
        break;
      }
    }
  }
  if (!found) return fail(ERROR_WINHTTP_HEADER_NOT_FOUND);
  BOOL ok = FALSE;
  if (modifiers & (WINHTTP_QUERY_FLAG_NUMBER | WINHTTP_QUERY_FLAG_NUMBER64)) {
    const std::string digits = plx::platform::to_utf8(text);
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
    if (digits.empty() || end == digits.c_str()) return fail(ERROR_WINHTTP_INVALID_HEADER);
    ok = (modifiers & WINHTTP_QUERY_FLAG_NUMBER64) ? give_value(static_cast<ULONGLONG>(value), buffer, length)
                                                   : give_value(static_cast<DWORD>(value), buffer, length);
  } else if (modifiers & WINHTTP_QUERY_FLAG_SYSTEMTIME) {
    SYSTEMTIME time;
    if (!parse_http_date(plx::platform::to_utf8(text), &time)) return fail(ERROR_WINHTTP_INVALID_HEADER);
    ok = give_value(time, buffer, length);
  } else {
    ok = give_text(text, buffer, length);
  }
  if (ok && index) *index = wanted_index + 1;
  if (ok) SetLastError(0);
  return ok;
}

BOOL WINAPI WinHttpAddRequestHeaders(HINTERNET handle, LPCWSTR headers, DWORD length, DWORD modifiers) {
  auto r = find_as<request_object>(handle, kind::request);
  if (!r) return FALSE;
  if (!headers || length == 0) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::recursive_mutex> g(r->lock);
  if (r->wire) return fail(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
  const std::wstring text = length == static_cast<DWORD>(-1) ? std::wstring(headers) : std::wstring(headers, length);
  const DWORD error = add_header_lines(r->headers, text, modifiers);
  if (error) return fail(error);
  SetLastError(0);
  return TRUE;
}
