#include "products/device/registry_wrapper.h"

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "system/registry/key.h"
#include "system/registry/registry_functions.h"

namespace plx::registry {

namespace {

// The code of a registry function's answer: 0, or the last error it left.
LONG code_of(bool succeeded) { return succeeded ? LONG(ERROR_SUCCESS) : LONG(GetLastError()); }

}  // namespace

LONG CRegistryWrapper::SetDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value,
                                REGSAM view) {
  return code_of(set_raw(root, key.c_str(), name.c_str(), &value, sizeof(value), REG_DWORD, view));
}

LONG CRegistryWrapper::SetQword(HKEY root, const std::wstring& key, const std::wstring& name, std::uint64_t value,
                                REGSAM view) {
  return code_of(set_raw(root, key.c_str(), name.c_str(), &value, sizeof(value), REG_QWORD, view));
}

LONG CRegistryWrapper::SetRaw(HKEY root, const std::wstring& key, const std::wstring& name, const void* data,
                              DWORD size, DWORD type, REGSAM view) {
  return code_of(set_raw(root, key.c_str(), name.c_str(), data, size, type, view));
}

LONG CRegistryWrapper::SetString(HKEY root, const std::wstring& key, const std::wstring& name,
                                 const std::wstring& text, DWORD type, REGSAM view) {
  return code_of(set_string_w(root, key.c_str(), name.c_str(), text, type, view));
}

LONG CRegistryWrapper::DeleteKeyTree(HKEY root, const std::wstring& key, REGSAM view) {
  return code_of(delete_key_tree(root, key.c_str(), view));
}

LONG CRegistryWrapper::EnumSubkeys(HKEY root, const std::wstring& key, std::vector<std::wstring>& names,
                                   REGSAM view) {
  return code_of(enum_subkeys(root, key.c_str(), names, view));
}

LONG CRegistryWrapper::QueryRaw(HKEY root, const std::wstring& key, const std::wstring& name,
                                std::vector<BYTE>& bytes, DWORD& type, REGSAM view) {
  return code_of(query_raw(root, key.c_str(), name.c_str(), bytes, &type, view));
}

LONG CRegistryWrapper::GetMultiString(HKEY root, const std::wstring& key, const std::wstring& name,
                                      std::vector<std::wstring>& texts, REGSAM view) {
  return code_of(get_multi_string(root, key.c_str(), name.c_str(), texts, view));
}

LONG CRegistryWrapper::GetQword(HKEY root, const std::wstring& key, const std::wstring& name, std::uint64_t& value,
                                REGSAM view) {
  return code_of(get_qword(root, key.c_str(), name.c_str(), value, view));
}

LONG CRegistryWrapper::GetDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& value,
                                REGSAM view) {
  return code_of(get_dword(root, key.c_str(), name.c_str(), value, view));
}

LONG CRegistryWrapper::GetString(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& text,
                                 REGSAM view) {
  return code_of(get_string(root, key.c_str(), name.c_str(), text, view));
}

LONG CRegistryWrapper::EnumValues(HKEY root, const std::wstring& key,
                                  std::vector<std::pair<std::wstring, DWORD>>& values, REGSAM view) {
  return code_of(enum_values(root, key.c_str(), values, view));
}

LONG CRegistryWrapper::DeleteValue(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view) {
  return code_of(delete_value(root, key.c_str(), name.c_str(), view));
}

bool CRegistryWrapper::ValueExists(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view) {
  return value_exists(root, key.c_str(), name, view);
}

void CRegistryWrapper::NotifyChange(HKEY root, bool watch_subtree, DWORD filter, HANDLE event) {
  key_vessel::notify_change(root, watch_subtree, filter, event, false);
}

bool CRegistryWrapper::KeyExists(HKEY root, const wchar_t* key, std::size_t length, REGSAM access) {
  if (access != KEY_WOW64_64KEY && access != KEY_WOW64_32KEY) access = 0;
  key_path path(root, key, length);
  path.flags = access;
  return key_vessel(path).exists();
}

LONG CRegistryWrapper::CreateKey(HKEY root, const std::wstring& key, DWORD, REGSAM view) {
  return code_of(create_key(root, key.c_str(), view));
}

LONG CRegistryWrapper::OpenKey(HKEY root, const std::wstring& subkey, DWORD, REGSAM access, REGSAM view,
                               HKEY& opened) {
  return RegOpenKeyExW(root, subkey.c_str(), 0, access | view, &opened);
}

LONG CRegistryWrapper::CloseKey(HKEY key) { return RegCloseKey(key); }

}  // namespace plx::registry
