// The maker's browser as the offers find it: its folder below the program folder, named by the Browser key
// below the product's registry root.
//
// Threading: the test's main thread.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "settings/product_paths/product_paths.h"
#include "platform/windows.h"

namespace plx::mervik::testing {

inline void InstallMakersBrowser(const std::wstring& program_folder) {
  const std::wstring folder = program_folder + L"\\Browser";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  HKEY key = nullptr;
  const std::wstring path = ::ProductRegistryRoot() + L"\\Browser";
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, L"ProgramFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace plx::mervik::testing
