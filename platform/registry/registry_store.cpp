// The SQLite store of the machine's registry: connection, schema, statement cache and transactions.
#include "platform/registry/detail/registry_store.h"

#include <unistd.h>

#include "platform/objects/detail/kernel_region.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

// Keys: case kept in `name`, looked up by (parent, uname). Values keep creation order through their rowid,
// which is also the order RegEnumValueW reports.
constexpr const char* k_schema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  uname TEXT NOT NULL,
  last_write INTEGER NOT NULL,
  volatile_boot TEXT,
  link INTEGER NOT NULL DEFAULT 0,
  sd BLOB,
  class TEXT NOT NULL DEFAULT '');
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, uname);
CREATE INDEX IF NOT EXISTS keys_volatile ON keys(volatile_boot) WHERE volatile_boot IS NOT NULL;
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  uname TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, uname);
CREATE TABLE IF NOT EXISTS hives(
  key INTEGER PRIMARY KEY,
  file TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS changes(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  ids TEXT NOT NULL,
  kind INTEGER NOT NULL);
)sql";

constexpr std::int64_t k_changes_kept = 4096;

[[noreturn]] void fail_io() { throw registry_failure{static_cast<LSTATUS>(ERROR_REGISTRY_IO_FAILED)}; }

}  // namespace

std::string lookup_name(std::wstring_view name) { return to_utf8(upcase(name)); }

query::query(registry_store& store, const char* sql) : stmt_(store.statement(sql)), db_(store.db()) {}

query::~query() { sqlite3_reset(stmt_); }

query& query::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

query& query::bind(int index, std::string_view text) {
  sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

query& query::bind_blob(int index, const void* data, std::size_t bytes) {
  static const char empty = 0;
  sqlite3_bind_blob(stmt_, index, bytes ? data : &empty, static_cast<int>(bytes), SQLITE_TRANSIENT);
  return *this;
}

query& query::bind_null(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

bool query::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::fprintf(stderr, "platform: registry store: %s\n", sqlite3_errmsg(db_));
  fail_io();
}

std::int64_t query::i64(int column) { return sqlite3_column_int64(stmt_, column); }

std::string query::text(int column) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::vector<std::uint8_t> query::blob(int column) {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
}

bool query::is_null(int column) { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

registry_store::registry_store(const machine& m)
    : boot_id_(m.boot_id()),
      is_64bit_os_(m.profile().is_64bit_os()),
      is_wow64_(m.profile().is_wow64()),
      user_sid_(m.profile().user_sid),
      machine_(&m) {
  const std::string file = (m.root() / "registry.db").string();
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "platform: cannot open the registry store %s\n", file.c_str());
    std::abort();
  }
  sqlite3_busy_timeout(db_, 30000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  write_transaction t(*this);
  exec(k_schema);
  {
    query q(*this, "SELECT id FROM keys WHERE parent = 0 AND uname = 'REGISTRY'");
    if (q.step()) {
      root_id_ = q.i64(0);
    } else {
      fresh_ = true;
    }
  }
  {
    query q(*this, "DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE volatile_boot IS NOT NULL AND "
                   "volatile_boot <> ?1)");
    q.bind(1, boot_id_).run();
  }
  {
    query q(*this, "DELETE FROM keys WHERE volatile_boot IS NOT NULL AND volatile_boot <> ?1");
    q.bind(1, boot_id_).run();
  }
  t.commit();
}

registry_store::~registry_store() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

sqlite3_stmt* registry_store::statement(const char* sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "platform: registry store: %s in %s\n", sqlite3_errmsg(db_), sql);
    fail_io();
  }
  statements_.emplace(sql, stmt);
  return stmt;
}

void registry_store::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "platform: registry store: %s\n", error ? error : "?");
    sqlite3_free(error);
    fail_io();
  }
}

registry_store::level registry_store::enter(bool write) {
  const bool open = !sqlite3_get_autocommit(db_);
  if (!open) write_depth_ = 0;  // a failed statement may have ended the transaction
  if (!write) {
    if (open) return level::none;
    query(*this, "BEGIN").run();
    return level::read;
  }
  if (!open) {
    query(*this, "BEGIN IMMEDIATE").run();
    write_depth_ = 1;
    return level::write;
  }
  if (write_depth_ > 0) {
    query(*this, "SAVEPOINT nested").run();
    ++write_depth_;
    return level::savepoint;
  }
  // Upgrading the read transaction could fail on another process's write; this one ends it instead.
  query(*this, "COMMIT").run();
  query(*this, "BEGIN IMMEDIATE").run();
  write_depth_ = 1;
  return level::upgraded;
}

void registry_store::end_write(bool keep) {
  write_depth_ = 0;
  if (sqlite3_get_autocommit(db_)) {
    announce_pending_ = false;
    return;
  }
  if (!keep) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    announce_pending_ = false;
    return;
  }
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "platform: registry store: %s\n", sqlite3_errmsg(db_));
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    announce_pending_ = false;
    fail_io();
  }
  if (announce_pending_) {
    announce_pending_ = false;
    announce();
  }
}

void registry_store::leave(level how, bool keep) {
  switch (how) {
    case level::none: return;
    case level::read:
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, keep ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
      return;
    case level::write: end_write(keep); return;
    case level::savepoint:
      --write_depth_;
      if (sqlite3_get_autocommit(db_)) return;  // the whole transaction ended with a failure
      if (keep) {
        query(*this, "RELEASE nested").run();
      } else {
        sqlite3_exec(db_, "ROLLBACK TO nested", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "RELEASE nested", nullptr, nullptr, nullptr);
      }
      return;
    case level::upgraded:
      end_write(keep);
      // The enclosing read level goes on in a transaction of its own.
      if (keep) {
        query(*this, "BEGIN").run();
      } else {
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
      }
      return;
  }
}

void registry_store::rollback() {
  // Never throws: it runs from destructors while a failure unwinds.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  write_depth_ = 0;
  announce_pending_ = false;
}

void registry_store::record_change(const std::string& ids, DWORD kind) {
  query q(*this, "INSERT INTO changes(ids, kind) VALUES(?1, ?2)");
  q.bind(1, ids).bind(2, static_cast<std::int64_t>(kind)).run();
  if (++writes_since_prune_ >= 512) {
    writes_since_prune_ = 0;
    query p(*this, "DELETE FROM changes WHERE seq < ?1");
    p.bind(1, sqlite3_last_insert_rowid(db_) - k_changes_kept).run();
  }
}

void registry_store::announce() {
  if (write_depth_ > 0 && !sqlite3_get_autocommit(db_)) {
    announce_pending_ = true;
    return;
  }
  if (!mapping) mapping = kernel();
  notify_change(mapping->region().registry_seq);
}

std::uint64_t registry_store::now_filetime() const { return machine_->now_filetime(); }

key_ref registry_store::root_ref() const {
  key_ref r;
  r.id = root_id_;
  r.ids = '/';
  r.ids += std::to_string(root_id_);
  r.ids += '/';
  return r;
}

namespace {

struct store_slot {
  std::mutex lock;
  std::shared_ptr<registry_store> store;
  const machine* owner = nullptr;
};

store_slot& slot() {
  static auto* s = new store_slot;
  return *s;
}

}  // namespace

void stop_registry_watcher();

std::shared_ptr<registry_store> current_store() {
  const machine& m = current_machine();
  store_slot& s = slot();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.store || s.owner != &m) {
    s.store = std::make_shared<registry_store>(m);
    if (s.store->fresh()) {
      std::lock_guard<std::recursive_mutex> sg(s.store->mutex);
      fill_base_keys(*s.store, m);
    }
    s.owner = &m;
  }
  return s.store;
}

namespace {

const bool k_registered = [] {
  register_detach_hook([] {
    stop_registry_watcher();
    store_slot& s = slot();
    std::lock_guard<std::mutex> g(s.lock);
    s.store.reset();
    s.owner = nullptr;
  });
  register_machine_provisioner([](const machine& m) {
    registry_store store(m);
    if (store.fresh()) fill_base_keys(store, m);
  });
  return true;
}();

}  // namespace

}  // namespace plx::platform::detail
