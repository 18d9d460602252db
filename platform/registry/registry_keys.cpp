// Registry keys in the store: walking paths (through symbolic links), creating and deleting keys.
#include "platform/machine/detail/change_points.h"
#include "platform/registry/detail/registry_keys.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"
#include "platform/security/detail/access_check.h"
#include "platform/security/detail/descriptor_image.h"
#include "platform/security/detail/inherited_descriptor.h"
#include "platform/security/security.h"

namespace plx::platform::detail {

namespace {

constexpr int k_max_link_hops = 16;
constexpr GENERIC_MAPPING k_key_mapping = {KEY_READ, KEY_WRITE, KEY_EXECUTE, KEY_ALL_ACCESS};
constexpr ACCESS_MASK k_key_rights = KEY_ALL_ACCESS | ACCESS_SYSTEM_SECURITY;

struct walk_result {
  key_ref at;
  std::vector<std::wstring> rest;  // names not found below `at`
  std::vector<std::uint8_t> sd;    // of `at`, when it was reached through the walk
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
  r.sd.clear();
  while (i < names.size()) {
    query q(s, "SELECT id, link, sd, volatile_boot IS NOT NULL FROM keys WHERE parent = ?1 AND uname = ?2");
    q.bind(1, at.id).bind(2, lookup_name(names[i]));
    if (!q.step()) break;
    const std::int64_t id = q.i64(0);
    const bool link = q.i64(1) != 0;
    std::vector<std::uint8_t> sd = q.blob(2);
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
    r.sd = std::move(sd);
    ++i;
  }
  r.at = std::move(at);
  r.rest.assign(names.begin() + static_cast<std::ptrdiff_t>(i), names.end());
  return ERROR_SUCCESS;
}

LSTATUS open_plain(registry_store& s, const key_ref& base, const std::vector<std::wstring>& names, bool view32,
                   bool open_link, key_ref& out, key_access* access = nullptr) {
  key_ref from;
  std::vector<std::wstring> rest;
  view_path(s, base, names, view32, from, rest);
  walk_result w;
  if (LSTATUS st = walk(s, from, rest, open_link, w)) return st;
  if (!w.rest.empty()) {
    return read_key(s, w.at.id).exists ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  }
  // Reached without a walk (the base itself): its descriptor is read here.
  if (access && rest.empty()) w.sd = read_key(s, w.at.id).sd;
  if (access) {
    if (LSTATUS st = check_key_access(w.sd, *access)) return st;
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
                   const std::wstring& key_class, bool link, std::uint64_t now, const std::vector<std::uint8_t>& sd,
                   key_ref& out) {
  const bool is_volatile = (options & REG_OPTION_VOLATILE) != 0;
  query q(s,
          "INSERT INTO keys(parent, name, uname, last_write, volatile_boot, link, class, sd) "
          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  q.bind(1, parent.id).bind(2, to_utf8(name)).bind(3, lookup_name(name)).bind(4, static_cast<std::int64_t>(now));
  if (is_volatile) {
    q.bind(5, s.boot_id());
  } else {
    q.bind_null(5);
  }
  q.bind(6, link ? 1 : 0).bind(7, to_utf8(key_class));
  if (sd.empty()) {
    q.bind_null(8);
  } else {
    q.bind_blob(8, sd.data(), sd.size());
  }
  q.run();
  out = child_of(parent, sqlite3_last_insert_rowid(s.db()), name, is_volatile);
  return ERROR_SUCCESS;
}

LSTATUS create_plain(registry_store& s, const key_ref& base, const std::vector<std::wstring>& names, bool view32,
                     DWORD options, const std::wstring& key_class, key_ref& out, DWORD& disposition,
                     key_access* access, const std::vector<std::uint8_t>* given) {
  const bool open_link = (options & (REG_OPTION_OPEN_LINK | REG_OPTION_CREATE_LINK)) != 0;
  const bool restore = (options & REG_OPTION_BACKUP_RESTORE) != 0;
  key_ref from;
  std::vector<std::wstring> rest;
  view_path(s, base, names, view32, from, rest);
  walk_result w;
  if (LSTATUS st = walk(s, from, rest, open_link, w)) return st;
  if (w.rest.empty()) {
    if (rest.empty()) w.sd = read_key(s, w.at.id).sd;
    if (access) {
      if (LSTATUS st = check_key_access(w.sd, *access)) return st;
    }
    if (rest.empty() && !read_key(s, w.at.id).exists) return ERROR_KEY_DELETED;
    out = std::move(w.at);
    disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }
  write_transaction t(s);
  // Another process may have created part of the path since the first look.
  if (LSTATUS st = walk(s, from, rest, open_link, w)) return st;
  if (w.rest.empty()) {
    if (rest.empty()) w.sd = read_key(s, w.at.id).sd;
    if (access) {
      if (LSTATUS st = check_key_access(w.sd, *access)) return st;
    }
    t.commit();
    out = std::move(w.at);
    disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }
  const key_row parent = read_key(s, w.at.id);
  if (!parent.exists) return ERROR_KEY_DELETED;
  // Hive roots take no new keys; a parent with a descriptor takes them from those it lets create subkeys.
  if (w.at.path.size() <= 1) return ERROR_ACCESS_DENIED;
  if (access && !restore && !access->bypass && !(key_rights(parent.sd) & KEY_CREATE_SUB_KEY)) {
    return ERROR_ACCESS_DENIED;
  }
  if (w.rest.size() > k_max_new_levels) return ERROR_INVALID_PARAMETER;
  if (parent.is_volatile && !(options & REG_OPTION_VOLATILE)) return ERROR_CHILD_MUST_BE_VOLATILE;
  before_change_of("RegCreateKeyExW", [&] { return key_name(w.at, w.rest); });
  const std::uint64_t now = s.now_filetime();
  touch_key(s, w.at.id);
  s.record_change(w.at.ids, REG_NOTIFY_CHANGE_NAME);
  key_ref at = w.at;
  std::vector<std::uint8_t> sd = parent.sd;
  for (std::size_t i = 0; i < w.rest.size(); ++i) {
    const bool last = i + 1 == w.rest.size();
    // Each new key takes what its parent passes on; the last one the descriptor it is given, if any.
    std::vector<std::uint8_t> own;
    if (last && given) {
      own = *given;
    } else if (!sd.empty() && !inherited_descriptor(sd, true, k_key_mapping, own)) {
      own.clear();
    }
    key_ref next;
    insert_key(s, at, w.rest[i], options, last ? key_class : std::wstring(),
               last && (options & REG_OPTION_CREATE_LINK), now, own, next);
    at = std::move(next);
    sd = std::move(own);
  }
  if (access) {
    // The creator gets what it asked for, whatever the new key's descriptor says.
    key_access creator = *access;
    creator.bypass = true;
    check_key_access({}, creator);
    access->granted = creator.granted;
  }
  t.commit();
  s.announce();
  out = std::move(at);
  disposition = REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

}  // namespace

key_row read_key(registry_store& s, std::int64_t id) {
  query q(s, "SELECT volatile_boot IS NOT NULL, sd, link FROM keys WHERE id = ?1");
  q.bind(1, id);
  key_row r;
  if (!q.step()) return r;
  r.exists = true;
  r.is_volatile = q.i64(0) != 0;
  r.sd = q.blob(1);
  r.link = q.i64(2) != 0;
  return r;
}

ACCESS_MASK key_rights(const std::vector<std::uint8_t>& sd) {
  if (sd.empty()) return k_key_rights;
  return descriptor_access(const_cast<std::uint8_t*>(sd.data()), caller_subject(), k_key_mapping);
}

LSTATUS check_key_access(const std::vector<std::uint8_t>& sd, key_access& a) {
  ACCESS_MASK wanted = a.desired & ~(KEY_WOW64_RES | MAXIMUM_ALLOWED);
  MapGenericMask(&wanted, &k_key_mapping);
  const ACCESS_MASK rights = a.bypass ? k_key_rights : key_rights(sd);
  if ((rights & wanted) != wanted) return ERROR_ACCESS_DENIED;
  a.granted = wanted | ((a.desired & MAXIMUM_ALLOWED) ? (rights & KEY_ALL_ACCESS) : 0);
  return ERROR_SUCCESS;
}

void give_tree_descriptor(registry_store& s, std::int64_t id, const wchar_t* root_sddl, const wchar_t* below_sddl) {
  const std::vector<std::uint8_t> root = descriptor_from_sddl(root_sddl);
  const std::vector<std::uint8_t> below = descriptor_from_sddl(below_sddl);
  query(s, "UPDATE keys SET sd = ?2 WHERE id = ?1").bind(1, id).bind_blob(2, root.data(), root.size()).run();
  query(s,
        "WITH RECURSIVE t(id) AS (SELECT id FROM keys WHERE parent = ?1 "
        "UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id) "
        "UPDATE keys SET sd = ?2 WHERE id IN (SELECT id FROM t) AND sd IS NULL")
      .bind(1, id)
      .bind_blob(2, below.data(), below.size())
      .run();
}

void give_machine_descriptors(registry_store& s, std::int64_t machine_key) {
  for (const char* name : {"SOFTWARE", "SYSTEM"}) {
    query q(s, "SELECT id FROM keys WHERE parent = ?1 AND uname = ?2");
    if (!q.bind(1, machine_key).bind(2, std::string_view(name)).step()) continue;
    give_tree_descriptor(s, q.i64(0), L"O:SYG:SYD:PAI(A;CI;KA;;;BA)(A;CI;KA;;;SY)(A;CI;KR;;;BU)(A;CIIO;GA;;;CO)",
                         L"O:BAG:SYD:AI(A;CIID;KA;;;BA)(A;CIID;KA;;;SY)(A;CIID;KR;;;BU)(A;CIIOID;GA;;;CO)");
  }
}

void give_user_hive_descriptor(registry_store& s, std::int64_t hive_key, const std::wstring& user_sid) {
  const std::wstring entries = L"(A;CI;KA;;;" + user_sid + L")(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;S-1-5-12)";
  std::wstring inherited = entries;
  for (std::size_t at = 0; (at = inherited.find(L"(A;CI;", at)) != std::wstring::npos; at += 8) {
    inherited.replace(at, 6, L"(A;CIID;");
  }
  give_tree_descriptor(s, hive_key, (L"O:" + user_sid + L"G:SYD:PAI" + entries).c_str(),
                       (L"O:" + user_sid + L"G:SYD:AI" + inherited).c_str());
}

void set_key_descriptor(registry_store& s, const key_ref& key, const std::vector<std::uint8_t>& sd) {
  write_transaction t(s);
  query q(s, "UPDATE keys SET sd = ?2 WHERE id = ?1");
  q.bind(1, key.id);
  if (sd.empty()) {
    q.bind_null(2);
  } else {
    q.bind_blob(2, sd.data(), sd.size());
  }
  q.run();
  s.record_change(key.ids, REG_NOTIFY_CHANGE_SECURITY);
  t.commit();
  s.announce();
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
                 bool open_link, key_ref& out, key_access* access) {
  if (!base.merged_classes) return open_plain(s, base, names, view32, open_link, out, access);
  const std::vector<std::wstring> path = merged_path(base, names);
  LSTATUS st = ERROR_FILE_NOT_FOUND;
  if (auto user = user_classes(s)) st = open_plain(s, *user, path, view32, open_link, out, access);
  if (st == ERROR_FILE_NOT_FOUND) {
    key_ref machine_classes;
    predefined_ref(s, HKEY_CLASSES_ROOT, machine_classes);
    machine_classes.merged_classes = false;
    st = open_plain(s, machine_classes, path, view32, open_link, out, access);
  }
  if (st == ERROR_SUCCESS) {
    out.merged_classes = true;
    out.classes_path = path;
  }
  return st;
}

LSTATUS create_key(registry_store& s, const key_ref& base, const std::vector<std::wstring>& names, bool view32,
                   DWORD options, const std::wstring& key_class, key_ref& out, DWORD& disposition,
                   key_access* access, const std::vector<std::uint8_t>* given) {
  if (!base.merged_classes) {
    return create_plain(s, base, names, view32, options, key_class, out, disposition, access, given);
  }
  const std::vector<std::wstring> path = merged_path(base, names);
  // A key the user has already is used as is; anything new goes to the machine's classes.
  if (auto user = user_classes(s)) {
    if (open_plain(s, *user, path, view32, (options & REG_OPTION_OPEN_LINK) != 0, out, access) == ERROR_SUCCESS) {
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
  LSTATUS st = create_plain(s, machine_classes, full, view32, options, key_class, out, disposition, access, given);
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
            "SELECT t.id, k.sd FROM t JOIN keys k ON k.id = t.id");
    q.bind(1, key.id);
    while (q.step()) {
      // Every key that goes must let the caller delete it.
      if (!(key_rights(q.blob(1)) & DELETE) && (include_self || q.i64(0) != key.id)) return ERROR_ACCESS_DENIED;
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
