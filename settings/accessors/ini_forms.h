// Small text conversions of the INI store's file format.
//
// Threading: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace plx::settings_accessor {

// Every "/" replaced by ".".
std::wstring ToIniSectionName(std::wstring_view section);
// Every "\r" and every "\n" removed.
std::wstring StripLineBreaks(std::wstring_view text);
// "BLOB:" followed by the text: the INI form of a blob value, whose Base64 text follows the prefix.
std::wstring WithBlobPrefix(std::wstring_view text);
inline constexpr std::wstring_view k_blob_prefix = L"BLOB:";

}  // namespace plx::settings_accessor
