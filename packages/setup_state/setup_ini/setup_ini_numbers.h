// Strict number conversions of the setup-state readers: a key that is present but holds no number of its
// width makes the whole file count as damaged (damaged_setup_ini), which the readers turn into a failed read
// rather than a half-filled record or an escaping error.
//
// Threading: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plx::ini {
class ini_section;
}

namespace plx::mervik::detail {

struct damaged_setup_ini {
  std::wstring what;
};

// The key's decimal value, `fallback` when the key is missing.
std::int32_t strict_int(const ini::ini_section& section, std::wstring_view key, std::int32_t fallback);
std::int64_t strict_int64(const ini::ini_section& section, std::wstring_view key, std::int64_t fallback);
// Unsigned 32-bit text in base 10 or 16: optional leading blanks, digits, anything after them ignored.
std::uint32_t strict_uint32(const std::wstring& text, int base);
std::int32_t strict_int32_text(const std::wstring& text);
std::int64_t strict_int64_text(const std::wstring& text);

// The text split at every `separator`, empty pieces kept.
std::vector<std::wstring> split(const std::wstring& text, wchar_t separator);

}  // namespace plx::mervik::detail
