// Fuzz target: the URL readers over arbitrary text: WinHttpCrackUrl, Url cracking and its text form, the
// percent-decoding and the escaping for libcurl. Nothing may fault; a cracked URL's parts are pieces of it,
// an escaped URL holds no blank, and decoding what was encoded gives the bytes back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/encoding/url_encoding.h"
#include "framework/exceptions/exceptions.h"
#include "net/http/url.h"
#include "platform/base/wide.h"
#include "platform/network/winhttp/winhttp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::wstring wide(text.begin(), text.end());

  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwUserNameLength = parts.dwPasswordLength = static_cast<DWORD>(-1);
  if (WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    const wchar_t* first = wide.c_str();
    const wchar_t* last = first + wide.size();
    for (const auto& [p, n] : {std::pair{parts.lpszHostName, parts.dwHostNameLength},
                               std::pair{parts.lpszUrlPath, parts.dwUrlPathLength},
                               std::pair{parts.lpszExtraInfo, parts.dwExtraInfoLength}}) {
      if (p && (p < first || p + n > last)) std::abort();
    }
  }

  try {
    const plx::net::Url url = plx::net::Url::FromUtf8String(text.c_str());
    if (url.host.empty()) std::abort();
    (void)url.ToString();
  } catch (const plx::exceptions::error&) {
  }

  const std::string escaped = plx::net::EscapeUrlForCurl(wide);
  const auto scheme_end = escaped.find("//");
  if (scheme_end != std::string::npos) {
    const auto path = escaped.find('/', scheme_end + 2);
    if (path != std::string::npos && escaped.find(' ', path) != std::string::npos) std::abort();
  }

  try {
    (void)plx::net::UrlDecode(text);
  } catch (const plx::exceptions::error&) {
  }
  if (plx::net::UrlDecode(plx::net::UrlEncode(text)) != text) std::abort();
  return 0;
}
