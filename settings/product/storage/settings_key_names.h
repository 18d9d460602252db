// The names of the registry form of a settings store: a registry key or value name may hold "." (which the
// INI side uses between nested section names) and "%" (the escape character), so an INI name is the
// registry name with "." written %2E and "%" written %25.
//
// Threading: pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace plx::settings {

// Every "." as %2E and every "%" as %25 (upper-case digits); every other byte unchanged.
std::string EscapeKeyName(std::string_view utf8Name);
// Registry name to INI name.
std::wstring EncodeSettingsKeyName(std::wstring_view name);
// INI name to registry name: percent escapes decoded; a "%" as the last character throws
// plx::exceptions::error "Invalid Url encoded string.".
std::wstring DecodeSettingsKeyName(std::wstring_view name);

}  // namespace plx::settings
