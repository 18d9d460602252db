// Header text of the WinHTTP stand-in: adding request header lines with Windows' modifiers, and reading the
// HTTP date forms (RFC 1123, RFC 850, asctime) that header queries return as SYSTEMTIME.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"

namespace plx::platform::detail::winhttp {

using header_list = std::vector<std::pair<std::wstring, std::wstring>>;

// Adds the "Name: value" lines of `text` (separated by CR LF) under WINHTTP_ADDREQ_FLAG_* `modifiers`; 0 or
// the WinHTTP code: 12153 for a line that is no header, 12155 when ADD_IF_NEW meets an existing one, 12150 when
// REPLACE finds none to replace.
DWORD add_header_lines(header_list& headers, const std::wstring& text, DWORD modifiers);

// False for text that is no HTTP date (or no valid calendar time).
bool parse_http_date(const std::string& text, SYSTEMTIME* out);

}  // namespace plx::platform::detail::winhttp
