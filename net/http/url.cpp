/*
 * Splits URL text into UTF-8 parts and joins such parts into text again. Both From functions end
 * in Crack, which converts what WinHttpCrackUrl finds and drops a default port and the fragment;
 * GetOrigin and ToString rebuild text from the members without escaping anything. MakeQueryString
 * encodes its pairs, so its result can serve as the query as it stands. EscapeUrlForCurl works on
 * whole URL text and needs no Url.
 */
#include "net/http/url.h"

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/network/winhttp/winhttp.h"

namespace plx::net {

namespace {

// The pointers from WinHttpCrackUrl lead into the caller's text and have no terminator of their
// own, so the length decides where a component ends.
std::string utf8(const wchar_t* text, DWORD length) {
  return text && length ? strings::to_narrow_utf8(std::wstring_view(text, length)) : std::string();
}

}  // namespace

Url::Url(const std::wstring& host_part, const std::wstring& path_part, bool secure, const std::wstring& query_part)
    : scheme(secure ? "https" : "http"),
      host(strings::to_narrow_utf8(host_part)),
      path(strings::to_narrow_utf8(path_part)),
      query(strings::to_narrow_utf8(query_part)) {}

Url::Url(std::string host_part, std::string path_part, std::string query_part)
    : scheme("https"), host(std::move(host_part)), path(std::move(path_part)), query(std::move(query_part)) {}

Url Url::FromWideString(const std::wstring& url) {
  Url u;
  u.Crack(url);
  return u;
}

// Null is read as empty text and so ends in Crack's exception.
Url Url::FromUtf8String(const char* url) { return FromWideString(strings::to_wide_utf8(url ? url : "")); }

void Url::Crack(const std::wstring& url) {
  URL_COMPONENTS c{};
  c.dwStructSize = sizeof c;
  // A null pointer with length -1 asks for a pointer into `url` instead of a copy, so `url` must
  // stay unchanged until the last utf8 call.
  c.dwSchemeLength = c.dwHostNameLength = c.dwUrlPathLength = c.dwExtraInfoLength = static_cast<DWORD>(-1);
  const std::string text = strings::to_narrow_utf8(url);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &c)) {
    throw exceptions::error(exceptions::error_formatted, 87, "Unable to crack the URL '{}' into components!", text);
  }
  if (!c.lpszScheme || c.dwSchemeLength == 0) {
    throw exceptions::error(exceptions::error_formatted, 87,
                            "Unable to crack the URL '{}' into components! Scheme is missing.", text);
  }
  if (!c.lpszHostName || c.dwHostNameLength == 0) {
    throw exceptions::error(exceptions::error_formatted, 87,
                            "Unable to crack the URL '{}' into components! Hostname is missing.", text);
  }
  // Members change only after the checks above, so a URL refused there leaves the earlier values
  // in place.
  scheme = utf8(c.lpszScheme, c.dwSchemeLength);
  host = utf8(c.lpszHostName, c.dwHostNameLength);
  port = c.nPort;
  // The default depends on the scheme: https with 443 becomes 0, while http with 443 keeps it and
  // GetOrigin prints it.
  if ((c.nScheme == INTERNET_SCHEME_HTTP && port == 80) || (c.nScheme == INTERNET_SCHEME_HTTPS && port == 443)) port = 0;
  path = utf8(c.lpszUrlPath, c.dwUrlPathLength);
  const std::string extra = utf8(c.lpszExtraInfo, c.dwExtraInfoLength);
  query.clear();
  // For "?a=1#top" the '#' is at 4, so substr(1, 3) gives "a=1". Without a '#', npos - 1 is still
  // larger than any text and takes the rest.
  if (extra.size() > 1 && extra.front() != '#') query = extra.substr(1, extra.find('#') - 1);
}

std::string Url::GetOrigin() const {
  std::string text = scheme == "https" ? "https://" : "http://";
  text += host;
  if (port != 0) text += ":" + std::to_string(port);
  return text;
}

std::string Url::ToString() const {
  std::string text = GetOrigin();
  if (path.empty() || path.front() != '/') text += "/";
  text += path;
  if (!query.empty()) text += "?" + query;
  return text;
}

std::string MakeQueryString(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string text;
  for (const auto& [name, value] : pairs) {
    // Every pair adds at least "=", so even an empty first pair is followed by its separator.
    if (!text.empty()) text += '&';
    text += UrlEncode(name) + "=" + UrlEncode(value);
  }
  return text;
}

std::string EscapeUrlForCurl(const std::wstring& url) {
  const std::string text = strings::to_narrow_utf8(url);
  const std::size_t authority = text.find("//");
  const std::size_t slash = text.find('/', authority == std::string::npos ? 0 : authority + 2);
  if (slash == std::string::npos) return text;
  static const char k_digits[] = "0123456789abcdef";
  const std::string_view unsafe = " \"<>\\^`{|}~";
  std::string out = text.substr(0, slash + 1);
  for (std::size_t i = slash + 1; i < text.size(); ++i) {
    // Unsigned, so that a byte such as 0xC3 compares as 195 and its shift gives a valid index into
    // k_digits.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || unsafe.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      out += k_digits[c >> 4];
      out += k_digits[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace plx::net
