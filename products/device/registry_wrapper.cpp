#include "products/device/registry_wrapper.h"

#include <vector>

#include "platform/errors.h"
#include "platform/registry.h"
#include "system/registry/registry_functions.h"

namespace plx::registry {

LONG CRegistryWrapper::write_string(HKEY root, const std::wstring& path, const std::wstring& name,
                                    const std::wstring& text) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status;
}

LONG CRegistryWrapper::read_string(HKEY root, const std::wstring& path, const std::wstring& name, std::wstring& text) {
  return get_string(root, path.c_str(), name.c_str(), text) ? LONG(ERROR_SUCCESS) : LONG(GetLastError());
}

bool CRegistryWrapper::value_exists(HKEY root, const std::wstring& path, const std::wstring& name) {
  std::vector<BYTE> bytes;
  return query_raw(root, path.c_str(), name.c_str(), bytes, nullptr, 0);
}

}  // namespace plx::registry
