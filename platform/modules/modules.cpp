// GetModuleHandleW/ExW and GetModuleFileNameW/A.
#include "platform/modules/modules.h"

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/modules/detail/module_table.h"
#include "platform/files/detail/paths.h"
#include "platform/modules/detail/system_modules.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"

namespace {

using plx::platform::detail::loaded_module;

std::wstring_view file_part(std::wstring_view path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

HMODULE find_by_name(LPCWSTR module_name) {
  std::wstring name = module_name;
  const bool has_path = name.find_first_of(L"\\/:") != std::wstring::npos;
  if (has_path) {
    plx::platform::detail::parsed_path parsed;
    if (plx::platform::detail::parse_path(name, parsed) == ERROR_SUCCESS) name = parsed.full;
  }
  const std::wstring_view file = file_part(name);
  if (!file.empty() && file.back() == L'.') {
    name.pop_back();
  } else if (file.find(L'.') == std::wstring_view::npos) {
    name += L".dll";
  }
  if (HMODULE system = plx::platform::detail::system_module_by_name(name)) return system;
  for (const auto& m : plx::platform::detail::loaded_modules()) {
    const std::wstring_view candidate = has_path ? std::wstring_view(m.windows_path) : file_part(m.windows_path);
    if (plx::platform::iequals(candidate, name)) return static_cast<HMODULE>(m.handle);
  }
  return nullptr;
}

}  // namespace

HMODULE WINAPI GetModuleHandleW(LPCWSTR module_name) {
  if (!module_name) return plx::platform::detail::main_module();
  if (HMODULE m = find_by_name(module_name)) return m;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR module_name, HMODULE* module) {
  constexpr DWORD known = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if (module) *module = nullptr;
  if (!module || (flags & ~known) ||
      ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HMODULE found = nullptr;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    // A module's handle names the module itself, as a Windows handle (the image base) lies inside it.
    const HMODULE as_handle = reinterpret_cast<HMODULE>(const_cast<wchar_t*>(module_name));
    found = as_handle && plx::platform::detail::is_loaded(as_handle)
                ? as_handle
                : static_cast<HMODULE>(plx::platform::detail::module_of_address(module_name));
  } else {
    found = module_name ? find_by_name(module_name) : plx::platform::detail::main_module();
  }
  if (!found) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (!(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) && found != plx::platform::detail::main_module() &&
      !plx::platform::detail::is_system_module(found)) {
    loaded_module m;
    if (!plx::platform::detail::find_loaded(found, m)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    // A reference through the loader itself, so that FreeLibrary balances it; pinning keeps the library
    // mapped whatever FreeLibrary calls follow.
    int mode = RTLD_NOW | RTLD_NOLOAD;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) mode |= RTLD_NODELETE;
    if (!::dlopen(m.host.c_str(), mode)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
  }
  *module = found;
  return TRUE;
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size) {
  loaded_module m;
  if (plx::platform::detail::is_system_module(module)) {
    m.windows_path = plx::platform::detail::system_module_path(module);
  } else if (plx::platform::detail::is_data_module(module) || !plx::platform::detail::find_loaded(module, m)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::wstring& path = m.windows_path;
  if (size == 0 || !file_name) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < size) {
    std::memcpy(file_name, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return static_cast<DWORD>(path.size());
  }
  std::memcpy(file_name, path.data(), (size - 1) * sizeof(wchar_t));
  file_name[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR file_name, DWORD size) {
  std::vector<wchar_t> wide(0x8000);
  const DWORD length = GetModuleFileNameW(module, wide.data(), static_cast<DWORD>(wide.size()));
  if (length == 0) return 0;
  const std::string path = plx::platform::to_utf8(std::wstring_view(wide.data(), length));
  if (size == 0 || !file_name) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < size) {
    std::memcpy(file_name, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
  }
  std::size_t keep = size - 1;
  while (keep > 0 && (static_cast<unsigned char>(path[keep]) & 0xC0) == 0x80) --keep;
  std::memcpy(file_name, path.data(), keep);
  std::memset(file_name + keep, 0, size - keep);
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
