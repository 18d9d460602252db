#include "products/device/registry_wrapper.h"

#include <vector>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "system/registry/key.h"
#include "system/registry/registry_functions.h"

namespace plx::registry {

LONG CRegistryWrapper::write_string(HKEY root, const std::wstring& path, const std::wstring& name,
                                    const std::wstring& text) {
  try {
    key_vessel(key_path(root, path)).write_string(name.c_str(), text);
    return ERROR_SUCCESS;
  } catch (const exceptions::registry_error& e) {
    return LONG(e.code());
  }
}

LONG CRegistryWrapper::read_string(HKEY root, const std::wstring& path, const std::wstring& name, std::wstring& text) {
  return get_string(root, path.c_str(), name.c_str(), text) ? LONG(ERROR_SUCCESS) : LONG(GetLastError());
}

bool CRegistryWrapper::value_exists(HKEY root, const std::wstring& path, const std::wstring& name) {
  std::vector<BYTE> bytes;
  return query_raw(root, path.c_str(), name.c_str(), bytes, nullptr, 0);
}

}  // namespace plx::registry
