// WinHttpCrackUrl: a URL of the http or https scheme split into its components.
#include <cstring>
#include <cwchar>
#include <string_view>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/network/winhttp/winhttp.h"

namespace {

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

struct part {
  std::size_t start = 0;
  std::size_t length = 0;
  bool present = false;
};

// Locates (null pointer, non-zero length) or copies (buffer) one component.
bool give(LPCWSTR url, const part& p, LPWSTR* pointer, DWORD* length, bool* too_small) {
  if (*length == 0) return true;
  if (!*pointer) {
    *pointer = p.present ? const_cast<LPWSTR>(url + p.start) : nullptr;
    *length = static_cast<DWORD>(p.present ? p.length : 0);
    return true;
  }
  if (*length <= p.length) {
    *length = static_cast<DWORD>(p.length + 1);
    *too_small = true;
    return false;
  }
  std::wmemcpy(*pointer, url + p.start, p.length);
  (*pointer)[p.length] = L'\0';
  *length = static_cast<DWORD>(p.length);
  return true;
}

}  // namespace

BOOL WINAPI WinHttpCrackUrl(LPCWSTR url, DWORD url_length, DWORD, LPURL_COMPONENTS c) {
  if (!url || !c || c->dwStructSize != sizeof(URL_COMPONENTS)) return fail(ERROR_INVALID_PARAMETER);
  const std::wstring_view text(url, url_length ? url_length : std::wcslen(url));
  const std::size_t separator = text.find(L"://");
  if (separator == std::wstring_view::npos || separator == 0) return fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  const std::wstring scheme(text.substr(0, separator));
  INTERNET_SCHEME kind = 0;
  if (plx::platform::iequals(scheme, L"http")) kind = INTERNET_SCHEME_HTTP;
  if (plx::platform::iequals(scheme, L"https")) kind = INTERNET_SCHEME_HTTPS;
  if (kind == 0) return fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);

  const std::size_t authority_start = separator + 3;
  std::size_t authority_end = text.find_first_of(L"/?#", authority_start);
  if (authority_end == std::wstring_view::npos) authority_end = text.size();
  part user, password, host;
  std::size_t host_start = authority_start;
  const std::size_t at = text.substr(0, authority_end).rfind(L'@');
  if (at != std::wstring_view::npos && at >= authority_start) {
    const std::size_t colon = text.substr(0, at).find(L':', authority_start);
    user = {authority_start, (colon == std::wstring_view::npos ? at : colon) - authority_start, true};
    if (colon != std::wstring_view::npos) password = {colon + 1, at - colon - 1, true};
    host_start = at + 1;
  }
  std::size_t host_end = authority_end;
  std::size_t port_start = std::wstring_view::npos;
  if (host_start < authority_end && text[host_start] == L'[') {
    const std::size_t close = text.find(L']', host_start);
    if (close == std::wstring_view::npos || close >= authority_end) return fail(ERROR_WINHTTP_INVALID_URL);
    host_end = close + 1;
    if (host_end < authority_end) {
      if (text[host_end] != L':') return fail(ERROR_WINHTTP_INVALID_URL);
      port_start = host_end + 1;
    }
  } else {
    const std::size_t colon = text.substr(0, authority_end).find(L':', host_start);
    if (colon != std::wstring_view::npos) {
      host_end = colon;
      port_start = colon + 1;
    }
  }
  if (host_end == host_start) return fail(ERROR_WINHTTP_INVALID_URL);
  host = {host_start, host_end - host_start, true};
  INTERNET_PORT port = kind == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (port_start != std::wstring_view::npos && port_start < authority_end) {
    unsigned long value = 0;
    for (std::size_t i = port_start; i < authority_end; ++i) {
      if (text[i] < L'0' || text[i] > L'9') return fail(ERROR_WINHTTP_INVALID_URL);
      value = value * 10 + static_cast<unsigned long>(text[i] - L'0');
      if (value > 65535) return fail(ERROR_WINHTTP_INVALID_URL);
    }
    port = static_cast<INTERNET_PORT>(value);
  }
  part path, extra;
  std::size_t extra_start = text.find_first_of(L"?#", authority_end);
  if (extra_start == std::wstring_view::npos) extra_start = text.size();
  if (extra_start > authority_end) path = {authority_end, extra_start - authority_end, true};
  if (extra_start < text.size()) extra = {extra_start, text.size() - extra_start, true};

  const part scheme_part{0, separator, true};
  bool too_small = false;
  give(url, scheme_part, &c->lpszScheme, &c->dwSchemeLength, &too_small);
  give(url, host, &c->lpszHostName, &c->dwHostNameLength, &too_small);
  give(url, user, &c->lpszUserName, &c->dwUserNameLength, &too_small);
  give(url, password, &c->lpszPassword, &c->dwPasswordLength, &too_small);
  give(url, path, &c->lpszUrlPath, &c->dwUrlPathLength, &too_small);
  give(url, extra, &c->lpszExtraInfo, &c->dwExtraInfoLength, &too_small);
  if (too_small) return fail(ERROR_INSUFFICIENT_BUFFER);
  c->nScheme = kind;
  c->nPort = port;
  SetLastError(0);
  return TRUE;
}
