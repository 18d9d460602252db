// Seeding the product's settings storage in a test machine: the "UseRegistry" value below the product key's
// "properties" (absent, REG_DWORD 0 or 1, or the REG_SZ "1" that counts as missing) and the running
// program's version (the product key's "Volatile\RunningVersion"). Tests that seed settings INI files and
// expect them read seed "UseRegistry" 0.
//
// Thread safety: call from the test's thread, on the attached machine.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"

namespace plx::testing {

enum class use_registry_seed { absent, dword_0, dword_1, text_1 };

// `product_subkey` is the running product's ProductRegistrySubkey.
inline LSTATUS SeedUseRegistry(const std::wstring& product_subkey, use_registry_seed seed) {
  const std::wstring subkey = product_subkey + L"\\properties";
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0,
                                   KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  if (seed == use_registry_seed::absent) {
    status = RegDeleteValueW(key, L"UseRegistry");
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  } else if (seed == use_registry_seed::text_1) {
    const wchar_t text[] = L"1";
    status = RegSetValueExW(key, L"UseRegistry", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
  } else {
    const DWORD value = seed == use_registry_seed::dword_1 ? 1 : 0;
    status = RegSetValueExW(key, L"UseRegistry", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  }
  RegCloseKey(key);
  return status;
}

// `packed`: major in the top byte, minor in the next, build in the low 16 bits.
inline LSTATUS SeedRunningVersion(const std::wstring& product_subkey, std::uint32_t packed) {
  const std::wstring subkey = product_subkey + L"\\Volatile";
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  const DWORD value = packed;
  status = RegSetValueExW(key, L"RunningVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
  return status;
}

}  // namespace plx::testing
