#include "settings/store_paths/registry_locations.h"

#include "base/encoding/base64.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/property_path.h"
#include "framework/strings/conversions.h"
#include "settings/product_paths/product_paths.h"

namespace plx::settings {

namespace {

struct hive_entry {
  std::wstring_view name;
  HKEY hive;
};

const hive_entry* hive_table() {
  static const hive_entry table[] = {
      {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}, {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {L"HKEY_USERS", HKEY_USERS},
      {L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {L"", nullptr},
  };
  return table;
}

const strings::detail::base64_table& url_table() {
  static const strings::detail::base64_table table =
      strings::detail::make_base64_table("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
  return table;
}

std::uint32_t sextet(wchar_t c) {
  const auto code = static_cast<std::uint32_t>(c);
  const std::uint8_t value = code < url_table().size() ? url_table()[code] : 255;
  return value == 255 ? 0 : value;
}

}  // namespace

RegistryPath ParseRegistryPath(std::wstring_view path) {
  const std::size_t split = path.find(L'\\');
  if (split == std::wstring_view::npos) {
    throw exceptions::property_error(13, "Path is missing delimiter, splitting hive and path within");
  }
  const std::wstring_view name = path.substr(0, split);
  for (const hive_entry* entry = hive_table(); entry->hive; ++entry) {
    if (SameTextNoCase(entry->name, name)) return {entry->hive, std::wstring(path.substr(split + 1))};
  }
  throw exceptions::property_error(161, "Unsupported registry hive");
}

HKEY RegistryHiveFromLocation(std::wstring_view location) {
  if (location == L"LocalMachine" || location == L"ControlSet") return HKEY_LOCAL_MACHINE;
  if (location == L"CurrentUser") return HKEY_CURRENT_USER;
  if (location == L"ClassesRoot") return HKEY_CLASSES_ROOT;
  throw exceptions::property_error(87, "Invalid registry store string");
}

std::wstring RegistryKeyFromLocation(std::wstring_view location) {
  if (location == L"ClassesRoot") return ProductPersistentStorageName();
  if (location == L"ControlSet") return L"SYSTEM\\CurrentControlSet";
  return ProductRegistryRoot();
}

std::wstring EncodeBase64Url(std::wstring_view text) {
  const std::string bytes = strings::ToUtf8(std::wstring(text));
  const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::string standard = strings::Base64Encode(first, first + bytes.size());
  std::wstring encoded;
  encoded.reserve(standard.size());
  for (const char c : standard) {
    if (c == '=') break;
    encoded.push_back(c == '+' ? L'-' : c == '/' ? L'_' : static_cast<wchar_t>(c));
  }
  return encoded;
}

std::string DecodeBase64Url(std::wstring_view text) {
  std::string bytes;
  if (text.size() <= 1) return bytes;
  bytes.reserve(text.size() * 3 / 4);
  // The last group holds the final two to four characters (a lone last character adds no byte); a NUL in
  // its third or fourth place ends the text there.
  const std::size_t last_group = text.size() - (text.size() % 4 == 0 ? 4 : text.size() % 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i >= last_group + 2 && text[i] == L'\0') break;
    buffer = (buffer << 6 | sextet(text[i])) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace plx::settings
