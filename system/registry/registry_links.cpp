// Registry symbolic links: a link key is created with REG_OPTION_CREATE_LINK and names its target in
// "SymbolicLinkValue" as a kernel path. Through the last-error convention of the function layer.
#include <exception>
#include <string>

#include "base/environment/os_version.h"
#include "platform/errors.h"
#include "platform/modules.h"
#include "platform/processes.h"
#include "platform/system_info.h"
#include "platform/wide.h"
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
  LONG code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, link.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS | link.view, nullptr, link_key.out(), &disposition);
  if (code != ERROR_SUCCESS) return finish(code);
  code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, target.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS | target.view, nullptr, target_key.out(), nullptr);
  if (code != ERROR_SUCCESS) return finish(code);
  // What stood at the link path moves to the target before the key becomes a link.
  if (disposition == REG_OPENED_EXISTING_KEY) {
    code = SHCopyKeyW(link_key.get(), nullptr, target_key.get(), 0);
    if (code != ERROR_SUCCESS) return finish(code);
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
