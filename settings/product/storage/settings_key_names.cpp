#include "settings/product/storage/settings_key_names.h"

#include "base/encoding/url_encoding.h"
#include "framework/strings/conversions.h"

namespace plx::settings {

std::string EscapeKeyName(std::string_view utf8Name) {
  std::string escaped;
  escaped.reserve(utf8Name.size());
  for (const char c : utf8Name) {
    if (c == '.') {
      escaped += "%2E";
    } else if (c == '%') {
      escaped += "%25";
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

std::wstring EncodeSettingsKeyName(std::wstring_view name) {
  const std::string escaped = EscapeKeyName(strings::ToUtf8(std::wstring(name)));
  return strings::FromUtf8(escaped.data(), escaped.size());
}

std::wstring DecodeSettingsKeyName(std::wstring_view name) {
  const std::string decoded = net::UrlDecode(strings::ToUtf8(std::wstring(name)));
  return strings::FromUtf8(decoded.data(), decoded.size());
}

}  // namespace plx::settings
