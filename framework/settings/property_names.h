// Property names as registry value names and subkeys of the product settings store: '.' and '%' are
// percent-escaped (upper-case digits) in the UTF-8 form of the name; nothing else changes.
//
// Threading: pure functions.
#pragma once

#include <string>

namespace plx::settings {

std::wstring EscapePropertyName(const std::wstring& name);
// Throws plx::exceptions::error "Invalid Url encoded string." for a '%' at the very end.
std::wstring UnescapePropertyName(const std::wstring& name);
// "properties\" followed by the name.
std::wstring PropertySubkeyName(const std::wstring& name);

}  // namespace plx::settings
