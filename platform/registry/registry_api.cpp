// Registry keys through HKEYs: open, create, close, delete, enumerate, query information, flush, and the
// machine-wide switches (access denial for tests, dropping volatile keys at restart).
#include <cstring>
#include <iterator>
#include <map>

#include "platform/registry/detail/registry_keys.h"
#include "platform/registry/detail/registry_values.h"
#include "platform/security/detail/descriptor_image.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"
#include "platform/base/wide.h"

using namespace plx::platform;
using namespace plx::platform::detail;

namespace plx::platform::detail {
void cancel_registry_notifications(const void* owner);
}

namespace {

struct subkey_entry {
  std::wstring name;
  std::wstring key_class;
  std::uint64_t last_write = 0;
};

// The subkeys of one or more keys by upper-cased name; the first key listed wins a name both have.
std::map<std::string, subkey_entry> merged_subkeys(registry_store& s, const std::vector<std::int64_t>& keys) {
  std::map<std::string, subkey_entry> out;
  for (const std::int64_t id : keys) {
    query q(s, "SELECT uname, name, class, last_write FROM keys WHERE parent = ?1");
    q.bind(1, id);
    while (q.step()) {
      out.emplace(q.text(0), subkey_entry{from_utf8(q.text(1)), from_utf8(q.text(2)),
                                          static_cast<std::uint64_t>(q.i64(3))});
    }
  }
  return out;
}


// The rights a handle gets for a requested mask (generic rights mapped as the key object maps them).
ACCESS_MASK granted_access(REGSAM desired) {
  ACCESS_MASK a = desired & ~(KEY_WOW64_RES | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL |
                              MAXIMUM_ALLOWED);
  if (desired & (GENERIC_READ | GENERIC_EXECUTE)) a |= KEY_READ;
  if (desired & GENERIC_WRITE) a |= KEY_WRITE;
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) a |= KEY_ALL_ACCESS;
  return a;
}

// The rights of a new handle: what was asked for, with MAXIMUM_ALLOWED what the key's descriptor gives.
ACCESS_MASK handle_access(REGSAM desired, const key_access& asked) {
  return (desired & MAXIMUM_ALLOWED) ? (granted_access(desired & ~MAXIMUM_ALLOWED) | asked.granted)
                                     : granted_access(desired);
}

bool names_both_views(REGSAM desired) { return (desired & KEY_WOW64_RES) == KEY_WOW64_RES; }

std::size_t wide_length(const std::string& utf8) { return from_utf8(utf8).size(); }

}  // namespace

LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subkey, DWORD options, REGSAM desired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (options & ~(REG_OPTION_OPEN_LINK | REG_OPTION_BACKUP_RESTORE)) return ERROR_INVALID_PARAMETER;
  if (names_both_views(desired)) return ERROR_INVALID_PARAMETER;
  std::vector<std::wstring> names;
  if (LSTATUS st = split_key_path(subkey, names)) return st;
  // The backup privilege opens keys whatever their descriptors say.
  const bool backup = (options & REG_OPTION_BACKUP_RESTORE) && token_privilege_enabled(SE_BACKUP_NAME);
  return with_key(key, [&](key_context& c) -> LSTATUS {
    key_ref out;
    key_access asked{desired, backup};
    if (LSTATUS st = open_key(*c.store, c.ref, names, wants_32bit_view(*c.store, desired),
                              (options & REG_OPTION_OPEN_LINK) != 0, out, &asked)) {
      return st;
    }
    return new_handle(c.store, out, handle_access(desired, asked), result);
  });
}

LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subkey, DWORD reserved, LPWSTR key_class, DWORD options,
                               REGSAM desired, const SECURITY_ATTRIBUTES* security, PHKEY result,
                               LPDWORD disposition) {
  (void)reserved;
  if (!result || !subkey) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (options & ~(REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK | REG_OPTION_BACKUP_RESTORE | REG_OPTION_OPEN_LINK)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (names_both_views(desired)) return ERROR_INVALID_PARAMETER;
  std::vector<std::wstring> names;
  if (LSTATUS st = split_key_path(subkey, names)) return st;
  // Without the restore privilege the option grants nothing; with it, create_key passes over denials.
  if ((options & REG_OPTION_BACKUP_RESTORE) && !token_privilege_enabled(SE_RESTORE_NAME)) {
    options &= ~REG_OPTION_BACKUP_RESTORE;
  }
  descriptor_bytes given;
  if (security && security->lpSecurityDescriptor) {
    DWORD error = ERROR_SUCCESS;
    if (!self_relative_image(security->lpSecurityDescriptor, given, error)) return static_cast<LSTATUS>(error);
  }
  return with_key(key, [&](key_context& c) -> LSTATUS {
    key_ref out;
    DWORD how = 0;
    // Whether a subkey may be created is the parent key's descriptor's to say, not the parent handle's rights.
    key_access asked{desired, (options & REG_OPTION_BACKUP_RESTORE) != 0};
    if (LSTATUS st = create_key(*c.store, c.ref, names, wants_32bit_view(*c.store, desired), options,
                                key_class ? key_class : L"", out, how, &asked, given.empty() ? nullptr : &given)) {
      return st;
    }
    if (disposition) *disposition = how;
    return new_handle(c.store, out, handle_access(desired, asked), result);
  });
}

LSTATUS WINAPI RegOpenCurrentUser(REGSAM desired, PHKEY result) {
  return RegOpenKeyExW(HKEY_CURRENT_USER, nullptr, 0, desired, result);
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  if (is_predefined(key)) return ERROR_SUCCESS;
  key_context c;
  if (LSTATUS st = find_handle(key, c)) return st;
  cancel_registry_notifications(c.object.get());
  const DWORD saved = GetLastError();
  const bool removed = remove_handle(reinterpret_cast<HANDLE>(key));
  SetLastError(saved);
  return removed ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS WINAPI RegFlushKey(HKEY key) {
  return with_key(key, [&](key_context& c) -> LSTATUS {
    if (!read_key(*c.store, c.ref.id).exists) return ERROR_KEY_DELETED;
    // Committed writes are in the write-ahead log already; flushing moves them into the database file.
    sqlite3_wal_checkpoint_v2(c.store->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return ERROR_SUCCESS;
  }, store_call::none);
}

LSTATUS WINAPI RegDeleteKeyExW(HKEY key, LPCWSTR subkey, REGSAM desired, DWORD reserved) {
  (void)reserved;
  if (!subkey) return ERROR_INVALID_PARAMETER;
  std::vector<std::wstring> names;
  if (LSTATUS st = split_key_path(subkey, names)) return st;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    if (names.empty() && !c.object) return ERROR_ACCESS_DENIED;
    key_ref target;
    key_access asked{DELETE};
    if (LSTATUS st = open_key(*c.store, c.ref, names, wants_32bit_view(*c.store, desired), true, target, &asked)) {
      return st;
    }
    return delete_key(*c.store, target);
  }, store_call::write);
}

LSTATUS WINAPI RegDeleteKeyW(HKEY key, LPCWSTR subkey) { return RegDeleteKeyExW(key, subkey, 0, 0); }

LSTATUS WINAPI RegDeleteTreeW(HKEY key, LPCWSTR subkey) {
  std::vector<std::wstring> names;
  if (LSTATUS st = split_key_path(subkey, names)) return st;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    constexpr ACCESS_MASK needed = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
    if ((c.access & needed) != needed) return ERROR_ACCESS_DENIED;
    if (names.empty()) {
      if (!(c.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
      return delete_tree(*c.store, c.ref, false);
    }
    key_ref target;
    if (LSTATUS st = open_key(*c.store, c.ref, names, wants_32bit_view(*c.store, 0), true, target)) return st;
    return delete_tree(*c.store, target, true);
  }, store_call::write);
}

LSTATUS WINAPI RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD reserved,
                             LPWSTR key_class, LPDWORD class_chars, PFILETIME last_write) {
  if (!name || !name_chars || reserved || (key_class && !class_chars)) return ERROR_INVALID_PARAMETER;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    if (!(c.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    registry_store& s = *c.store;
    const std::vector<std::int64_t> sides = classes_sides(s, c.ref);
    std::wstring n, cls;
    std::uint64_t written = 0;
    if (sides.size() == 1) {
      query q(s, "SELECT name, class, last_write FROM keys WHERE parent = ?1 ORDER BY uname LIMIT 1 OFFSET ?2");
      q.bind(1, c.ref.id).bind(2, static_cast<std::int64_t>(index));
      if (!q.step()) return read_key(s, c.ref.id).exists ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
      n = from_utf8(q.text(0));
      cls = from_utf8(q.text(1));
      written = static_cast<std::uint64_t>(q.i64(2));
    } else {
      // Through HKEY_CLASSES_ROOT both sides' subkeys show, in name order, the user's where both have one.
      const auto merged = merged_subkeys(s, sides);
      if (index >= merged.size()) return ERROR_NO_MORE_ITEMS;
      const auto& entry = std::next(merged.begin(), index)->second;
      n = entry.name;
      cls = entry.key_class;
      written = entry.last_write;
    }
    if (n.size() + 1 > *name_chars) return ERROR_MORE_DATA;
    if (key_class && cls.size() + 1 > *class_chars) return ERROR_MORE_DATA;
    std::memcpy(name, n.c_str(), (n.size() + 1) * sizeof(wchar_t));
    *name_chars = static_cast<DWORD>(n.size());
    if (key_class) {
      std::memcpy(key_class, cls.c_str(), (cls.size() + 1) * sizeof(wchar_t));
      *class_chars = static_cast<DWORD>(cls.size());
    }
    if (last_write) {
      last_write->dwLowDateTime = static_cast<DWORD>(written);
      last_write->dwHighDateTime = static_cast<DWORD>(written >> 32);
    }
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD class_chars, LPDWORD reserved, LPDWORD subkeys,
                                LPDWORD max_subkey_len, LPDWORD max_class_len, LPDWORD values,
                                LPDWORD max_value_name_len, LPDWORD max_value_len, LPDWORD security_bytes,
                                PFILETIME last_write) {
  if (reserved || (key_class && !class_chars)) return ERROR_INVALID_PARAMETER;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    if (!(c.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    registry_store& s = *c.store;
    std::wstring cls;
    std::uint64_t written = 0;
    {
      query q(s, "SELECT class, last_write FROM keys WHERE id = ?1");
      if (!q.bind(1, c.ref.id).step()) return ERROR_KEY_DELETED;
      cls = from_utf8(q.text(0));
      written = static_cast<std::uint64_t>(q.i64(1));
    }
    DWORD n_keys = 0, n_values = 0, max_key = 0, max_cls = 0, max_vname = 0, max_data = 0;
    for (const auto& [uname, entry] : merged_subkeys(s, classes_sides(s, c.ref))) {
      ++n_keys;
      max_key = std::max(max_key, static_cast<DWORD>(entry.name.size()));
      max_cls = std::max(max_cls, static_cast<DWORD>(entry.key_class.size()));
    }
    {
      query q(s, "SELECT name, type, data FROM vals WHERE key = ?1");
      q.bind(1, c.ref.id);
      while (q.step()) {
        ++n_values;
        max_vname = std::max(max_vname, static_cast<DWORD>(wide_length(q.text(0))));
        max_data = std::max(max_data,
                            static_cast<DWORD>(caller_from_image(static_cast<DWORD>(q.i64(1)), q.blob(2)).size()));
      }
    }
    if (key_class) {
      if (cls.size() + 1 > *class_chars) {
        *class_chars = static_cast<DWORD>(cls.size());
        return ERROR_MORE_DATA;
      }
      std::memcpy(key_class, cls.c_str(), (cls.size() + 1) * sizeof(wchar_t));
    }
    if (class_chars) *class_chars = static_cast<DWORD>(cls.size());
    if (subkeys) *subkeys = n_keys;
    if (max_subkey_len) *max_subkey_len = max_key;
    if (max_class_len) *max_class_len = max_cls;
    if (values) *values = n_values;
    if (max_value_name_len) *max_value_name_len = max_vname;
    if (max_value_len) *max_value_len = max_data;
    if (security_bytes) *security_bytes = 0;
    if (last_write) {
      last_write->dwLowDateTime = static_cast<DWORD>(written);
      last_write->dwHighDateTime = static_cast<DWORD>(written >> 32);
    }
    return ERROR_SUCCESS;
  });
}

namespace plx::platform {

LSTATUS set_registry_access_denied(HKEY root, const wchar_t* subkey, bool denied) {
  using namespace detail;
  std::vector<std::wstring> names;
  if (LSTATUS st = split_key_path(subkey, names)) return st;
  descriptor_bytes sd;
  // A descriptor that refuses every right to everyone; the backup and restore privileges still pass.
  if (denied) sd = descriptor_from_sddl(L"O:BAG:SYD:P(D;;KA;;;WD)");
  return with_key(root, [&](key_context& c) -> LSTATUS {
    registry_store& s = *c.store;
    key_ref target;
    if (LSTATUS st = open_key(s, c.ref, names, false, true, target)) return st;
    set_key_descriptor(s, target, sd);
    return ERROR_SUCCESS;
  }, store_call::write);
}

}  // namespace plx::platform

namespace plx::platform::detail {

void registry_drop_volatile_keys() {
  auto s = current_store();
  std::lock_guard<std::recursive_mutex> g(s->mutex);
  try {
    write_transaction t(*s);
    query(*s, "DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE volatile_boot IS NOT NULL)").run();
    query(*s, "DELETE FROM keys WHERE volatile_boot IS NOT NULL").run();
    t.commit();
    s->announce();
  } catch (const registry_failure&) {
    s->rollback();
  }
}

void registry_make_boot_keys() {
  auto s = current_store();
  std::lock_guard<std::recursive_mutex> g(s->mutex);
  try {
    fill_boot_keys(*s, current_machine());
  } catch (const registry_failure&) {
    s->rollback();
  }
}

}  // namespace plx::platform::detail
