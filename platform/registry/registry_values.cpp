// Registry values: RegQueryValueExW, RegSetValueExW, RegGetValueW, RegSetKeyValueW, RegDeleteValueW and
// RegEnumValueW.
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/machine/detail/change_points.h"
#include "platform/registry/detail/registry_keys.h"
#include "platform/registry/detail/registry_values.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

using namespace plx::platform;
using namespace plx::platform::detail;

namespace plx::platform::detail {

bool is_text_type(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ || type == REG_LINK;
}

std::vector<std::uint8_t> image_from_caller(DWORD type, const BYTE* data, DWORD bytes) {
  if (!data || !bytes) return {};
  if (!is_text_type(type)) return std::vector<std::uint8_t>(data, data + bytes);
  std::wstring text(bytes / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
  return to_utf16le(text);
}

std::vector<std::uint8_t> caller_from_image(DWORD type, const std::vector<std::uint8_t>& image) {
  if (!is_text_type(type)) return image;
  const std::wstring text = from_utf16le(image);
  std::vector<std::uint8_t> out(text.size() * sizeof(wchar_t));
  if (!out.empty()) std::memcpy(out.data(), text.data(), out.size());
  return out;
}

LSTATUS copy_out(const std::vector<std::uint8_t>& value, LPBYTE data, LPDWORD bytes) {
  if (!bytes) return ERROR_SUCCESS;
  const DWORD needed = static_cast<DWORD>(value.size());
  if (data) {
    if (*bytes < needed) {
      *bytes = needed;
      return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(data, value.data(), needed);
  }
  *bytes = needed;
  return ERROR_SUCCESS;
}

bool get_value(registry_store& s, std::int64_t key, std::wstring_view name, DWORD& type,
               std::vector<std::uint8_t>& image) {
  query q(s, "SELECT type, data FROM vals WHERE key = ?1 AND uname = ?2");
  q.bind(1, key).bind(2, lookup_name(name));
  if (!q.step()) return false;
  type = static_cast<DWORD>(q.i64(0));
  image = q.blob(1);
  return true;
}

void put_value(registry_store& s, std::int64_t key, std::wstring_view name, DWORD type,
               const std::vector<std::uint8_t>& image) {
  query q(s,
          "INSERT INTO vals(key, name, uname, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT(key, uname) DO UPDATE SET type = excluded.type, data = excluded.data");
  q.bind(1, key).bind(2, to_utf8(name)).bind(3, lookup_name(name)).bind(4, static_cast<std::int64_t>(type));
  q.bind_blob(5, image.data(), image.size()).run();
}

bool remove_value(registry_store& s, std::int64_t key, std::wstring_view name) {
  query(s, "DELETE FROM vals WHERE key = ?1 AND uname = ?2").bind(1, key).bind(2, lookup_name(name)).run();
  return sqlite3_changes(s.db()) > 0;
}

}  // namespace plx::platform::detail

namespace {

bool name_too_long(LPCWSTR name) { return name && std::wcslen(name) > k_max_value_name; }

std::string value_key(LPCWSTR name) { return lookup_name(name ? std::wstring_view(name) : std::wstring_view()); }

// Reads one value: ERROR_FILE_NOT_FOUND when missing, ERROR_KEY_DELETED when the key is gone.
LSTATUS read_value(registry_store& s, std::int64_t key, LPCWSTR name, DWORD& type, std::vector<std::uint8_t>& image) {
  query q(s,
          "SELECT v.type, v.data FROM keys k LEFT JOIN vals v ON v.key = k.id AND v.uname = ?2 WHERE k.id = ?1");
  q.bind(1, key).bind(2, value_key(name));
  if (!q.step()) return ERROR_KEY_DELETED;
  if (q.is_null(0)) return ERROR_FILE_NOT_FOUND;
  type = static_cast<DWORD>(q.i64(0));
  image = q.blob(1);
  return ERROR_SUCCESS;
}

LSTATUS write_value(registry_store& s, const key_ref& key, LPCWSTR name, DWORD type,
                    const std::vector<std::uint8_t>& image) {
  write_transaction t(s);
  before_change_of("RegSetValueExW", [&] { return key_name(key, {name ? name : L""}); });
  if (!touch_key(s, key.id)) return ERROR_KEY_DELETED;
  put_value(s, key.id, name ? std::wstring_view(name) : std::wstring_view(), type, image);
  s.record_change(key.ids, REG_NOTIFY_CHANGE_LAST_SET);
  t.commit();
  s.announce();
  return ERROR_SUCCESS;
}

// The values set to grow before their next data queries: (key id, lookup name) -> queries left.
struct growth_switch {
  std::mutex lock;
  std::map<std::pair<std::int64_t, std::string>, unsigned> pending;
};
growth_switch& growth() {
  static growth_switch g;
  return g;
}

// Grows the value by one character or byte when its switch is set, as a writer between a size query and a
// data query would.
void grow_if_switched(registry_store& s, const key_ref& key, LPCWSTR name) {
  growth_switch& g = growth();
  {
    std::lock_guard<std::mutex> guard(g.lock);
    if (g.pending.empty()) return;
    const auto it = g.pending.find({key.id, value_key(name)});
    if (it == g.pending.end()) return;
    if (--it->second == 0) g.pending.erase(it);
  }
  DWORD type = 0;
  std::vector<std::uint8_t> image;
  if (read_value(s, key.id, name, type, image)) return;
  if (is_text_type(type)) {
    image.insert(image.begin(), {'x', 0});  // UTF-16LE "x" in front keeps a terminator at the end
  } else {
    image.push_back(0);
  }
  write_value(s, key, name, type, image);
}

DWORD type_filter_bit(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
    default: return 0;
  }
}

// RegGetValueW's guarantee that text comes back terminated (multi-strings with their final empty string).
void terminate_text(DWORD type, std::vector<std::uint8_t>& value) {
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return;
  std::wstring text(value.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), value.data(), text.size() * sizeof(wchar_t));
  if (text.empty() || text.back() != L'\0') text.push_back(L'\0');
  if (type == REG_MULTI_SZ && text.size() > 1 && text[text.size() - 2] != L'\0') text.push_back(L'\0');
  value.assign(reinterpret_cast<const std::uint8_t*>(text.data()),
               reinterpret_cast<const std::uint8_t*>(text.data() + text.size()));
}

}  // namespace

LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD data_bytes) {
  if (reserved || (data && !data_bytes)) return ERROR_INVALID_PARAMETER;
  if (name_too_long(value_name)) return ERROR_INVALID_PARAMETER;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    if (!(c.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (data) grow_if_switched(*c.store, c.ref, value_name);
    DWORD t = 0;
    std::vector<std::uint8_t> image;
    if (LSTATUS st = read_value(*c.store, c.ref.id, value_name, t, image)) return st;
    if (type) *type = t;
    return copy_out(caller_from_image(t, image), data, data_bytes);
  }, store_call::none);  // one query on an open key: a transaction would only add its BEGIN and COMMIT
}

LSTATUS WINAPI RegQueryMultipleValuesW(HKEY key, PVALENTW values, DWORD count, LPWSTR buffer, LPDWORD total_bytes) {
  if (!total_bytes || (count && !values)) return ERROR_INVALID_PARAMETER;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    if (!(c.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    std::vector<std::vector<std::uint8_t>> data(count);
    DWORD needed = 0;
    for (DWORD i = 0; i < count; ++i) {
      if (name_too_long(values[i].ve_valuename)) return ERROR_INVALID_PARAMETER;
      DWORD t = 0;
      std::vector<std::uint8_t> image;
      if (LSTATUS st = read_value(*c.store, c.ref.id, values[i].ve_valuename, t, image)) return st;
      data[i] = caller_from_image(t, image);
      values[i].ve_type = t;
      values[i].ve_valuelen = static_cast<DWORD>(data[i].size());
      needed += (values[i].ve_valuelen + 7) & ~DWORD{7};
    }
    if (!buffer || *total_bytes < needed) {
      *total_bytes = needed;
      return ERROR_MORE_DATA;
    }
    auto* at = reinterpret_cast<std::uint8_t*>(buffer);
    for (DWORD i = 0; i < count; ++i) {
      if (!data[i].empty()) std::memcpy(at, data[i].data(), data[i].size());
      values[i].ve_valueptr = reinterpret_cast<DWORD_PTR>(at);
      at += (values[i].ve_valuelen + 7) & ~DWORD{7};
    }
    *total_bytes = needed;
    return ERROR_SUCCESS;
  });
}

namespace plx::platform {

LSTATUS set_registry_value_growth(HKEY root, const wchar_t* subkey, const wchar_t* value_name, unsigned times) {
  std::vector<std::wstring> names;
  if (LSTATUS st = split_key_path(subkey, names)) return st;
  return with_key(root, [&](key_context& c) -> LSTATUS {
    key_ref target;
    if (LSTATUS st = open_key(*c.store, c.ref, names, wants_32bit_view(*c.store, 0), false, target)) return st;
    growth_switch& g = growth();
    std::lock_guard<std::mutex> guard(g.lock);
    if (times) {
      g.pending[{target.id, value_key(value_name)}] = times;
    } else {
      g.pending.erase({target.id, value_key(value_name)});
    }
    return ERROR_SUCCESS;
  });
}

}  // namespace plx::platform

LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD data_bytes) {
  (void)reserved;
  if (name_too_long(value_name)) return ERROR_INVALID_PARAMETER;
  if (!data && data_bytes) return ERROR_NOACCESS;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    if (!(c.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return write_value(*c.store, c.ref, value_name, type, image_from_caller(type, data, data_bytes));
  }, store_call::write);
}

LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR value_name) {
  if (name_too_long(value_name)) return ERROR_INVALID_PARAMETER;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    if (!(c.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    registry_store& s = *c.store;
    write_transaction t(s);
    before_change_of("RegDeleteValueW", [&] { return key_name(c.ref, {value_name ? value_name : L""}); });
    if (!remove_value(s, c.ref.id, value_name ? std::wstring_view(value_name) : std::wstring_view())) return read_key(s, c.ref.id).exists ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    touch_key(s, c.ref.id);
    s.record_change(c.ref.ids, REG_NOTIFY_CHANGE_LAST_SET);
    t.commit();
    s.announce();
    return ERROR_SUCCESS;
  }, store_call::write);
}

LSTATUS WINAPI RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_chars, LPDWORD reserved,
                             LPDWORD type, LPBYTE data, LPDWORD data_bytes) {
  if (!name || !name_chars || reserved || (data && !data_bytes)) return ERROR_INVALID_PARAMETER;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    if (!(c.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    registry_store& s = *c.store;
    query q(s, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    q.bind(1, c.ref.id).bind(2, static_cast<std::int64_t>(index));
    if (!q.step()) return read_key(s, c.ref.id).exists ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
    const std::wstring value_name = from_utf8(q.text(0));
    const DWORD t = static_cast<DWORD>(q.i64(1));
    const std::vector<std::uint8_t> value = caller_from_image(t, q.blob(2));
    if (value_name.size() + 1 > *name_chars) return ERROR_MORE_DATA;
    std::memcpy(name, value_name.c_str(), (value_name.size() + 1) * sizeof(wchar_t));
    *name_chars = static_cast<DWORD>(value_name.size());
    if (type) *type = t;
    return copy_out(value, data, data_bytes);
  });
}

namespace {

// REG_EXPAND_SZ data (this build's wide text) with its %variables% expanded, terminated.
std::vector<std::uint8_t> expanded_text(const std::vector<std::uint8_t>& value) {
  std::wstring text(reinterpret_cast<const wchar_t*>(value.data()), value.size() / sizeof(wchar_t));
  text = text.substr(0, text.find(L'\0'));
  std::wstring out(text.size() + 1, L'\0');
  DWORD needed = ExpandEnvironmentStringsW(text.c_str(), out.data(), static_cast<DWORD>(out.size()));
  if (needed > out.size()) {
    out.assign(needed, L'\0');
    needed = ExpandEnvironmentStringsW(text.c_str(), out.data(), static_cast<DWORD>(out.size()));
  }
  if (needed == 0) out = text + L'\0';
  out.resize(std::wcslen(out.c_str()) + 1);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
  return std::vector<std::uint8_t>(bytes, bytes + out.size() * sizeof(wchar_t));
}

}  // namespace

LSTATUS WINAPI RegGetValueW(HKEY key, LPCWSTR subkey, LPCWSTR value_name, DWORD flags, LPDWORD type, PVOID data,
                            LPDWORD data_bytes) {
  const DWORD wanted = flags & RRF_RT_ANY;
  if (!wanted || (data && !data_bytes)) return ERROR_INVALID_PARAMETER;
  if ((flags & RRF_SUBKEY_WOW6464KEY) && (flags & RRF_SUBKEY_WOW6432KEY)) return ERROR_INVALID_PARAMETER;
  // Asking for REG_EXPAND_SZ only makes sense when the text is not to be expanded.
  if ((wanted & RRF_RT_REG_EXPAND_SZ) && wanted != RRF_RT_ANY && !(flags & RRF_NOEXPAND)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (name_too_long(value_name)) return ERROR_INVALID_PARAMETER;
  const DWORD capacity = data && data_bytes ? *data_bytes : 0;
  auto* out = static_cast<LPBYTE>(data);
  LSTATUS st = with_key(key, [&](key_context& c) -> LSTATUS {
    registry_store& s = *c.store;
    key_ref target = c.ref;
    if (subkey && *subkey) {
      std::vector<std::wstring> names;
      if (LSTATUS e = split_key_path(subkey, names)) return e;
      REGSAM view = 0;
      if (flags & RRF_SUBKEY_WOW6464KEY) view = KEY_WOW64_64KEY;
      if (flags & RRF_SUBKEY_WOW6432KEY) view = KEY_WOW64_32KEY;
      key_access asked{KEY_QUERY_VALUE};
      if (LSTATUS e = open_key(s, c.ref, names, wants_32bit_view(s, view), false, target, &asked)) return e;
    } else if (!(c.access & KEY_QUERY_VALUE)) {
      return ERROR_ACCESS_DENIED;
    }
    DWORD t = 0;
    std::vector<std::uint8_t> image;
    if (LSTATUS e = read_value(s, target.id, value_name, t, image)) return e;
    std::vector<std::uint8_t> value = caller_from_image(t, image);
    if (t == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
      value = expanded_text(value);
      t = REG_SZ;
    }
    if (!(type_filter_bit(t) & wanted)) {
      if (type) *type = t;
      return ERROR_UNSUPPORTED_TYPE;
    }
    // RRF_RT_DWORD and RRF_RT_QWORD take binary data only of the number's size.
    if (t == REG_BINARY && wanted != RRF_RT_ANY) {
      const DWORD others = wanted & ~RRF_RT_REG_BINARY;
      if ((others == RRF_RT_REG_DWORD && value.size() != sizeof(DWORD)) ||
          (others == RRF_RT_REG_QWORD && value.size() != sizeof(ULONGLONG))) {
        if (type) *type = t;
        return ERROR_DATATYPE_MISMATCH;
      }
    }
    terminate_text(t, value);
    if (type) *type = t;
    return copy_out(value, out, data_bytes);
  });
  if (st != ERROR_SUCCESS && (flags & RRF_ZEROONFAILURE) && out && capacity) std::memset(out, 0, capacity);
  return st;
}

LSTATUS WINAPI RegSetKeyValueW(HKEY key, LPCWSTR subkey, LPCWSTR value_name, DWORD type, LPCVOID data,
                               DWORD data_bytes) {
  if (name_too_long(value_name)) return ERROR_INVALID_PARAMETER;
  if (!data && data_bytes) return ERROR_NOACCESS;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    registry_store& s = *c.store;
    key_ref target = c.ref;
    if (subkey && *subkey) {
      std::vector<std::wstring> names;
      if (LSTATUS e = split_key_path(subkey, names)) return e;
      DWORD disposition = 0;
      key_access asked{KEY_SET_VALUE};
      if (LSTATUS e = create_key(s, c.ref, names, wants_32bit_view(s, 0), 0, L"", target, disposition, &asked)) {
        return e;
      }
    } else if (!(c.access & KEY_SET_VALUE)) {
      return ERROR_ACCESS_DENIED;
    }
    return write_value(s, target, value_name, type, image_from_caller(type, static_cast<const BYTE*>(data), data_bytes));
  }, store_call::write);
}
