#include "platform/services/installer.h"

#include <array>
#include <cwchar>
#include <vector>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"

namespace plx::platform {

namespace {

constexpr const wchar_t* kUpgradeCodes = L"SOFTWARE\\Classes\\Installer\\UpgradeCodes";

bool IsHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'f' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Positions of the 32 digits in the braced text, in the order the packed form takes them.
std::array<std::size_t, 32> PackedOrder() {
  std::array<std::size_t, 32> order{};
  std::size_t n = 0;
  for (std::size_t i = 8; i-- > 0;) order[n++] = 1 + i;
  for (std::size_t i = 4; i-- > 0;) order[n++] = 10 + i;
  for (std::size_t i = 4; i-- > 0;) order[n++] = 15 + i;
  for (const std::size_t start : {20u, 22u, 25u, 27u, 29u, 31u, 33u, 35u}) {
    order[n++] = start + 1;
    order[n++] = start;
  }
  return order;
}

bool IsBracedGuid(const std::wstring& text) {
  if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != L'-' : !IsHex(text[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::wstring> pack_installer_guid(const std::wstring& guid) {
  if (!IsBracedGuid(guid)) return std::nullopt;
  std::wstring packed;
  for (const std::size_t at : PackedOrder()) packed += Upper(guid[at]);
  return packed;
}

std::optional<std::wstring> unpack_installer_guid(const std::wstring& packed) {
  if (packed.size() != 32) return std::nullopt;
  std::wstring guid = L"{00000000-0000-0000-0000-000000000000}";
  const auto order = PackedOrder();
  for (std::size_t i = 0; i < 32; ++i) {
    if (!IsHex(packed[i])) return std::nullopt;
    guid[order[i]] = Upper(packed[i]);
  }
  return guid;
}

}  // namespace plx::platform

UINT WINAPI MsiEnumRelatedProductsW(LPCWSTR upgrade_code, DWORD reserved, DWORD index, LPWSTR product) {
  if (!upgrade_code || !product || reserved != 0) return ERROR_INVALID_PARAMETER;
  const auto packed = plx::platform::pack_installer_guid(upgrade_code);
  if (!packed) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  const std::wstring path = std::wstring(plx::platform::kUpgradeCodes) + L"\\" + *packed;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return ERROR_NO_MORE_ITEMS;
  }
  UINT result = ERROR_NO_MORE_ITEMS;
  DWORD found = 0;
  for (DWORD i = 0;; ++i) {
    std::vector<wchar_t> name(256);
    DWORD chars = static_cast<DWORD>(name.size());
    const LSTATUS status = RegEnumValueW(key, i, name.data(), &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // a name far longer than a packed GUID
    if (status != ERROR_SUCCESS) break;
    const auto code = plx::platform::unpack_installer_guid(std::wstring(name.data(), chars));
    if (!code) continue;
    if (found++ == index) {
      std::wmemcpy(product, code->c_str(), code->size() + 1);
      result = ERROR_SUCCESS;
      break;
    }
  }
  RegCloseKey(key);
  return result;
}
