// Splitting a download URL into scheme, host, port and path. The scheme ("http://" or "https://", without
// regard to case) is recognised only at the start; a bracketed IPv6 literal is the host, with the port after the
// bracket.
//
// Threading: stateless.
#pragma once

#include <cstdint>
#include <string>

namespace plx::downloader {

// Scheme "http" and port 80 unless the URL starts with "https://" (then "https", 443); the host runs up to the
// first "/" (the path, "/" when there is none, keeps any query) and loses a ":port" after it, whose decimal
// number (read as far as it goes, kept in 16 bits) replaces the scheme's port when one follows the colon.
void SplitUrl(const std::wstring& url, std::wstring& host, std::uint16_t& port, std::wstring& scheme,
              std::wstring& path);

}  // namespace plx::downloader
