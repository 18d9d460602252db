// The parsed URL of the HTTP library (scheme, host, port, path and query, all UTF-8), its text form, the query
// builder over the percent-encoding of base/encoding, and the escaping of a URL before libcurl gets it.
// Cracking goes through the system's WinHttpCrackUrl.
//
// Threading: a Url is a plain value; the functions are pure.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/encoding/url_encoding.h"

namespace plx::net {

struct Url {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;  // 0: none given, or the scheme's default (80 for http, 443 for https)
  std::string path;
  std::string query;  // without "?" and without any fragment

  Url() = default;
  // From parts: scheme "https" when `secure`, else "http"; port 0.
  Url(const std::wstring& host, const std::wstring& path, bool secure, const std::wstring& query);
  // From UTF-8 parts: scheme "https", port 0.
  Url(std::string host, std::string path, std::string query);

  // plx::exceptions::error with code 87 when the URL cannot be cracked or lacks its scheme or host.
  static Url FromWideString(const std::wstring& url);
  static Url FromUtf8String(const char* url);

  void Crack(const std::wstring& url);
  std::string ToString() const;
  // "http://" or "https://", the host, and ":" with the port when one is set.
  std::string GetOrigin() const;
};

// Each pair as the encoded name, "=" and the encoded value, joined by "&".
std::string MakeQueryString(const std::vector<std::pair<std::string, std::string>>& pairs);

// The URL in UTF-8 with the bytes after the first "/" behind "//" escaped when they are 0x80 and above, blank,
// '"', '<', '>', '\\', '^', '`', '{', '|', '}' or '~' (as "%" and two lower-case digits); "%" and the rest stay.
std::string EscapeUrlForCurl(const std::wstring& url);

}  // namespace plx::net
