// Registry keys in the store: walking paths (through symbolic links), creating and deleting keys.
#include "platform/machine/detail/change_points.h"
#include "platform/registry/detail/registry_keys.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

constexpr int k_max_link_hops = 16;

struct walk_result {
  key_ref at;
  std::vector<std::wstring> rest;  // names not found below `at`
  bool denied = false;             // of `at`, when it was reached through the walk
};

key_ref child_of(const key_ref& parent, std::int64_t id, const std::wstring& name, bool is_volatile) {
  key_ref r;
  r.id = id;
  r.ids = parent.ids + std::to_string(id) + "/";
  r.path = parent.path;
  r.path.push_back(upcase(name));
  r.is_volatile = is_volatile;
  return r;
}

// The names a link key points at, below \Registry.
LSTATUS link_target(registry_store& s, std::int64_t id, std::vector<std::wstring>& names) {
  query q(s, "SELECT data FROM vals WHERE key = ?1 AND uname = 'SYMBOLICLINKVALUE' AND type = 6");
  q.bind(1, id);
  if (!q.step()) return ERROR_FILE_NOT_FOUND;
  const std::vector<std::uint8_t> image = q.blob(0);
  std::wstring target = from_utf16le(image);
  while (!target.empty() && target.back() == L'\0') target.pop_back();
  if (LSTATUS st = split_key_path(target.c_str(), names)) return st;
  if (names.empty() || !iequals(names.front(), L"REGISTRY")) return ERROR_FILE_NOT_FOUND;
  names.erase(names.begin());
  return ERROR_SUCCESS;
}

LSTATUS walk(registry_store& s, key_ref at, std::vector<std::wstring> names, bool open_link, walk_result& r) {
  std::size_t i = 0;
  int hops = 0;
  r.denied = false;
  while (i < names.size()) {
    query q(s, "SELECT id, link, denied, volatile_boot IS NOT NULL FROM keys WHERE parent = ?1 AND uname = ?2");
    q.bind(1, at.id).bind(2, lookup_name(names[i]));
    if (!q.step()) break;
    const std::int64_t id = q.i64(0);
    const bool link = q.i64(1) != 0;
    const bool denied = q.i64(2) != 0;
    const bool is_volatile = q.i64(3) != 0;
    if (link && !(open_link && i + 1 == names.size())) {
      std::vector<std::wstring> target;
      if (++hops > k_max_link_hops) return ERROR_CANT_RESOLVE_FILENAME;
      if (LSTATUS st = link_target(s, id, target)) return st;
      target.insert(target.end(), names.begin() + static_cast<std::ptrdiff_t>(i) + 1, names.end());
      names = std::move(target);
      at = s.root_ref();
      i = 0;
      continue;
    }
    at = child_of(at, id, names[i], is_volatile);
    r.denied = denied;
    ++i;
  }
  r.at = std::move(at);
  r.rest.assign(names.begin() + static_cast<std::ptrdiff_t>(i), names.end());
  return ERROR_SUCCESS;
}

LSTATUS open_plain(registry_store& s, const key_ref& base, const std::vector<std::wstring>& names, bool view32,
                   bool open_link, key_ref& out, bool* denied = nullptr) {
  key_ref from;
  std::vector<std::wstring> rest;
  view_path(s, base, names, view32, from, rest);
  walk_result w;
  if (LSTATUS st = walk(s, from, rest, open_link, w)) return st;
  if (!w.rest.empty()) {
    return read_key(s, w.at.id).exists ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  }
  if (denied) {
    *denied = w.denied;
  } else if (w.denied) {
    return ERROR_ACCESS_DENIED;
  }
  if (rest.empty() && !read_key(s, w.at.id).exists) return ERROR_KEY_DELETED;
  out = std::move(w.at);
  return ERROR_SUCCESS;
}

std::optional<key_ref> user_classes(registry_store& s) {
  // Any process may delete and recreate the key, so a cached id is only good while its key exists.
  if (s.hkcu_classes && read_key(s, s.hkcu_classes->id).exists) return s.hkcu_classes;
  s.hkcu_classes.reset();
  key_ref r;
  if (open_plain(s, s.root_ref(), {L"User", s.user_sid(), L"Software", L"Classes"}, false, false, r)) {
    return std::nullopt;
  }
  s.hkcu_classes = r;
  return r;
}

std::vector<std::wstring> merged_path(const key_ref& base, const std::vector<std::wstring>& names) {
  std::vector<std::wstring> p = base.classes_path;
  for (const auto& n : names) p.push_back(upcase(n));
  return p;
}

LSTATUS insert_key(registry_store& s, const key_ref& parent, const std::wstring& name, DWORD options,
                   const std::wstring& key_class, bool link, std::uint64_t now, key_ref& out) {
  const bool is_volatile = (options & REG_OPTION_VOLATILE) != 0;
  query q(s,
          "INSERT INTO keys(parent, name, uname, last_write, volatile_boot, link, class) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  q.bind(1, parent.id).bind(2, to_utf8(name)).bind(3, lookup_name(name)).bind(4, static_cast<std::int64_t>(now));
  if (is_volatile) {
    q.bind(5, s.boot_id());
  } else {
    q.bind_null(5);
  }
  q.bind(6, link ? 1 : 0).bind(7, to_utf8(key_class)).run();
  out = child_of(parent, sqlite3_last_insert_rowid(s.db()), name, is_volatile);
  return ERROR_SUCCESS;
}

LSTATUS create_plain(registry_store& s, const key_ref& base, const std::vector<std::wstring>& names, bool view32,
                     DWORD options, const std::wstring& key_class, key_ref& out, DWORD& disposition) {
  const bool open_link = (options & (REG_OPTION_OPEN_LINK | REG_OPTION_CREATE_LINK)) != 0;
  const bool restore = (options & REG_OPTION_BACKUP_RESTORE) != 0;
  key_ref from;
  std::vector<std::wstring> rest;
  view_path(s, base, names, view32, from, rest);
  walk_result w;
  if (LSTATUS st = walk(s, from, rest, open_link, w)) return st;
  if (w.rest.empty()) {
    if (w.denied && !restore) return ERROR_ACCESS_DENIED;
    if (rest.empty() && !read_key(s, w.at.id).exists) return ERROR_KEY_DELETED;
    out = std::move(w.at);
    disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }
  write_transaction t(s);
  // Another process may have created part of the path since the first look.
  if (LSTATUS st = walk(s, from, rest, open_link, w)) return st;
  if (w.rest.empty()) {
    if (w.denied && !restore) return ERROR_ACCESS_DENIED;
    t.commit();
    out = std::move(w.at);
    disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }
  const key_row parent = read_key(s, w.at.id);
  if (!parent.exists) return ERROR_KEY_DELETED;
  // Hive roots take no new keys.
  if (w.at.path.size() <= 1 || (parent.denied && !restore)) return ERROR_ACCESS_DENIED;
  if (w.rest.size() > k_max_new_levels) return ERROR_INVALID_PARAMETER;
  if (parent.is_volatile && !(options & REG_OPTION_VOLATILE)) return ERROR_CHILD_MUST_BE_VOLATILE;
  before_change_of("RegCreateKeyExW", [&] { return key_name(w.at, w.rest); });
  const std::uint64_t now = s.now_filetime();
  touch_key(s, w.at.id);
  s.record_change(w.at.ids, REG_NOTIFY_CHANGE_NAME);
  key_ref at = w.at;
  for (std::size_t i = 0; i < w.rest.size(); ++i) {
    const bool last = i + 1 == w.rest.size();
    key_ref next;
    insert_key(s, at, w.rest[i], options, last ? key_class : std::wstring(),
               last && (options & REG_OPTION_CREATE_LINK), now, next);
    at = std::move(next);
  }
  t.commit();
  s.announce();
  out = std::move(at);
  disposition = REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

}  // namespace

key_row read_key(registry_store& s, std::int64_t id) {
  query q(s, "SELECT volatile_boot IS NOT NULL, denied, link FROM keys WHERE id = ?1");
  q.bind(1, id);
  key_row r;
  if (!q.step()) return r;
  r.exists = true;
  r.is_volatile = q.i64(0) != 0;
  r.denied = q.i64(1) != 0;
  r.link = q.i64(2) != 0;
  return r;
}

std::wstring key_name(const key_ref& key, const std::vector<std::wstring>& below) {
  std::wstring name = L"\\REGISTRY";
  for (const std::wstring& part : key.path) name += L"\\" + part;
  for (const std::wstring& part : below) name += L"\\" + part;
  return name;
}

bool touch_key(registry_store& s, std::int64_t id) {
  query q(s, "UPDATE keys SET last_write = ?2 WHERE id = ?1");
  q.bind(1, id).bind(2, static_cast<std::int64_t>(s.now_filetime())).run();
  return sqlite3_changes(s.db()) > 0;
}

LSTATUS open_key(registry_store& s, const key_ref& base, const std::vector<std::wstring>& names, bool view32,
                 bool open_link, key_ref& out, bool* denied) {
  if (!base.merged_classes) return open_plain(s, base, names, view32, open_link, out, denied);
  const std::vector<std::wstring> path = merged_path(base, names);
  LSTATUS st = ERROR_FILE_NOT_FOUND;
  if (auto user = user_classes(s)) st = open_plain(s, *user, path, view32, open_link, out, denied);
  if (st == ERROR_FILE_NOT_FOUND) {
    key_ref machine_classes;
    predefined_ref(s, HKEY_CLASSES_ROOT, machine_classes);
    machine_classes.merged_classes = false;
    st = open_plain(s, machine_classes, path, view32, open_link, out, denied);
  }
  if (st == ERROR_SUCCESS) {
    out.merged_classes = true;
    out.classes_path = path;
  }
  return st;
}

LSTATUS create_key(registry_store& s, const key_ref& base, const std::vector<std::wstring>& names, bool view32,
                   DWORD options, const std::wstring& key_class, key_ref& out, DWORD& disposition) {
  if (!base.merged_classes) {
    return create_plain(s, base, names, view32, options, key_class, out, disposition);
  }
  const std::vector<std::wstring> path = merged_path(base, names);
  // A key the user has already is used as is; anything new goes to the machine's classes.
  if (auto user = user_classes(s)) {
    if (open_plain(s, *user, path, view32, (options & REG_OPTION_OPEN_LINK) != 0, out) == ERROR_SUCCESS) {
      disposition = REG_OPENED_EXISTING_KEY;
      out.merged_classes = true;
      out.classes_path = path;
      return ERROR_SUCCESS;
    }
  }
  key_ref machine_classes;
  predefined_ref(s, HKEY_CLASSES_ROOT, machine_classes);
  machine_classes.merged_classes = false;
  // The user's part of the names has no original case any more; create with the caller's names.
  std::vector<std::wstring> full = base.classes_path;
  full.insert(full.end(), names.begin(), names.end());
  LSTATUS st = create_plain(s, machine_classes, full, view32, options, key_class, out, disposition);
  if (st == ERROR_SUCCESS) {
    out.merged_classes = true;
    out.classes_path = path;
  }
  return st;
}

LSTATUS delete_key(registry_store& s, const key_ref& key) {
  if (key.path.size() <= 2) return ERROR_ACCESS_DENIED;  // hive roots stay
  write_transaction t(s);
  const key_row row = read_key(s, key.id);
  if (!row.exists) return ERROR_KEY_DELETED;
  if (row.denied) return ERROR_ACCESS_DENIED;
  {
    query q(s, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    if (q.bind(1, key.id).step()) return ERROR_ACCESS_DENIED;
  }
  before_change_of("RegDeleteKeyExW", [&] { return key_name(key); });
  query(s, "DELETE FROM vals WHERE key = ?1").bind(1, key.id).run();
  query(s, "DELETE FROM keys WHERE id = ?1").bind(1, key.id).run();
  touch_key(s, parent_id(key.ids));
  s.record_change(parent_ids(key.ids), REG_NOTIFY_CHANGE_NAME);
  s.record_change(key.ids, REG_NOTIFY_CHANGE_NAME | k_change_deleted);
  t.commit();
  s.announce();
  return ERROR_SUCCESS;
}

LSTATUS delete_tree(registry_store& s, const key_ref& key, bool include_self) {
  if (include_self && key.path.size() <= 2) return ERROR_ACCESS_DENIED;
  write_transaction t(s);
  before_change_of("RegDeleteTreeW", [&] { return key_name(key); });
  if (LSTATUS st = erase_tree(s, key, include_self)) return st;
  t.commit();
  s.announce();
  return ERROR_SUCCESS;
}

LSTATUS erase_tree(registry_store& s, const key_ref& key, bool include_self) {
  const key_row row = read_key(s, key.id);
  if (!row.exists) return ERROR_KEY_DELETED;
  std::vector<std::int64_t> entries;
  {
    query q(s,
            "WITH RECURSIVE t(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) "
            "SELECT t.id, k.denied FROM t JOIN keys k ON k.id = t.id");
    q.bind(1, key.id);
    while (q.step()) {
      if (q.i64(1) != 0 && (include_self || q.i64(0) != key.id)) return ERROR_ACCESS_DENIED;
      entries.push_back(q.i64(0));
    }
  }
  for (const std::int64_t id : entries) {
    query(s, "DELETE FROM vals WHERE key = ?1").bind(1, id).run();
    if (id == key.id && !include_self) continue;
    query(s, "DELETE FROM keys WHERE id = ?1").bind(1, id).run();
  }
  if (include_self) {
    touch_key(s, parent_id(key.ids));
    s.record_change(parent_ids(key.ids), REG_NOTIFY_CHANGE_NAME);
    s.record_change(key.ids, REG_NOTIFY_CHANGE_NAME | k_change_deleted | k_change_below_deleted);
  } else {
    touch_key(s, key.id);
    s.record_change(key.ids, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET | k_change_below_deleted);
  }
  return ERROR_SUCCESS;
}

std::vector<std::int64_t> classes_sides(registry_store& s, const key_ref& ref) {
  std::vector<std::int64_t> ids{ref.id};
  if (!ref.merged_classes) return ids;
  const bool view32 = wants_32bit_view(s, 0);
  auto add_side = [&](const key_ref& root) {
    key_ref twin;
    if (open_plain(s, root, ref.classes_path, view32, false, twin) == ERROR_SUCCESS &&
        std::find(ids.begin(), ids.end(), twin.id) == ids.end()) {
      ids.push_back(twin.id);
    }
  };
  if (auto user = user_classes(s)) add_side(*user);
  key_ref machine_classes;
  if (predefined_ref(s, HKEY_CLASSES_ROOT, machine_classes) == ERROR_SUCCESS) {
    machine_classes.merged_classes = false;
    add_side(machine_classes);
  }
  return ids;
}

}  // namespace plx::platform::detail
