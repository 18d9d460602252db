#include "products/lumic/volatile_state.h"

#include <map>
#include <vector>

#include "base/log/front_end.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/registry_key_flags.h"
#include "system/registry/registry_functions.h"

namespace plx::lumic {

namespace {

log::LogSite site(int line) { return log::LogSite("lumic_fwk", "7E2A91C4", line); }

struct stored_value {
  std::wstring name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

using key_values = std::map<std::wstring, std::vector<stored_value>>;

// Every key of the tree, the key itself under the empty name, with its values.
LSTATUS list_tree(HKEY key, const std::wstring& relative, key_values& out) {
  std::vector<stored_value>& values = out[relative];
  for (DWORD index = 0;; ++index) {
    wchar_t name[16384];
    DWORD name_chars = 16384;
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = RegEnumValueW(key, index, name, &name_chars, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    stored_value value{std::wstring(name, name_chars), type, std::vector<BYTE>(size)};
    status = RegQueryValueExW(key, value.name.c_str(), nullptr, &value.type, value.data.data(), &size);
    if (status != ERROR_SUCCESS) return status;
    value.data.resize(size);
    values.push_back(std::move(value));
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD name_chars = 256;
    LSTATUS status = RegEnumKeyExW(key, index, name, &name_chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    HKEY child = nullptr;
    status = RegOpenKeyExW(key, name, 0, KEY_READ, &child);
    if (status != ERROR_SUCCESS) return status;
    const std::wstring child_name(name, name_chars);
    status = list_tree(child, relative.empty() ? child_name : relative + L"\\" + child_name, out);
    RegCloseKey(child);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

bool restorable(DWORD type) {
  return type == REG_DWORD || type == REG_QWORD || type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ ||
         type == REG_BINARY;
}

void recreate(const std::wstring& root, const key_values& tree) {
  for (const auto& [relative, values] : tree) {
    const std::wstring path = relative.empty() ? root : root + relative;
    HKEY key = nullptr;
    const LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                           KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
      log::Warning(site(75), L"Could not create the key '{}', error {}", path, status);
      continue;
    }
    for (const stored_value& value : values) {
      if (!restorable(value.type)) continue;
      const LSTATUS written =
          RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(), DWORD(value.data.size()));
      if (written != ERROR_SUCCESS) {
        log::Warning(site(83), L"Could not restore the value {} in key '{}', error {}", value.name, path, written);
      }
    }
    RegCloseKey(key);
  }
}

}  // namespace

bool is_volatile_flag_set(const std::wstring& name, const std::wstring& value_name) {
  // A query leaves the tree as it is: re-creating the root is for the state's writers.
  DWORD value = 0;
  const std::wstring path = std::wstring(kVolatileRoot) + name;
  return registry::get_dword(HKEY_LOCAL_MACHINE, path.c_str(), value_name.empty() ? nullptr : value_name.c_str(),
                             value) &&
         value == 1;
}

std::optional<bool> is_key_volatile(const std::wstring& path) {
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) {
    if (status != ERROR_FILE_NOT_FOUND && status != ERROR_PATH_NOT_FOUND) {
      log::Warning(site(104), L"Failed to open key ({}) err:{}", path, status);
    }
    return std::nullopt;
  }
  KEY_FLAGS_INFORMATION flags{};
  const NTSTATUS queried = NtQueryKey(key, KeyFlagsInformation, &flags, sizeof flags, nullptr);
  RegCloseKey(key);
  if (queried != STATUS_SUCCESS) {
    log::Warning(site(111), L"Failed to open key ({}) err:{}", path, RtlNtStatusToDosError(queried));
    return std::nullopt;
  }
  const bool is_volatile = (flags.KeyFlags & KEY_FLAG_VOLATILE) != 0;
  if (is_volatile) {
    log::Debug(site(115), L"Key:{} is volatile", path);
  } else {
    log::Debug(site(117), L"Key:{} is not volatile", path);
  }
  return is_volatile;
}

void ensure_volatile_root() {
  const std::wstring root = kVolatileRoot;
  const std::optional<bool> is_volatile = is_key_volatile(root);
  if (!is_volatile || *is_volatile) return;
  log::Error(site(123), L"Key '{}' is non-volatile, re-creating it as volatile!", root);
  key_values tree;
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, root.c_str(), 0, KEY_READ, &key);
  if (status == ERROR_SUCCESS) {
    status = list_tree(key, L"", tree);
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) {
    log::Warning(site(132), L"Could not list all values in all subkeys in '{}'", root);
    return;
  }
  // The tree's deletion may take the key itself along; then there is nothing left to delete.
  status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, root.c_str());
  if (status == ERROR_SUCCESS) status = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, root.c_str(), 0, 0);
  if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) {
    log::Warning(site(138), L"Could not delete non-volatile lumic key '{}'", root);
    return;
  }
  recreate(root, tree);
}

}  // namespace plx::lumic
