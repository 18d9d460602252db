// What a saved reboot request leaves on the machine, as the tests read it back.
#pragma once

#include <string>

#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"

namespace plx::mervik::test {

inline std::wstring HomeRebootMarker() { return PersistentDataFolder() + L"\\Reboot.txt"; }

// The volatile "MervikUpdatePending" of the product's key is 1.
inline bool UpdatePendingValueSet() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  const std::wstring key = ProductRegistrySubkey() + L"\\Volatile";
  return RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"MervikUpdatePending", RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY,
                      nullptr, &value, &size) == ERROR_SUCCESS &&
         value == 1;
}

}  // namespace plx::mervik::test
