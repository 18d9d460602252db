#include "framework/settings/property_names.h"

#include "base/encoding/url_encoding.h"
#include "framework/strings/conversions.h"

namespace plx::settings {

std::wstring EscapePropertyName(const std::wstring& name) {
  const std::string utf8 = strings::ToUtf8(name);
  std::string escaped;
  escaped.reserve(utf8.size());
  for (const char c : utf8) {
    if (c == '.')
      escaped += "%2E";
    else if (c == '%')
      escaped += "%25";
    else
      escaped += c;
  }
  return strings::FromUtf8(escaped.data(), escaped.size());
}

std::wstring UnescapePropertyName(const std::wstring& name) {
  const std::string decoded = net::UrlDecode(strings::ToUtf8(name));
  return strings::FromUtf8(decoded.data(), decoded.size());
}

std::wstring PropertySubkeyName(const std::wstring& name) { return L"properties\\" + name; }

}  // namespace plx::settings
