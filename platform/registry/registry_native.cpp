// Registry keys through the native layer: NtOpenKey by kernel path, NtQueryKey for the name and the flags of
// a key, NtDeleteKey.
#include <cstring>
#include <string>

#include "platform/registry/detail/registry_keys.h"
#include "platform/base/errors.h"
#include "platform/base/native.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

using namespace plx::platform;
using namespace plx::platform::detail;

namespace {

NTSTATUS to_status(LSTATUS code) {
  switch (code) {
    case ERROR_SUCCESS: return STATUS_SUCCESS;
    case ERROR_ACCESS_DENIED: return STATUS_ACCESS_DENIED;
    case ERROR_FILE_NOT_FOUND: return STATUS_OBJECT_NAME_NOT_FOUND;
    case ERROR_INVALID_HANDLE: return STATUS_INVALID_HANDLE;
    case ERROR_INVALID_PARAMETER: return STATUS_INVALID_PARAMETER;
    case ERROR_KEY_DELETED: return static_cast<NTSTATUS>(0xC000017C);  // STATUS_KEY_DELETED
    case ERROR_NOT_ENOUGH_MEMORY: return STATUS_NO_MEMORY;
    default: return STATUS_UNSUCCESSFUL;
  }
}

// "\REGISTRY" and the stored names of the key's ancestors and itself.
std::wstring kernel_name(registry_store& s, const key_ref& ref) {
  std::wstring name = L"\\REGISTRY";
  std::size_t start = 1;
  bool first = true;
  while (start < ref.ids.size()) {
    const std::size_t end = ref.ids.find('/', start);
    if (end == std::string::npos) break;
    const std::int64_t id = std::stoll(ref.ids.substr(start, end - start));
    start = end + 1;
    if (first) {  // the \Registry root itself
      first = false;
      continue;
    }
    query q(s, "SELECT name FROM keys WHERE id = ?1");
    if (!q.bind(1, id).step()) throw registry_failure{ERROR_KEY_DELETED};
    name += L"\\";
    name += from_utf8(q.text(0));
  }
  return name;
}

}  // namespace

NTSTATUS NTAPI NtQueryKey(HANDLE key, KEY_INFORMATION_CLASS info_class, PVOID info, ULONG length,
                          PULONG result_length) {
  if (!info && length) return STATUS_INVALID_PARAMETER;
  NTSTATUS status = STATUS_SUCCESS;
  const LSTATUS code = with_key(reinterpret_cast<HKEY>(key), [&](key_context& c) -> LSTATUS {
    const key_row row = read_key(*c.store, c.ref.id);
    if (!row.exists) return ERROR_KEY_DELETED;
    if (info_class == KeyFlagsInformation) {
      if (result_length) *result_length = sizeof(KEY_FLAGS_INFORMATION);
      if (length < sizeof(KEY_FLAGS_INFORMATION)) {
        status = STATUS_BUFFER_TOO_SMALL;
        return ERROR_SUCCESS;
      }
      KEY_FLAGS_INFORMATION flags{0, row.is_volatile ? REG_FLAG_VOLATILE : 0u, 0};
      std::memcpy(info, &flags, sizeof(flags));
      return ERROR_SUCCESS;
    }
    if (info_class != KeyNameInformation) {
      status = STATUS_INVALID_INFO_CLASS;
      return ERROR_SUCCESS;
    }
    const std::wstring name = kernel_name(*c.store, c.ref);
    const ULONG name_bytes = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    const ULONG header = offsetof(KEY_NAME_INFORMATION, Name);
    if (result_length) *result_length = header + name_bytes;
    if (length < header) {
      status = STATUS_BUFFER_TOO_SMALL;
      return ERROR_SUCCESS;
    }
    std::memcpy(info, &name_bytes, sizeof(name_bytes));
    // Like the system, a short buffer gets the part of the name that fits.
    const ULONG room = (length - header) / sizeof(wchar_t) * sizeof(wchar_t);
    std::memcpy(static_cast<char*>(info) + header, name.data(), std::min(room, name_bytes));
    if (room < name_bytes) status = STATUS_BUFFER_OVERFLOW;
    return ERROR_SUCCESS;
  });
  return code == ERROR_SUCCESS ? status : to_status(code);
}

NTSTATUS NTAPI NtOpenKey(PHANDLE key, ACCESS_MASK desired, POBJECT_ATTRIBUTES attributes) {
  if (!key || !attributes || !attributes->ObjectName) return STATUS_INVALID_PARAMETER;
  *key = nullptr;
  const UNICODE_STRING& text = *attributes->ObjectName;
  if (text.Length % sizeof(wchar_t) || (text.Length && !text.Buffer)) return STATUS_INVALID_PARAMETER;
  std::wstring path(text.Buffer ? text.Buffer : L"", text.Length / sizeof(wchar_t));
  HKEY base = reinterpret_cast<HKEY>(attributes->RootDirectory);
  if (!base) {
    constexpr std::wstring_view prefix = L"\\REGISTRY\\";
    if (path.size() < prefix.size() || !iequals(std::wstring_view(path).substr(0, prefix.size()), prefix)) {
      return STATUS_OBJECT_PATH_SYNTAX_BAD;
    }
    path.erase(0, prefix.size());
  }
  std::vector<std::wstring> names;
  if (split_key_path(path.c_str(), names)) return STATUS_OBJECT_NAME_INVALID;
  HKEY opened = nullptr;
  // The machine's \Registry root stands behind every predefined key; any of them reaches it.
  const LSTATUS code = with_key(base ? base : HKEY_LOCAL_MACHINE, [&](key_context& c) -> LSTATUS {
    const key_ref from = base ? c.ref : c.store->root_ref();
    key_ref out;
    key_access asked{desired};
    if (LSTATUS st = open_key(*c.store, from, names, false, false, out, &asked)) return st;
    return new_handle(c.store, out, asked.granted, &opened);
  });
  if (code != ERROR_SUCCESS) return to_status(code);
  *key = reinterpret_cast<HANDLE>(opened);
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI NtDeleteKey(HANDLE key) {
  NTSTATUS status = STATUS_SUCCESS;
  const LSTATUS code = with_key(reinterpret_cast<HKEY>(key), [&](key_context& c) -> LSTATUS {
    if (!c.object || !(c.access & DELETE)) return ERROR_ACCESS_DENIED;
    if (!read_key(*c.store, c.ref.id).exists) return ERROR_KEY_DELETED;
    const LSTATUS st = delete_key(*c.store, c.ref);
    if (st == ERROR_ACCESS_DENIED) {
      query q(*c.store, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
      if (q.bind(1, c.ref.id).step()) status = STATUS_CANNOT_DELETE;
    }
    return st;
  }, store_call::write);
  if (code == ERROR_SUCCESS) return STATUS_SUCCESS;
  return status != STATUS_SUCCESS ? status : to_status(code);
}
