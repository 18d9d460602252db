// Registry symbolic links: a link key is created with REG_OPTION_CREATE_LINK and names its target in
// "SymbolicLinkValue" as a kernel path. Through the last-error convention of the function layer.
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/environment/os_version.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/base/native.h"
#include "platform/processes/processes.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/base/wide.h"
#include "system/registry/registry_functions.h"

namespace plx::registry {
namespace {

constexpr const wchar_t* k_link_value = L"SymbolicLinkValue";

using nt_delete_key = NTSTATUS(NTAPI*)(HANDLE);

nt_delete_key delete_key_entry() {
  static const nt_delete_key entry = [] {
    const FARPROC address = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey");
    // The entry point's own signature.
    return address ? reinterpret_cast<nt_delete_key>(reinterpret_cast<void (*)()>(address)) : nullptr;
  }();
  return entry;
}

bool is_64bit_system() {
  try {
    if (environment::os_version::is_native_arm64()) return true;
  } catch (const std::exception&) {
    // Undetermined native platform: WOW64 alone decides.
  }
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The path to open and the view to open it in.
struct link_address {
  std::wstring path;
  REGSAM view = 0;
};

link_address address_of(const wchar_t* path) {
  link_address address{path, 0};
  if (!is_64bit_system()) return address;
  const std::wstring upper = plx::platform::upcase(address.path);
  const std::size_t at = upper.find(L"\\WOW6432NODE\\");
  if (at == std::wstring::npos) {
    address.view = KEY_WOW64_64KEY;
  } else {
    address.path.erase(at, 12);  // keeps one "\"
    address.view = KEY_WOW64_32KEY;
  }
  return address;
}

bool finish(LONG code) {
  SetLastError(static_cast<DWORD>(code));
  return code == ERROR_SUCCESS;
}

class owned_key {
 public:
  owned_key() = default;
  owned_key(const owned_key&) = delete;
  owned_key& operator=(const owned_key&) = delete;
  ~owned_key() { close(); }
  HKEY* out() { return &handle_; }
  HKEY get() const { return handle_; }
  void close() {
    if (handle_) RegCloseKey(handle_);
    handle_ = nullptr;
  }

 private:
  HKEY handle_ = nullptr;
};

// The values of an open key by name: type and bytes.
struct value_image {
  std::wstring name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

LONG read_values(HKEY key, std::vector<value_image>& values, std::vector<std::wstring>& subkeys) {
  DWORD subkey_count = 0, max_subkey = 0, value_count = 0, max_name = 0, max_data = 0;
  LONG code = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkey_count, &max_subkey, nullptr, &value_count,
                               &max_name, &max_data, nullptr, nullptr);
  if (code != ERROR_SUCCESS) return code;
  values.clear();
  subkeys.clear();
  for (DWORD i = 0; i < value_count; ++i) {
    std::vector<wchar_t> name(max_name + 1);
    DWORD name_chars = max_name + 1, bytes = max_data;
    value_image value;
    value.data.resize(max_data);
    code = RegEnumValueW(key, i, name.data(), &name_chars, nullptr, &value.type, value.data.data(), &bytes);
    if (code != ERROR_SUCCESS) return code;
    value.name.assign(name.data(), name_chars);
    value.data.resize(bytes);
    values.push_back(std::move(value));
  }
  for (DWORD i = 0; i < subkey_count; ++i) {
    std::vector<wchar_t> name(max_subkey + 1);
    DWORD name_chars = max_subkey + 1;
    code = RegEnumKeyExW(key, i, name.data(), &name_chars, nullptr, nullptr, nullptr, nullptr);
    if (code != ERROR_SUCCESS) return code;
    subkeys.emplace_back(name.data(), name_chars);
  }
  return ERROR_SUCCESS;
}

// Whether every value and sub-key below `source` reads back with the same type and bytes below `target`
// (which may hold more). Walks with its own list, so that no depth of the tree sets a recursion depth.
LONG reads_back_within(HKEY source, REGSAM source_view, HKEY target, REGSAM target_view, bool& equal) {
  equal = false;
  std::vector<std::wstring> pending{std::wstring()};
  while (!pending.empty()) {
    const std::wstring relative = std::move(pending.back());
    pending.pop_back();
    owned_key from, to;
    LONG code = RegOpenKeyExW(source, relative.c_str(), 0, KEY_READ | source_view, from.out());
    if (code != ERROR_SUCCESS) return code;
    code = RegOpenKeyExW(target, relative.c_str(), 0, KEY_READ | target_view, to.out());
    if (code == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (code != ERROR_SUCCESS) return code;
    std::vector<value_image> wanted;
    std::vector<std::wstring> subkeys;
    if ((code = read_values(from.get(), wanted, subkeys)) != ERROR_SUCCESS) return code;
    for (const value_image& value : wanted) {
      DWORD type = REG_NONE, bytes = 0;
      code = RegQueryValueExW(to.get(), value.name.c_str(), nullptr, &type, nullptr, &bytes);
      if (code == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
      if (code != ERROR_SUCCESS) return code;
      std::vector<BYTE> data(bytes);
      code = RegQueryValueExW(to.get(), value.name.c_str(), nullptr, &type, data.data(), &bytes);
      if (code != ERROR_SUCCESS) return code;
      data.resize(bytes);
      if (type != value.type || data != value.data) return ERROR_SUCCESS;
    }
    for (const std::wstring& name : subkeys) pending.push_back(relative.empty() ? name : relative + L"\\" + name);
  }
  equal = true;
  return ERROR_SUCCESS;
}

// A link key whose target was never written (its maker stopped in between) leads nowhere and cannot be
// opened or recreated through its path: it is removed, so that the link can be made again.
LONG remove_unfinished_link(const link_address& link, nt_delete_key nt_delete) {
  owned_key key;
  LONG code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, link.path.c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS | link.view,
                            key.out());
  if (code == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (code != ERROR_SUCCESS) return code;
  code = RegQueryValueExW(key.get(), k_link_value, nullptr, nullptr, nullptr, nullptr);
  if (code != ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  owned_key through;
  code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, link.path.c_str(), 0, KEY_READ | link.view, through.out());
  if (code != ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;  // a plain key, or a link that resolves
  return nt_delete(reinterpret_cast<HANDLE>(key.get())) == STATUS_SUCCESS ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // namespace

bool create_link(const wchar_t* link_path, const wchar_t* target_path) {
  if (!link_path || !*link_path || !target_path || !*target_path || plx::platform::iequals(link_path, target_path)) {
    return finish(ERROR_INVALID_PARAMETER);
  }
  const nt_delete_key nt_delete = delete_key_entry();
  if (!nt_delete) return false;
  const link_address link = address_of(link_path);
  const link_address target = address_of(target_path);
  owned_key link_key, target_key;
  DWORD disposition = 0;
  LONG code = remove_unfinished_link(link, nt_delete);
  if (code != ERROR_SUCCESS) return finish(code);
  code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, link.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS | link.view, nullptr, link_key.out(), &disposition);
  if (code != ERROR_SUCCESS) return finish(code);
  code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, target.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS | target.view, nullptr, target_key.out(), nullptr);
  if (code != ERROR_SUCCESS) return finish(code);
  // What stood at the link path moves to the target before the key becomes a link; it is deleted only once
  // the target reads it back, so that nothing is lost to a copy that fell short.
  if (disposition == REG_OPENED_EXISTING_KEY) {
    code = SHCopyKeyW(link_key.get(), nullptr, target_key.get(), 0);
    if (code != ERROR_SUCCESS) return finish(code);
    bool equal = false;
    code = reads_back_within(link_key.get(), link.view, target_key.get(), target.view, equal);
    if (code != ERROR_SUCCESS) return finish(code);
    if (!equal) return finish(ERROR_INVALID_DATA);
  }
  code = SHDeleteKeyW(link_key.get(), nullptr);
  if (code != ERROR_SUCCESS) return finish(code);
  if (nt_delete(reinterpret_cast<HANDLE>(link_key.get())) != STATUS_SUCCESS) return finish(ERROR_ACCESS_DENIED);
  link_key.close();
  code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, link.path.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                         KEY_ALL_ACCESS | link.view, nullptr, link_key.out(), nullptr);
  if (code != ERROR_SUCCESS) return finish(code);
  const std::wstring text = std::wstring(L"\\Registry\\MACHINE\\") + target_path;
  code = RegSetValueExW(link_key.get(), k_link_value, 0, REG_LINK, reinterpret_cast<const BYTE*>(text.data()),
                        static_cast<DWORD>(text.size() * sizeof(wchar_t)));
  return finish(code);
}

bool delete_link(const wchar_t* link_path) {
  if (!link_path || !*link_path) return finish(ERROR_INVALID_PARAMETER);
  const nt_delete_key nt_delete = delete_key_entry();
  if (!nt_delete) return false;
  const link_address link = address_of(link_path);
  owned_key link_key;
  LONG code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, link.path.c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS | link.view,
                            link_key.out());
  if (code != ERROR_SUCCESS) return finish(code);
  code = RegDeleteValueW(link_key.get(), k_link_value);
  if (code != ERROR_SUCCESS) return finish(code);
  if (nt_delete(reinterpret_cast<HANDLE>(link_key.get())) != STATUS_SUCCESS) return finish(ERROR_ACCESS_DENIED);
  return finish(ERROR_SUCCESS);
}

bool is_link(const wchar_t* path, bool& is_link) {
  if (!path || !*path) return finish(ERROR_INVALID_PARAMETER);
  const link_address address = address_of(path);
  owned_key key;
  const LONG code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, address.path.c_str(), REG_OPTION_OPEN_LINK,
                                  KEY_READ | address.view, key.out());
  if (code != ERROR_SUCCESS) return finish(code);
  DWORD type = REG_NONE;
  const LONG queried = RegQueryValueExW(key.get(), k_link_value, nullptr, &type, nullptr, nullptr);
  is_link = queried == ERROR_SUCCESS && type == REG_LINK;
  return finish(queried == ERROR_FILE_NOT_FOUND ? LONG{ERROR_SUCCESS} : queried);
}

}  // namespace plx::registry
