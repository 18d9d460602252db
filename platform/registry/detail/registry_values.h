// Value data between the caller and the store. The store keeps Windows' byte image (string types as
// UTF-16LE); callers hand over and receive this build's wchar_t text, so sizes reported to callers are in
// bytes of wchar_t data.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace plx::platform::detail {

// REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ and REG_LINK hold text.
bool is_text_type(DWORD type);
// The stored image of data a caller passes (text: cb / sizeof(wchar_t) characters, a partial one ignored).
std::vector<std::uint8_t> image_from_caller(DWORD type, const BYTE* data, DWORD bytes);
// The caller's form of a stored image.
std::vector<std::uint8_t> caller_from_image(DWORD type, const std::vector<std::uint8_t>& image);

// Copies `value` to a caller's buffer by the RegQueryValueEx rules: with no buffer only the size is
// reported; a short buffer gives ERROR_MORE_DATA and the size needed.
LSTATUS copy_out(const std::vector<std::uint8_t>& value, LPBYTE data, LPDWORD bytes);

}  // namespace plx::platform::detail

namespace plx::platform::detail {

class registry_store;
struct key_ref;

// Store-level value access for the platform's own users of the registry (run inside the caller's
// transaction, with the store's mutex held). put_value keeps a replaced value's place in the key's order.
bool get_value(registry_store& s, std::int64_t key, std::wstring_view name, DWORD& type,
               std::vector<std::uint8_t>& image);
void put_value(registry_store& s, std::int64_t key, std::wstring_view name, DWORD type,
               const std::vector<std::uint8_t>& image);
bool remove_value(registry_store& s, std::int64_t key, std::wstring_view name);

}  // namespace plx::platform::detail
