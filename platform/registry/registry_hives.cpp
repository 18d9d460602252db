// Registry hives: loading a hive file as a key below HKEY_USERS or HKEY_LOCAL_MACHINE and writing it back
// when it is unloaded. Hive files are small SQLite databases of their own (docs/formats/hive-file.md).
#include "platform/registry/detail/registry_hives.h"

#include <sqlite3.h>

#include <system_error>

#include "platform/files/detail/paths.h"
#include "platform/registry/detail/registry_keys.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/security/security.h"
#include "platform/base/wide.h"

namespace fs = std::filesystem;

namespace plx::platform::detail {

namespace {

constexpr int k_hive_format = 1;

constexpr const char* k_hive_schema = R"sql(
CREATE TABLE hive(format INTEGER NOT NULL);
CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL, class TEXT NOT NULL,
                  link INTEGER NOT NULL);
CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);
)sql";

// One hive file's connection and its statements, closed on every path out.
class hive_db {
 public:
  hive_db(const fs::path& file, int flags) { ok_ = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) == SQLITE_OK; }
  ~hive_db() {
    for (sqlite3_stmt* st : statements_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  hive_db(const hive_db&) = delete;
  hive_db& operator=(const hive_db&) = delete;

  bool ok() const { return ok_; }
  bool exec(const char* sql) { return ok_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (!ok_ || sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return nullptr;
    statements_.push_back(st);
    return st;
  }

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = false;
  std::vector<sqlite3_stmt*> statements_;
};

std::string column_text(sqlite3_stmt* st, int column) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, column))) : std::string();
}

std::vector<std::uint8_t> column_blob(sqlite3_stmt* st, int column) {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, column));
  return p ? std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(st, column)) : std::vector<std::uint8_t>();
}

bool write_keys(sqlite3_stmt* key_st, sqlite3_stmt* val_st, const hive_key& k, std::int64_t parent,
                std::int64_t& next_id) {
  const std::int64_t id = next_id++;
  const std::string name = to_utf8(k.name), key_class = to_utf8(k.key_class);
  sqlite3_reset(key_st);
  sqlite3_bind_int64(key_st, 1, id);
  sqlite3_bind_int64(key_st, 2, parent);
  sqlite3_bind_text(key_st, 3, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(key_st, 4, key_class.data(), static_cast<int>(key_class.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(key_st, 5, k.link ? 1 : 0);
  if (sqlite3_step(key_st) != SQLITE_DONE) return false;
  for (const hive_value& v : k.values) {
    static const char empty = 0;
    const std::string value_name = to_utf8(v.name);
    sqlite3_reset(val_st);
    sqlite3_bind_int64(val_st, 1, id);
    sqlite3_bind_text(val_st, 2, value_name.data(), static_cast<int>(value_name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(val_st, 3, v.type);
    sqlite3_bind_blob(val_st, 4, v.data.empty() ? static_cast<const void*>(&empty) : v.data.data(), static_cast<int>(v.data.size()),
                      SQLITE_TRANSIENT);
    if (sqlite3_step(val_st) != SQLITE_DONE) return false;
  }
  for (const hive_key& child : k.children) {
    if (!write_keys(key_st, val_st, child, id, next_id)) return false;
  }
  return true;
}

// A hive's file and where it lives on the host.
LSTATUS hive_host_path(const std::wstring& windows_file, host_path& out) {
  if (DWORD rc = windows_to_host(windows_file, out)) return static_cast<LSTATUS>(rc);
  if (!out.parent_exists) return ERROR_PATH_NOT_FOUND;
  return ERROR_SUCCESS;
}

bool hive_privileges_held() {
  return token_privilege_enabled(SE_BACKUP_NAME) && token_privilege_enabled(SE_RESTORE_NAME);
}

// Only one name directly below HKEY_USERS or HKEY_LOCAL_MACHINE takes a hive.
LSTATUS hive_place(HKEY key, LPCWSTR subkey, std::wstring& name) {
  if (key != HKEY_USERS && key != HKEY_LOCAL_MACHINE) return ERROR_INVALID_PARAMETER;
  if (!subkey || !*subkey || std::wstring_view(subkey).find(L'\\') != std::wstring_view::npos) {
    return ERROR_INVALID_PARAMETER;
  }
  std::vector<std::wstring> names;
  if (LSTATUS st = split_key_path(subkey, names)) return st;
  name = names.front();
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS read_hive_file(const fs::path& file, hive_key& root) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return fs::exists(file, ec) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  hive_db db(file, SQLITE_OPEN_READONLY);
  sqlite3_stmt* format = db.prepare("SELECT format FROM hive");
  sqlite3_stmt* keys = db.prepare("SELECT id, parent, name, class, link FROM keys ORDER BY id");
  sqlite3_stmt* vals = db.prepare("SELECT key, name, type, data FROM vals ORDER BY rowid");
  if (!format || !keys || !vals) return ERROR_BADDB;
  if (sqlite3_step(format) != SQLITE_ROW || sqlite3_column_int(format, 0) != k_hive_format) return ERROR_BADDB;
  // Keys come parents first (a parent's id is below its children's); a key whose parent is unknown is damage.
  int rc = SQLITE_ROW;
  std::vector<std::pair<std::int64_t, std::int64_t>> order;  // (id, parent)
  std::vector<hive_key> flat;
  while ((rc = sqlite3_step(keys)) == SQLITE_ROW) {
    hive_key k;
    k.name = from_utf8(column_text(keys, 2));
    k.key_class = from_utf8(column_text(keys, 3));
    k.link = sqlite3_column_int(keys, 4) != 0;
    order.emplace_back(sqlite3_column_int64(keys, 0), sqlite3_column_int64(keys, 1));
    flat.push_back(std::move(k));
  }
  if (rc != SQLITE_DONE || flat.empty() || order.front().second != 0) return ERROR_BADDB;
  while ((rc = sqlite3_step(vals)) == SQLITE_ROW) {
    const std::int64_t owner = sqlite3_column_int64(vals, 0);
    std::size_t at = 0;
    while (at < order.size() && order[at].first != owner) ++at;
    if (at == order.size()) return ERROR_BADDB;
    flat[at].values.push_back(hive_value{from_utf8(column_text(vals, 1)),
                                         static_cast<DWORD>(sqlite3_column_int64(vals, 2)), column_blob(vals, 3)});
  }
  if (rc != SQLITE_DONE) return ERROR_BADDB;
  // Children are attached from the last key up, so that every key is complete before it moves to its parent.
  std::vector<std::vector<std::size_t>> children(flat.size());
  for (std::size_t i = 1; i < order.size(); ++i) {
    std::size_t p = 0;
    while (p < i && order[p].first != order[i].second) ++p;
    if (p == i) return ERROR_BADDB;
    children[p].push_back(i);
  }
  for (std::size_t i = flat.size(); i-- > 0;) {
    for (std::size_t c : children[i]) flat[i].children.push_back(std::move(flat[c]));
  }
  root = std::move(flat.front());
  return ERROR_SUCCESS;
}

LSTATUS write_hive_file(const fs::path& file, const hive_key& root) {
  fs::path temp = file;
  temp += ".saving";
  std::error_code ec;
  fs::remove(temp, ec);
  const bool written = [&] {
    hive_db db(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!db.exec(k_hive_schema) || !db.exec("BEGIN")) return false;
    sqlite3_stmt* format = db.prepare("INSERT INTO hive(format) VALUES(?1)");
    sqlite3_stmt* key_st = db.prepare("INSERT INTO keys(id, parent, name, class, link) VALUES(?1, ?2, ?3, ?4, ?5)");
    sqlite3_stmt* val_st = db.prepare("INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4)");
    if (!format || !key_st || !val_st) return false;
    sqlite3_bind_int(format, 1, k_hive_format);
    std::int64_t next_id = 1;
    return sqlite3_step(format) == SQLITE_DONE && write_keys(key_st, val_st, root, 0, next_id) && db.exec("COMMIT");
  }();
  if (written) fs::rename(temp, file, ec);
  if (!written || ec) {
    fs::remove(temp, ec);
    return ERROR_REGISTRY_IO_FAILED;
  }
  return ERROR_SUCCESS;
}

hive_key read_subtree(registry_store& s, std::int64_t id) {
  hive_key k;
  {
    query q(s, "SELECT name, class, link FROM keys WHERE id = ?1");
    if (q.bind(1, id).step()) {
      k.name = from_utf8(q.text(0));
      k.key_class = from_utf8(q.text(1));
      k.link = q.i64(2) != 0;
    }
  }
  {
    query q(s, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid");
    q.bind(1, id);
    while (q.step()) k.values.push_back(hive_value{from_utf8(q.text(0)), static_cast<DWORD>(q.i64(1)), q.blob(2)});
  }
  std::vector<std::int64_t> children;
  {
    query q(s, "SELECT id FROM keys WHERE parent = ?1 AND volatile_boot IS NULL ORDER BY id");
    q.bind(1, id);
    while (q.step()) children.push_back(q.i64(0));
  }
  for (const std::int64_t child : children) k.children.push_back(read_subtree(s, child));
  return k;
}

std::int64_t insert_subtree(registry_store& s, std::int64_t parent, const hive_key& root, std::uint64_t now) {
  std::int64_t id = 0;
  {
    query q(s, "INSERT INTO keys(parent, name, uname, last_write, link, class) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    q.bind(1, parent).bind(2, to_utf8(root.name)).bind(3, lookup_name(root.name));
    q.bind(4, static_cast<std::int64_t>(now)).bind(5, root.link ? 1 : 0).bind(6, to_utf8(root.key_class)).run();
    id = sqlite3_last_insert_rowid(s.db());
  }
  for (const hive_value& v : root.values) {
    query q(s, "INSERT INTO vals(key, name, uname, type, data) VALUES(?1, ?2, ?3, ?4, ?5)");
    q.bind(1, id).bind(2, to_utf8(v.name)).bind(3, lookup_name(v.name)).bind(4, static_cast<std::int64_t>(v.type));
    q.bind_blob(5, v.data.data(), v.data.size()).run();
  }
  for (const hive_key& child : root.children) insert_subtree(s, id, child, now);
  return id;
}

void record_hive(registry_store& s, std::int64_t key, const std::wstring& file) {
  query q(s, "INSERT OR REPLACE INTO hives(key, file) VALUES(?1, ?2)");
  q.bind(1, key).bind(2, to_utf8(file)).run();
}

}  // namespace plx::platform::detail

using namespace plx::platform;
using namespace plx::platform::detail;

LSTATUS WINAPI RegLoadKeyW(HKEY key, LPCWSTR subkey, LPCWSTR file) {
  std::wstring name;
  if (LSTATUS st = hive_place(key, subkey, name)) return st;
  if (!file || !*file) return ERROR_INVALID_PARAMETER;
  if (!hive_privileges_held()) return ERROR_PRIVILEGE_NOT_HELD;
  host_path host;
  if (LSTATUS st = hive_host_path(file, host)) return st;
  hive_key root;
  if (LSTATUS st = read_hive_file(host.path, root)) return st;
  root.name = name;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    registry_store& s = *c.store;
    write_transaction t(s);
    {
      query q(s, "SELECT 1 FROM keys WHERE parent = ?1 AND uname = ?2");
      if (q.bind(1, c.ref.id).bind(2, lookup_name(name)).step()) return ERROR_ALREADY_EXISTS;
    }
    // A hive file is held by the registry while it is loaded.
    {
      query q(s, "SELECT file FROM hives");
      while (q.step()) {
        host_path other;
        if (hive_host_path(from_utf8(q.text(0)), other) == ERROR_SUCCESS && other.path == host.path) {
          return ERROR_SHARING_VIOLATION;
        }
      }
    }
    const std::int64_t id = insert_subtree(s, c.ref.id, root, s.now_filetime());
    record_hive(s, id, file);
    touch_key(s, c.ref.id);
    s.record_change(c.ref.ids, REG_NOTIFY_CHANGE_NAME);
    t.commit();
    s.announce();
    return ERROR_SUCCESS;
  }, store_call::write);
}

LSTATUS WINAPI RegUnLoadKeyW(HKEY key, LPCWSTR subkey) {
  std::wstring name;
  if (LSTATUS st = hive_place(key, subkey, name)) return st;
  if (!hive_privileges_held()) return ERROR_PRIVILEGE_NOT_HELD;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    registry_store& s = *c.store;
    key_ref hive;
    if (LSTATUS st = open_key(s, c.ref, {name}, false, true, hive, nullptr)) return st;
    std::wstring file;
    {
      query q(s, "SELECT file FROM hives WHERE key = ?1");
      if (!q.bind(1, hive.id).step()) return ERROR_INVALID_PARAMETER;  // a key of the machine's own, not a hive
      file = from_utf8(q.text(0));
    }
    // The file is written first: a hive that cannot be saved stays loaded with nothing lost.
    host_path host;
    if (LSTATUS st = hive_host_path(file, host)) return st;
    hive_key root = read_subtree(s, hive.id);
    if (LSTATUS st = write_hive_file(host.path, root)) return st;
    write_transaction t(s);
    if (LSTATUS st = erase_tree(s, hive, true)) return st;
    query(s, "DELETE FROM hives WHERE key = ?1").bind(1, hive.id).run();
    t.commit();
    s.announce();
    return ERROR_SUCCESS;
  }, store_call::write);
}
